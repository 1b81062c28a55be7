import { describe, expect, it } from "vitest";
import { locales, type LocaleCode } from "@/core/i18n/locales";
import { formatTodoDayDate, getTodoDayLabelParts, longDayLabel, upcomingDayCaption } from "./todoDayLabels";

const TODAY = "2026-12-14"; // a Monday

describe("todo day labels", () => {
  it.each<[LocaleCode, string, string, string]>([
    ["en", "2026-12-14", "Dec 14", "December 14"],
    ["ko", "2026-12-14", "12월 14일", "12월 14일"],
    ["en", "2027-01-02", "Jan 2", "January 2"],
    ["ko", "2027-01-02", "1월 2일", "1월 2일"],
  ])("%s %s reads %s short and %s long", (locale, key, short, long) => {
    expect(formatTodoDayDate(key, locale)).toBe(short);
    expect(longDayLabel(key, locale)).toBe(long);
  });

  it("shows a key that names no day as it is", () => {
    expect(formatTodoDayDate("inbox", "en")).toBe("inbox");
    expect(getTodoDayLabelParts("inbox", TODAY, "en", locales.en)).toEqual({ primary: "inbox", secondary: "" });
  });

  it.each<[LocaleCode, string, string]>([
    ["en", "2026-12-15", locales.en.tomorrowLabel],
    ["ko", "2026-12-15", locales.ko.tomorrowLabel],
    ["en", "2026-12-16", "Wednesday"],
    ["ko", "2026-12-16", "수요일"],
    ["en", "2026-12-13", "Sunday"],
  ])("%s: the upcoming day %s is captioned %s", (locale, key, caption) => {
    expect(upcomingDayCaption(key, TODAY, locale, locales[locale])).toBe(caption);
  });

  it.each<[string, string]>([
    ["2026-12-14", locales.en.todayLabel],
    ["2026-12-15", locales.en.tomorrowLabel],
    ["2026-12-16", "Wednesday"],
    ["2026-12-13", "Sunday"],
    ["2027-03-29", "Monday"], // across a daylight-saving change where there is one
  ])("the day %s is seconded by %s", (key, secondary) => {
    expect(getTodoDayLabelParts(key, TODAY, "en", locales.en)).toEqual({ primary: formatTodoDayDate(key, "en"), secondary });
  });
});
