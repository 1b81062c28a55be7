// Day labels of the board's todo views.

import type { Dictionary } from "@/core/i18n/dictionaries/en";
import type { LocaleCode } from "@/core/i18n/locales";
import { addDaysToDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { formatDate } from "@/core/i18n/locales";

/** The long date of a day key ("December 14", "12월 14일"). */
export function longDayLabel(key: string, locale: LocaleCode): string {
  return formatDate(locale, parseDateKeyToLocalDate(key), { month: "long", day: "numeric" });
}

/** "Tomorrow" for the day after today, else the weekday's name. */
export function upcomingDayCaption(key: string, todayKey: string, locale: LocaleCode, t: Dictionary): string {
  if (key === addDaysToDateKey(todayKey, 1)) return t.tomorrowLabel;
  return formatDate(locale, parseDateKeyToLocalDate(key), { weekday: "long" });
}
