// Date keys: a local calendar date "yyyy-MM-dd" or the inbox key. Days are counted in calendar
// days of the user's time zone, so a day of 23 or 25 hours is still one day.

import { addDays } from "date-fns";

/** The key of undated items. */
export const INBOX_DATE_KEY = "inbox";

const CALENDAR_KEY_PATTERN = /^\d{4}-\d{2}-\d{2}$/;
// What the date library's "yyyy-MM-dd" parser takes: up to four, two and two digits, and nothing
// after them but white space. Written out here, since that parser is a large part of the date
// library's code in the page's first script and these two forms are all the panel needs.
const LENIENT_KEY_PATTERN = /^(\d{1,4})-(\d{1,2})-(\d{1,2})\s*$/;

const padded = (value: number, length: number) => String(value).padStart(length, "0");

/** The key of a local date ("yyyy-MM-dd"); throws "Invalid time value" for an Invalid Date. */
export function getDateKey(date: Date): string {
  if (Number.isNaN(date.getTime())) throw new RangeError("Invalid time value");
  const year = date.getFullYear();
  // Years before 1 are written by era, as the date library does: 0 is 1 BC, written "0001".
  return `${padded(year > 0 ? year : 1 - year, 4)}-${padded(date.getMonth() + 1, 2)}-${padded(date.getDate(), 2)}`;
}

function daysInMonth(year: number, month: number): number {
  const leap = year % 400 === 0 || (year % 4 === 0 && year % 100 !== 0);
  return [31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
}

/** Local midnight of a key's day; an Invalid Date for a key that names no day. */
export function parseDateKeyToLocalDate(key: string): Date {
  const match = LENIENT_KEY_PATTERN.exec(key);
  if (!match) return new Date(Number.NaN);
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return new Date(Number.NaN);
  const date = new Date(0);
  // setFullYear, not the constructor, so years below 100 stay themselves.
  date.setFullYear(year, month - 1, day);
  date.setHours(0, 0, 0, 0);
  return date;
}

/** The key n calendar days later; throws "Invalid time value" for a key that names no day. */
export function addDaysToDateKey(key: string, days: number): string {
  return getDateKey(addDays(parseDateKeyToLocalDate(key), days));
}

/** True for text of the form "yyyy-MM-dd" (the form only, not whether the day exists). */
export function isCalendarDateKey(key: string): boolean {
  return CALENDAR_KEY_PATTERN.test(key);
}

/** True for a calendar key whose day exists ("2026-02-30" does not). */
export function isExistingCalendarDateKey(key: string): boolean {
  if (!isCalendarDateKey(key)) return false;
  // Checked by hand: a load checks every key, and the date library's parser is slow for that.
  const year = Number(key.slice(0, 4));
  const month = Number(key.slice(5, 7));
  const day = Number(key.slice(8, 10));
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= new Date(Date.UTC(year, month, 0)).getUTCDate();
}
