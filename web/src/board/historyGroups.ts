// The note and tray list views: the ten most recently edited, and everything dated grouped by
// age of its date key.

import type { LocaleCode } from "@/core/i18n/locales";
import { INBOX_DATE_KEY, addDaysToDateKey } from "@/data/dateKeys";
import { formatDate } from "@/core/i18n/locales";

export const RECENT_LIST_LIMIT = 10;

export type HistorySectionKey = "recent7" | "recent30" | string;
export type HistorySection<T> = { key: HistorySectionKey; items: T[] };

/** Items outside the inbox, newest edit first, the first ten. */
export function recentlyEdited<T>(items: readonly T[], keyOf: (item: T) => string, editedMs: (item: T) => number): T[] {
  return items
    .filter((item) => keyOf(item) !== INBOX_DATE_KEY)
    .map((item, index) => ({ item, index, ms: editedMs(item) }))
    .sort((a, b) => b.ms - a.ms || a.index - b.index)
    .slice(0, RECENT_LIST_LIMIT)
    .map(({ item }) => item);
}

/**
 * Items outside the inbox by date key newest first (then creation newest first), split into the
 * last 7 days (future dates included), the last 30 days, and month groups newest first. Only
 * non-empty sections are returned.
 */
export function groupHistory<T>(
  items: readonly T[],
  keyOf: (item: T) => string,
  createdMs: (item: T) => number,
  todayKey: string,
): HistorySection<T>[] {
  const from7 = addDaysToDateKey(todayKey, -7);
  const from30 = addDaysToDateKey(todayKey, -30);
  const sorted = items
    .filter((item) => keyOf(item) !== INBOX_DATE_KEY)
    .sort((a, b) => keyOf(b).localeCompare(keyOf(a)) || createdMs(b) - createdMs(a));
  const sections = new Map<HistorySectionKey, T[]>([
    ["recent7", []],
    ["recent30", []],
  ]);
  for (const item of sorted) {
    const key = keyOf(item);
    const section = key >= from7 ? "recent7" : key >= from30 ? "recent30" : key.slice(0, 7);
    const list = sections.get(section) ?? [];
    list.push(item);
    sections.set(section, list);
  }
  return [...sections.entries()].filter(([, list]) => list.length > 0).map(([key, list]) => ({ key, items: list }));
}

/** A month section's label: the short month, with the year unless it is the current one. */
export function historyMonthLabel(monthKey: string, currentYear: number, locale: LocaleCode): string {
  const [year, month] = monthKey.split("-").map(Number);
  const date = new Date(year, month - 1, 1);
  return year === currentYear
    ? formatDate(locale, date, { month: "short" })
    : formatDate(locale, date, { month: "short", year: "numeric" });
}
