import { en, type Dictionary } from "./dictionaries/en";
import { ko } from "./dictionaries/ko";

export type { Dictionary };
export { en, ko };

export type LocaleCode = "en" | "ko";

export const LOCALE_STORAGE_KEY = "ombrelute-locale";

export const locales: Record<LocaleCode, Dictionary> = { en, ko };

export function isLocaleCode(value: unknown): value is LocaleCode {
  return value === "en" || value === "ko";
}

function readStoredLocale(): LocaleCode | null {
  try {
    const stored = window.localStorage.getItem(LOCALE_STORAGE_KEY);
    return isLocaleCode(stored) ? stored : null;
  } catch {
    return null;
  }
}

/**
 * The language a page starts in: the user's stored choice, else the web view's interface
 * language (Korean for any tag beginning "ko" in any case), else English.
 */
export function resolveInitialLocale(): LocaleCode {
  const stored = typeof window === "undefined" ? null : readStoredLocale();
  if (stored) return stored;
  if (typeof navigator === "undefined") return "en";
  const tag = (navigator.language ?? "").toLowerCase();
  return tag.startsWith("ko") ? "ko" : "en";
}

/** The locale tag that dates are formatted for in a language. */
export function dateLocaleTag(locale: LocaleCode): "ko-KR" | "en-US" {
  return locale === "ko" ? "ko-KR" : "en-US";
}

// Building a formatter is far dearer than using one, and a list labels hundreds of rows, so each
// language and form is built once.
const dateFormatters = new Map<string, Intl.DateTimeFormat>();

export function formatDate(locale: LocaleCode, date: Date | number, options?: Intl.DateTimeFormatOptions): string {
  const tag = dateLocaleTag(locale);
  const key = `${tag}|${JSON.stringify(options ?? {})}`;
  let formatter = dateFormatters.get(key);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(tag, options);
    dateFormatters.set(key, formatter);
  }
  return formatter.format(date);
}

export const SHORT_MONTH_DAY: Intl.DateTimeFormatOptions = { month: "short", day: "numeric" };
