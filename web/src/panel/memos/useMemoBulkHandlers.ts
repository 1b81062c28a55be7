"use client";

// The bulk bar's operations over the selected memos a list shows, with the cards' exit motion:
// moves slide the cards out first, deletes mark the memos deleting and fade them.

import { useCallback, useMemo, useRef, useState } from "react";
import { beginMemoBulkDeleteFade } from "@/data/memoDeletes";
import { useMultiSelect, useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";
import { fixedDayMoves, type BulkHandlers } from "@/controls/selection/bulkHandlers";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import type { PostItWidget } from "@/data/widgetTypes";

export type MemoCardExit = "moving" | "deleting";

export type MemoBulkOptions = {
  /** The memos the list shows. */
  memos: readonly PostItWidget[];
  /** The key the move menu counts a selected memo under. */
  selectionKeyOf: (memo: PostItWidget) => string;
  moveToDate: (ids: readonly string[], dateKey: string) => void;
  /** "+1 day"; absent where it does nothing. */
  movePlusOne?: (memos: readonly PostItWidget[]) => void;
  deleteMany: (ids: readonly string[]) => void;
};

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Registers the list's memo handlers; returns the cards leaving and how. */
export function useMemoBulkHandlers(options: MemoBulkOptions): Readonly<Record<string, MemoCardExit>> {
  const { selectedMemoIds } = useMultiSelect();
  const [exiting, setExiting] = useState<Record<string, MemoCardExit>>({});
  const latest = useRef({ options, selectedMemoIds });
  latest.current = { options, selectedMemoIds };

  const setExit = useCallback((ids: readonly string[], exit: MemoCardExit | null) => {
    setExiting((current) => {
      const next = { ...current };
      for (const id of ids) {
        if (exit) next[id] = exit;
        else delete next[id];
      }
      return next;
    });
  }, []);

  const handlers = useMemo<BulkHandlers>(() => {
    const shownSelected = () => latest.current.options.memos.filter((memo) => latest.current.selectedMemoIds.has(memo.id));
    const slideThen = async (memos: readonly PostItWidget[], then: () => void) => {
      const ids = memos.map((memo) => memo.id);
      if (ids.length === 0) return;
      setExit(ids, "moving");
      await wait(BULK_MOVE_FADE_MS);
      then();
      setExit(ids, null);
    };
    const moveTo = (target: () => string) => () => {
      const memos = shownSelected();
      return slideThen(memos, () => latest.current.options.moveToDate(memos.map((memo) => memo.id), target()));
    };
    return {
      runDeleteFade: async (ids) => {
        beginMemoBulkDeleteFade(ids);
        setExit(ids, "deleting");
        await wait(BULK_DELETE_EXIT_MS);
        latest.current.options.deleteMany(ids);
        setExit(ids, null);
      },
      ...fixedDayMoves(moveTo),
      runMoveFadePlusOne: async () => {
        const plusOne = latest.current.options.movePlusOne;
        if (!plusOne) return;
        const memos = shownSelected();
        await slideThen(memos, () => plusOne(memos));
      },
      getMoveMenuSelectionItems: () => shownSelected().map((memo) => ({ dateKey: latest.current.options.selectionKeyOf(memo) })),
    };
  }, [setExit]);
  useRegisterBulkHandlers("memo", handlers);
  return exiting;
}
