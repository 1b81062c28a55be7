// Date keys: a local calendar date "yyyy-MM-dd" or the inbox key. Days are counted in calendar
// days of the user's time zone, so a day of 23 or 25 hours is still one day.

import { addDays, format, parse } from "date-fns";

/** The key of undated items. */
export const INBOX_DATE_KEY = "inbox";

const DATE_KEY_FORMAT = "yyyy-MM-dd";
const CALENDAR_KEY_PATTERN = /^\d{4}-\d{2}-\d{2}$/;

/** The key of a local date. */
export function getDateKey(date: Date): string {
  return format(date, DATE_KEY_FORMAT);
}

/** Local midnight of a key's day; an Invalid Date for a key that names no day. */
export function parseDateKeyToLocalDate(key: string): Date {
  return parse(key, DATE_KEY_FORMAT, new Date());
}

/** The key n calendar days later; throws "Invalid time value" for a key that names no day. */
export function addDaysToDateKey(key: string, days: number): string {
  return format(addDays(parseDateKeyToLocalDate(key), days), DATE_KEY_FORMAT);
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
