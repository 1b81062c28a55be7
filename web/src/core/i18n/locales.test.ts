// Proves the start-up language rule: a stored language code wins, anything else stored is
// ignored, and otherwise the interface language decides, Korean for any tag beginning "ko".

import { afterEach, describe, expect, it, vi } from "vitest";
import { dateLocaleTag, formatDate, isLocaleCode, LOCALE_STORAGE_KEY, resolveInitialLocale, type LocaleCode } from "./locales";

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

function withNavigatorLanguage(tag: string | undefined) {
  vi.spyOn(window.navigator, "language", "get").mockReturnValue(tag as string);
}

describe("resolveInitialLocale", () => {
  it.each<[stored: string | null, navigatorTag: string | undefined, expected: "en" | "ko"]>([
    [null, "ko-KR", "ko"],
    [null, "en-US", "en"],
    [null, "KO", "ko"],
    [null, "Ko-kr", "ko"],
    [null, "en-GB", "en"],
    [null, "ja-JP", "en"],
    [null, "", "en"],
    [null, undefined, "en"],
    ["ko", "en-US", "ko"],
    ["en", "ko-KR", "en"],
    ["fr", "ko-KR", "ko"],
    ["EN", "ko-KR", "ko"],
    ["", "ko-KR", "ko"],
    [" ko", "en-US", "en"],
  ])("stored %j with navigator %j gives %s", (stored, tag, expected) => {
    if (stored !== null) window.localStorage.setItem(LOCALE_STORAGE_KEY, stored);
    withNavigatorLanguage(tag);
    expect(resolveInitialLocale()).toBe(expected);
  });

  it("treats unreadable storage as nothing stored", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    withNavigatorLanguage("ko-KR");
    expect(resolveInitialLocale()).toBe("ko");
  });
});

describe("language codes and dates", () => {
  it("accepts exactly the two codes", () => {
    expect(["en", "ko", "EN", "kr", "", null, undefined, 1].map(isLocaleCode)).toEqual([
      true,
      true,
      false,
      false,
      false,
      false,
      false,
      false,
    ]);
  });

  it("formats dates for Korea in Korean and for the United States otherwise", () => {
    const date = new Date(2026, 2, 7);
    expect(dateLocaleTag("ko")).toBe("ko-KR");
    expect(dateLocaleTag("en")).toBe("en-US");
    expect(formatDate("ko", date, { month: "long", day: "numeric" })).toBe("3월 7일");
    expect(formatDate("en", date, { month: "long", day: "numeric" })).toBe("March 7");
  });

  it("builds one formatter per language and form, never handing one form's text to another", () => {
    const built = vi.spyOn(Intl, "DateTimeFormat");
    const date = new Date(2026, 11, 14);
    const cases: [LocaleCode, Intl.DateTimeFormatOptions, string][] = [
      ["en", { weekday: "long" }, "Monday"],
      ["ko", { weekday: "long" }, "월요일"],
      ["en", { month: "short", year: "numeric" }, "Dec 2026"],
      ["ko", { month: "short", year: "numeric" }, "2026년 12월"],
      ["en", { month: "short" }, "Dec"],
    ];
    for (let round = 0; round < 3; round += 1) {
      for (const [locale, options, text] of cases) expect(formatDate(locale, date, { ...options })).toBe(text);
    }
    expect(built).toHaveBeenCalledTimes(cases.length);
    built.mockRestore();
  });
});
