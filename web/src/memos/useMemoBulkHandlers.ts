"use client";

// The memo kind's bulk handlers of a page: they act on the selected memos of the window's widget
// list, whether or not a list draws them (a memo unpinned away from the shown day, a collapsed or
// switched-off section, another day shown). Drawn cards play the exits.

import { useMemo, useRef } from "react";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import { INBOX_DATE_KEY } from "@/data/dateKeys";
import { beginMemoBulkDeleteFade } from "@/memos/memoDeletes";
import type { PostItWidget } from "@/data/widgetTypes";
import { exitThen, useBulkExits, waitMs, type BulkExit, type MarkExit } from "@/controls/selection/bulkExits";
import { fixedDayMoves, groupBySourceDate, movesNothing, scopeNextDay, type BulkHandlers, type BulkScope } from "@/controls/selection/bulkHandlers";
import { useMultiSelect, useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";

/** The window's memos and the store operations the handlers use. */
export type MemoBulkStore = {
  memos: readonly PostItWidget[];
  moveToDate: (ids: readonly string[], dateKey: string) => void;
  /** Each group's memos to the day after the group's own day. */
  movePlusOneBySourceGroups: (groups: ReadonlyMap<string, readonly string[]>) => void;
  deleteMany: (ids: readonly string[]) => void;
};

export type MemoBulkDeps = {
  scope: () => BulkScope;
  store: () => MemoBulkStore;
  selectedIds: () => ReadonlySet<string>;
  mark: MarkExit;
  wait: (ms: number) => Promise<void>;
  today?: () => string;
};

/** The memos of calendar days grouped by their own day, for "+1 day"; others left out. */
export function memosBySourceDay(memos: readonly PostItWidget[]): Map<string, string[]> {
  const dates = new Map(memos.map((memo) => [memo.id, memo.date]));
  return groupBySourceDate([...dates.keys()], (id) => dates.get(id));
}

export function memoBulkHandlers(deps: MemoBulkDeps): BulkHandlers {
  const { mark, wait } = deps;
  // In the store's order, which is the order the days show them in.
  const selected = () => {
    const ids = deps.selectedIds();
    return deps.store().memos.filter((memo) => ids.has(memo.id));
  };
  const slideThen = async (memos: readonly PostItWidget[], change: (ids: string[]) => void) => {
    const ids = memos.map((memo) => memo.id);
    if (ids.length > 0) await exitThen(mark, wait, ids, "moving", BULK_MOVE_FADE_MS, () => change(ids));
  };
  const moveTo = (target: () => string) => () => {
    const key = target();
    return slideThen(selected(), (ids) => {
      if (!movesNothing(deps.scope(), key)) deps.store().moveToDate(ids, key);
    });
  };
  return {
    runDeleteFade: async (ids) => {
      beginMemoBulkDeleteFade(ids);
      await exitThen(mark, wait, ids, "deleting", BULK_DELETE_EXIT_MS, () => deps.store().deleteMany(ids));
    },
    ...fixedDayMoves(moveTo, deps.today),
    runMoveFadePlusOne: async () => {
      const scope = deps.scope();
      if (scope.kind === "inbox") return;
      const next = scopeNextDay(scope);
      if (next !== null) return slideThen(selected(), (ids) => deps.store().moveToDate(ids, next));
      if (scope.kind !== "across-days") return;
      const groups = memosBySourceDay(selected());
      const moving = new Set([...groups.values()].flat());
      await slideThen(
        selected().filter((memo) => moving.has(memo.id)),
        () => deps.store().movePlusOneBySourceGroups(groups),
      );
    },
    getMoveMenuSelectionItems: () => {
      const dates = new Map(deps.store().memos.map((memo) => [memo.id, memo.date]));
      return [...deps.selectedIds()].map((id) => ({ dateKey: dates.get(id) ?? INBOX_DATE_KEY }));
    },
  };
}

/** Registers the page's memo handlers over `store`; answers the memos leaving and how. */
export function useMemoBulkHandlers(scope: BulkScope, store: MemoBulkStore): Readonly<Record<string, BulkExit>> {
  const { selectedMemoIds } = useMultiSelect();
  const [exits, mark] = useBulkExits();
  const latest = useRef({ scope, store, selectedMemoIds });
  latest.current = { scope, store, selectedMemoIds };
  const handlers = useMemo(
    () =>
      memoBulkHandlers({
        scope: () => latest.current.scope,
        store: () => latest.current.store,
        selectedIds: () => latest.current.selectedMemoIds,
        mark,
        wait: waitMs,
      }),
    [mark],
  );
  useRegisterBulkHandlers("memo", handlers);
  return exits;
}
