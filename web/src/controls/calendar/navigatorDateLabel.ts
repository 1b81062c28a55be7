import { formatDate, type LocaleCode } from "@/core/i18n/I18nProvider";

/**
 * The navigator's label for a day. With the weekday the year is left out in the current year, and
 * the Korean weekday loses its parentheses ("1. 5. (월)" becomes "1. 5. 월").
 */
export function navigatorDateLabel(date: Date, locale: LocaleCode, showWeekday: boolean, now = new Date()): string {
  const month = locale === "ko" ? "numeric" : "short";
  if (!showWeekday) return formatDate(locale, date, { year: "numeric", month, day: "numeric" });
  const withYear = date.getFullYear() !== now.getFullYear();
  const text = formatDate(locale, date, {
    weekday: "short",
    month,
    day: "numeric",
    ...(withYear ? { year: "numeric" } : {}),
  });
  return locale === "ko" ? text.replace(/ \(([^)\s]+)\)/, " $1") : text;
}
