"use client";

// How the memos of each board view answer the bulk bar: which key a selected memo counts under,
// where "+1 day" takes it, and that the inbox's "Inbox" only plays the fade.

import { useMemo } from "react";
import { INBOX_DATE_KEY, addDaysToDateKey, isCalendarDateKey } from "@/data/dateKeys";
import type { PostItWidget } from "@/data/widgetTypes";
import { useMemoBulkHandlers, type MemoCardExit } from "@/panel/memos/useMemoBulkHandlers";
import { useWidgetSync } from "./WidgetSyncProvider";

/** The inbox view, one planner day, or a list across days (recent and history). */
export type BoardMemoScope = { kind: "inbox" } | { kind: "day"; key: string } | { kind: "across-days" };

/** The memos of calendar days grouped by their own day, for "+1 day"; others left out. */
export function memosBySourceDay(memos: readonly PostItWidget[]): Map<string, string[]> {
  const groups = new Map<string, string[]>();
  for (const memo of memos) {
    if (memo.date === INBOX_DATE_KEY || !isCalendarDateKey(memo.date)) continue;
    groups.set(memo.date, [...(groups.get(memo.date) ?? []), memo.id]);
  }
  return groups;
}

/** The view's memo handlers over the memos it shows; returns the cards leaving. */
export function useBoardMemoBulkHandlers(memos: readonly PostItWidget[], scope: BoardMemoScope): Readonly<Record<string, MemoCardExit>> {
  const { movePostItsToDate, movePostItsPlusOneBySourceGroups, deletePostIts } = useWidgetSync();
  const dayKey = scope.kind === "day" ? scope.key : null;
  const rules = useMemo(() => {
    if (scope.kind === "inbox") {
      return {
        selectionKeyOf: () => INBOX_DATE_KEY,
        moveToDate: (ids: readonly string[], key: string) => {
          if (key !== INBOX_DATE_KEY) movePostItsToDate(ids, key);
        },
      };
    }
    if (dayKey !== null) {
      return {
        selectionKeyOf: () => dayKey,
        moveToDate: movePostItsToDate,
        movePlusOne: (list: readonly PostItWidget[]) => movePostItsToDate(list.map((memo) => memo.id), addDaysToDateKey(dayKey, 1)),
      };
    }
    return {
      selectionKeyOf: (memo: PostItWidget) => memo.date,
      moveToDate: movePostItsToDate,
      movePlusOne: (list: readonly PostItWidget[]) => movePostItsPlusOneBySourceGroups(memosBySourceDay(list)),
    };
  }, [scope.kind, dayKey, movePostItsToDate, movePostItsPlusOneBySourceGroups]);
  return useMemoBulkHandlers({ memos, deleteMany: deletePostIts, ...rules });
}
