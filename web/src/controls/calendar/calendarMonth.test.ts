import { describe, expect, it } from "vitest";
import { format } from "date-fns";
import { buildMonthGrid, dayLongName, monthTitle, weekdayNarrowNames } from "./calendarMonth";
import { calendarPosition } from "./calendarPosition";
import { navigatorDateLabel } from "./navigatorDateLabel";

const key = (date: Date) => format(date, "yyyy-MM-dd");

describe("month grid", () => {
  it.each([
    // month, first shown, last shown, days, leading days of another month
    { month: new Date(2026, 0, 31), first: "2025-12-28", last: "2026-01-31", days: 35, leading: 4 }, // across a year end
    { month: new Date(2026, 1, 14), first: "2026-02-01", last: "2026-02-28", days: 28, leading: 0 }, // starts on Sunday, ends on Saturday
    { month: new Date(2026, 7, 1), first: "2026-07-26", last: "2026-09-05", days: 42, leading: 6 }, // starts on Saturday: six weeks
    { month: new Date(2026, 11, 25), first: "2026-11-29", last: "2027-01-02", days: 35, leading: 2 }, // into the next year
    { month: new Date(2024, 1, 29), first: "2024-01-28", last: "2024-03-02", days: 35, leading: 4 }, // leap February
  ])("$first to $last", ({ month, first, last, days, leading }) => {
    const grid = buildMonthGrid(month);
    expect(grid).toHaveLength(days);
    expect(key(grid[0].date)).toBe(first);
    expect(grid[0].date.getDay()).toBe(0);
    expect(key(grid.at(-1)!.date)).toBe(last);
    expect(grid.at(-1)!.date.getDay()).toBe(6);
    expect(grid.findIndex((day) => day.inMonth)).toBe(leading);
    expect(grid.every((day) => day.inMonth === (day.date.getMonth() === month.getMonth()))).toBe(true);
  });

  it("names weekdays, months and days in both languages", () => {
    expect(weekdayNarrowNames("en")).toEqual(["S", "M", "T", "W", "T", "F", "S"]);
    expect(weekdayNarrowNames("ko")).toEqual(["일", "월", "화", "수", "목", "금", "토"]);
    expect(monthTitle(new Date(2026, 0, 1), "en")).toBe("January 2026");
    expect(monthTitle(new Date(2026, 0, 1), "ko")).toBe("2026년 1월");
    expect(dayLongName(new Date(2026, 0, 1), "en")).toBe("Thursday, January 1st, 2026");
    expect(dayLongName(new Date(2026, 0, 1), "ko")).toBe("2026년 1월 1일 목요일");
  });
});

describe("navigator date label", () => {
  const now = new Date(2026, 11, 13);
  it.each([
    { date: new Date(2026, 0, 5), locale: "en", weekday: false, label: "Jan 5, 2026" },
    { date: new Date(2026, 0, 5), locale: "ko", weekday: false, label: "2026. 1. 5." },
    { date: new Date(2026, 0, 5), locale: "en", weekday: true, label: "Mon, Jan 5" },
    { date: new Date(2025, 0, 6), locale: "en", weekday: true, label: "Mon, Jan 6, 2025" },
    { date: new Date(2026, 0, 5), locale: "ko", weekday: true, label: "1. 5. 월" },
    { date: new Date(2027, 0, 4), locale: "ko", weekday: true, label: "2027. 1. 4. 월" },
  ] as const)("$locale $date weekday=$weekday", ({ date, locale, weekday, label }) => {
    expect(navigatorDateLabel(date, locale, weekday, now)).toBe(label);
  });
});

describe("calendar position", () => {
  const viewport = { width: 360, height: 800 };
  const anchor = (left: number, top: number, width = 100, height = 24) => ({
    left,
    top,
    width,
    right: left + width,
    bottom: top + height,
  });

  it.each([
    { name: "centred below", placement: "below-center", a: anchor(100, 60), left: 10, top: 90 },
    { name: "kept 8 px from the left", placement: "below-center", a: anchor(0, 60), left: 8, top: 90 },
    { name: "kept inside the right edge", placement: "below-center", a: anchor(300, 60), left: 72, top: 90 },
    { name: "above when below would overflow", placement: "below-center", a: anchor(100, 700), left: 10, top: 394 },
    { name: "never above 40 px", placement: "below-center", a: anchor(100, 0, 100, 10), left: 10, top: 40 },
    { name: "beside, flipped left at the right edge", placement: "beside-end-bottom", a: anchor(200, 500), left: 8, top: 224 },
    { name: "beside, top kept at 40", placement: "beside-end-bottom", a: anchor(10, 50), left: 8, top: 40 },
  ] as const)("$name", ({ placement, a, left, top }) => {
    expect(calendarPosition(placement, a, viewport)).toEqual({ left, top });
  });

  it("goes beside to the right when there is room, bottoms aligned", () => {
    expect(calendarPosition("beside-end-bottom", anchor(10, 500, 40), { width: 1000, height: 800 }, 320)).toEqual({
      left: 58,
      top: 204,
    });
  });
});
