// The month calendar's content: which days a month shows, and its names in either language.

import {
  addDays,
  endOfMonth,
  endOfWeek,
  format,
  isSameMonth,
  startOfMonth,
  startOfWeek,
} from "date-fns";
import { enUS, ko } from "date-fns/locale";
import type { LocaleCode } from "@/core/i18n/I18nProvider";

const DATE_FNS_LOCALES = { en: enUS, ko } as const;

export type CalendarDay = { date: Date; inMonth: boolean };

/** Whole weeks, Sunday first, from the week of the month's first day to that of its last. */
export function buildMonthGrid(month: Date): CalendarDay[] {
  const first = startOfMonth(month);
  const start = startOfWeek(first, { weekStartsOn: 0 });
  const end = endOfWeek(endOfMonth(first), { weekStartsOn: 0 });
  const days: CalendarDay[] = [];
  for (let day = start; day <= end; day = addDays(day, 1)) {
    days.push({ date: day, inMonth: isSameMonth(day, first) });
  }
  return days;
}

/** The seven narrow weekday names, Sunday first. */
export function weekdayNarrowNames(locale: LocaleCode): string[] {
  const sunday = startOfWeek(new Date(2026, 0, 7), { weekStartsOn: 0 });
  return Array.from({ length: 7 }, (_, index) =>
    format(addDays(sunday, index), "EEEEE", { locale: DATE_FNS_LOCALES[locale] }),
  );
}

/** The month's name with its year, in the language's long form ("January 2026", "2026년 1월"). */
export function monthTitle(month: Date, locale: LocaleCode): string {
  return format(month, locale === "ko" ? "yyyy년 LLLL" : "LLLL yyyy", { locale: DATE_FNS_LOCALES[locale] });
}

/** A day's accessible name: the date in long text form. */
export function dayLongName(date: Date, locale: LocaleCode): string {
  return format(date, "PPPP", { locale: DATE_FNS_LOCALES[locale] });
}
