// Locale date texts of the board's labels. Building a formatter is far dearer than using one, and
// a list view labels hundreds of rows, so each locale and form is built once.

import type { LocaleCode } from "@/core/i18n/locales";

const formatters = new Map<string, Intl.DateTimeFormat>();

export function formatLocalDate(date: Date, locale: LocaleCode, options: Intl.DateTimeFormatOptions): string {
  const key = `${locale}|${JSON.stringify(options)}`;
  let formatter = formatters.get(key);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, formatter);
  }
  return formatter.format(date);
}

export const SHORT_MONTH_DAY: Intl.DateTimeFormatOptions = { month: "short", day: "numeric" };
