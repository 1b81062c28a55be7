"use client";

// What the note and tray list views share: the clock their labels read, the time label under a
// card, and the section title of a history group.

import { useEffect, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { formatRelativeTime, shortKeyDate } from "./relativeTime";
import { historyMonthLabel } from "./historyGroups";

const LABEL_REFRESH_MS = 60_000;

/** Now, read after mount and once a minute; null before the page has mounted. */
export function useMinuteClock(): Date | null {
  const [now, setNow] = useState<Date | null>(null);
  useEffect(() => {
    setNow(new Date());
    const timer = setInterval(() => setNow(new Date()), LABEL_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

/** "3m ago · Dec 12" in the recent views, the date alone in the history views. */
export function TimeLabel({ editedMs, dateKey, now, withRelative }: { editedMs: number; dateKey: string; now: Date; withRelative: boolean }) {
  const { t, locale } = useTranslation();
  const date = shortKeyDate(dateKey, locale, t);
  return <span data-board-time-label>{withRelative ? `${formatRelativeTime(editedMs, now.getTime(), t)} · ${date}` : date}</span>;
}

export function useHistorySectionTitle(now: Date | null): (key: string) => string {
  const { t, locale } = useTranslation();
  return (key) => {
    if (key === "recent7") return t.last7DaysSection;
    if (key === "recent30") return t.last30DaysSection;
    return historyMonthLabel(key, (now ?? new Date()).getFullYear(), locale);
  };
}

export function memoEditedMs(memo: { updated_at?: string; created_at?: string }): number {
  const ms = Date.parse(memo.updated_at || memo.created_at || "");
  return Number.isFinite(ms) ? ms : 0;
}

export function memoCreatedMs(memo: { created_at?: string }): number {
  const ms = Date.parse(memo.created_at ?? "");
  return Number.isFinite(ms) ? ms : 0;
}
