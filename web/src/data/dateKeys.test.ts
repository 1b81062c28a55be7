// The date keys are written and read by hand instead of by the date library's format and parse
// (which sit in the page's first script otherwise); every answer must stay the library's own.

import { addDays, format, parse } from "date-fns";
import { describe, expect, it } from "vitest";
import { addDaysToDateKey, getDateKey, parseDateKeyToLocalDate } from "./dateKeys";

const libraryParse = (key: string) => parse(key, "yyyy-MM-dd", new Date());
const libraryFormat = (date: Date) => format(date, "yyyy-MM-dd");

const timeOf = (date: Date) => (Number.isNaN(date.getTime()) ? "invalid" : date.getTime());

function yearDate(year: number, month: number, day: number): Date {
  const date = new Date(2000, 0, 1, 15, 30);
  date.setFullYear(year, month, day);
  return date;
}

describe("date keys", () => {
  it.each([
    "2026-12-13",
    "2026-1-5",
    "2026-01-05 ",
    "2026-01-05\n",
    "2026-01-05x",
    " 2026-01-05",
    "2024-02-29",
    "2023-02-29",
    "1900-02-29",
    "2000-02-29",
    "2026-04-31",
    "2026-00-10",
    "2026-13-10",
    "2026-01-00",
    "2026-01-32",
    "0000-01-01",
    "0001-01-01",
    "0099-03-01",
    "99-03-01",
    "12345-01-01",
    "9999-12-31",
    "2026/01/05",
    "２０２６-01-05",
    "",
    "inbox",
    "2026-01",
  ])("reads %j as the date library does", (key) => {
    expect(timeOf(parseDateKeyToLocalDate(key))).toBe(timeOf(libraryParse(key)));
  });

  it.each([
    ["a day", new Date(2026, 11, 13, 23, 59)],
    ["the first of a month", new Date(2026, 0, 1, 0, 0)],
    ["a year below 100", yearDate(99, 2, 1)],
    ["a year below 10", yearDate(5, 6, 7)],
    ["the year 0", yearDate(0, 0, 1)],
    ["a year before that", yearDate(-44, 2, 15)],
    ["a five-digit year", yearDate(12026, 0, 1)],
  ])("writes %s as the date library does", (_, date) => {
    expect(getDateKey(date)).toBe(libraryFormat(date));
  });

  it("refuses an Invalid Date with the date library's error", () => {
    expect(() => libraryFormat(new Date(Number.NaN))).toThrow("Invalid time value");
    expect(() => getDateKey(new Date(Number.NaN))).toThrow(new RangeError("Invalid time value"));
  });

  it.each([
    ["2026-12-31", 1],
    ["2024-02-28", 1],
    ["2026-03-01", -1],
    ["2026-01-15", 400],
  ])("moves %s by %d days as the date library does", (key, days) => {
    expect(addDaysToDateKey(key, days)).toBe(libraryFormat(addDays(libraryParse(key), days)));
  });

  // Where clocks once jumped at midnight, that day's midnight does not exist; both must land on the
  // same moment of that day.
  it.each(["2018-11-04", "2017-10-15", "2026-03-08", "2026-12-13"])("reads %s as the date library does where midnight can be skipped", (key) => {
    const zone = process.env.TZ;
    process.env.TZ = "America/Sao_Paulo";
    try {
      expect(timeOf(parseDateKeyToLocalDate(key))).toBe(timeOf(libraryParse(key)));
      expect(getDateKey(parseDateKeyToLocalDate(key))).toBe(key);
    } finally {
      process.env.TZ = zone;
    }
  });

  it("throws for a key that names no day", () => {
    expect(() => addDaysToDateKey("2026-02-30", 1)).toThrow("Invalid time value");
  });
});
