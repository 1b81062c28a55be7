"use client";

// Day labels of todo lists, shared with the integrated board's todo views.

import { ChevronDown } from "lucide-react";
import type { Dictionary, LocaleCode } from "@/core/i18n/locales";
import { SHORT_MONTH_DAY, formatDate } from "@/core/i18n/locales";
import { addDaysToDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";

const DAY_MS = 86_400_000;

function dayOf(key: string): Date | null {
  const date = parseDateKeyToLocalDate(key);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The key's day as a short month and a numeric day; the key itself when it names no day. */
export function formatTodoDayDate(key: string, locale: LocaleCode): string {
  const date = dayOf(key);
  if (!date) return key;
  return formatDate(locale, date, SHORT_MONTH_DAY);
}

/** The long date of a day key ("December 14", "12월 14일"). */
export function longDayLabel(key: string, locale: LocaleCode): string {
  return formatDate(locale, parseDateKeyToLocalDate(key), { month: "long", day: "numeric" });
}

/** "Tomorrow" for the day after today, else the weekday's name. */
export function upcomingDayCaption(key: string, todayKey: string, locale: LocaleCode, t: Dictionary): string {
  if (key === addDaysToDateKey(todayKey, 1)) return t.tomorrowLabel;
  return formatDate(locale, parseDateKeyToLocalDate(key), { weekday: "long" });
}

export type TodoDayLabelParts = { primary: string; secondary: string };

/** The key's short date, and "Today", "Tomorrow" or the weekday as its caption. */
export function getTodoDayLabelParts(key: string, todayKey: string, locale: LocaleCode, t: Dictionary): TodoDayLabelParts {
  const primary = formatTodoDayDate(key, locale);
  const date = dayOf(key);
  const today = dayOf(todayKey);
  if (!date || !today) return { primary, secondary: "" };
  const apart = Math.round((date.getTime() - today.getTime()) / DAY_MS);
  if (apart === 0) return { primary, secondary: t.todayLabel };
  if (apart === 1) return { primary, secondary: t.tomorrowLabel };
  return { primary, secondary: formatDate(locale, date, { weekday: "long" }) };
}

/** A day's collapse header: the chevron, then the date with its caption under it. */
export function TodoDayCollapseHeader({ parts, open, toggle }: { parts: TodoDayLabelParts; open: boolean; toggle: () => void }) {
  return (
    <button type="button" aria-expanded={open} onClick={toggle} className="flex items-center gap-1.5 rounded-md px-1 py-0.5 text-left">
      <ChevronDown size={14} className="text-zinc-400 transition-transform duration-200" style={{ transform: open ? "none" : "rotate(-90deg)" }} />
      <span className="flex flex-col leading-tight">
        <span className="text-[14px] font-semibold text-zinc-800 dark:text-zinc-100">{parts.primary}</span>
        <span className="text-[13px] text-zinc-500 dark:text-zinc-400">{parts.secondary}</span>
      </span>
    </button>
  );
}

/** A day's label inside a section, indented to the text of the rows. */
export function TodoDayNestedLabel(props: { dateKey: string; todayKey: string; locale: LocaleCode; t: Dictionary }) {
  const parts = getTodoDayLabelParts(props.dateKey, props.todayKey, props.locale, props.t);
  return (
    <div className="flex items-center gap-1.5 pl-[21px]">
      <span className="text-[14px] font-semibold text-zinc-800 dark:text-zinc-100">{parts.primary}</span>
      <span className="text-[13px] text-zinc-500 dark:text-zinc-400">{parts.secondary}</span>
    </div>
  );
}
