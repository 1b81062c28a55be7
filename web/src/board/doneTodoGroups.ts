// The done view's groups: completed todos of every key by when they were completed, relative to
// the day the view opened.

import { format, isSameDay, startOfWeek } from "date-fns";
import type { LocaleCode } from "@/core/i18n/locales";
import type { Todo, TodosByDate } from "@/todos/todoRecords";
import { formatDate } from "@/core/i18n/locales";

export type DoneGroupKey = "today" | "this-week" | "this-month" | string;

export type DoneEntry = { key: string; todo: Todo; completedMs: number };
export type DoneGroup = { group: DoneGroupKey; entries: DoneEntry[] };

const FIXED_ORDER = ["today", "this-week", "this-month"];

function completedMsOf(todo: Todo, nowMs: number): number {
  const ms = todo.completedAt ? Date.parse(todo.completedAt) : Number.NaN;
  return Number.isFinite(ms) ? ms : nowMs;
}

/** Today; on or after this week's Monday 00:00; this month of this year; else its "yyyy-MM". */
export function doneGroupOf(completed: Date, now: Date): DoneGroupKey {
  if (isSameDay(completed, now)) return "today";
  if (completed >= startOfWeek(now, { weekStartsOn: 1 })) return "this-week";
  if (completed.getFullYear() === now.getFullYear() && completed.getMonth() === now.getMonth()) return "this-month";
  return format(completed, "yyyy-MM");
}

/** Groups in order today, this week, this month, then months newest first; entries newest first. */
export function groupDoneTodos(map: TodosByDate, now: Date = new Date()): DoneGroup[] {
  const nowMs = now.getTime();
  const byGroup = new Map<DoneGroupKey, DoneEntry[]>();
  for (const [key, list] of Object.entries(map)) {
    for (const todo of list) {
      if (!todo.completed) continue;
      const completedMs = completedMsOf(todo, nowMs);
      const group = doneGroupOf(new Date(completedMs), now);
      const entries = byGroup.get(group) ?? [];
      entries.push({ key, todo, completedMs });
      byGroup.set(group, entries);
    }
  }
  const rank = (group: DoneGroupKey) => {
    const fixed = FIXED_ORDER.indexOf(group);
    return fixed >= 0 ? fixed : FIXED_ORDER.length;
  };
  return [...byGroup.entries()]
    .sort(([a], [b]) => rank(a) - rank(b) || (rank(a) === FIXED_ORDER.length ? b.localeCompare(a) : 0))
    .map(([group, entries]) => ({ group, entries: entries.sort((a, b) => b.completedMs - a.completedMs) }));
}

/** A month group's label: the long month name in the locale, without the year. */
export function doneMonthLabel(group: string, locale: LocaleCode): string {
  const [year, month] = group.split("-").map(Number);
  return formatDate(locale, new Date(year, month - 1, 1), { month: "long" });
}
