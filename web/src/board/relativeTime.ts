// The time labels under the note and tray cards of the list views.

import type { Dictionary } from "@/core/i18n/dictionaries/en";
import type { LocaleCode } from "@/core/i18n/locales";
import { INBOX_DATE_KEY, isExistingCalendarDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { SHORT_MONTH_DAY, formatDate } from "@/core/i18n/locales";

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export type RelativeTime =
  | { unit: "justNow" }
  | { unit: "yesterday" }
  | { unit: "minutes" | "hours" | "days" | "weeks" | "months" | "years"; count: number };

/** How long ago `then` was, in the coarsest unit that fits; a future instant is "just now". */
export function relativeTimeOf(thenMs: number, nowMs: number): RelativeTime {
  const elapsed = nowMs - thenMs;
  if (!Number.isFinite(elapsed) || elapsed < MINUTE) return { unit: "justNow" };
  if (elapsed < HOUR) return { unit: "minutes", count: Math.floor(elapsed / MINUTE) };
  if (elapsed < DAY) return { unit: "hours", count: Math.floor(elapsed / HOUR) };
  const days = Math.floor(elapsed / DAY);
  if (days === 1) return { unit: "yesterday" };
  if (days < 7) return { unit: "days", count: days };
  if (days < 30) return { unit: "weeks", count: Math.floor(days / 7) };
  if (days < 365) return { unit: "months", count: Math.floor(days / 30) };
  return { unit: "years", count: Math.floor(days / 365) };
}

export function formatRelativeTime(thenMs: number, nowMs: number, t: Dictionary): string {
  const relative = relativeTimeOf(thenMs, nowMs);
  switch (relative.unit) {
    case "justNow":
      return t.relJustNow;
    case "yesterday":
      return t.relYesterday;
    case "minutes":
      return t.relMinAgo(relative.count);
    case "hours":
      return t.relHrAgo(relative.count);
    case "days":
      return t.relDaysAgo(relative.count);
    case "weeks":
      return t.relWeeksAgo(relative.count);
    case "months":
      return t.relMonthsAgo(relative.count);
    case "years":
      return t.relYearsAgo(relative.count);
  }
}

/** "Inbox" for the inbox, else the key's short month and day in the locale. */
export function shortKeyDate(key: string, locale: LocaleCode, t: Dictionary): string {
  if (key === INBOX_DATE_KEY) return t.integratedBoardSidebarInbox;
  if (!isExistingCalendarDateKey(key)) return key;
  return formatDate(locale, parseDateKeyToLocalDate(key), SHORT_MONTH_DAY);
}
