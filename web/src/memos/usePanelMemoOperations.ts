"use client";

import { useMemo, useRef } from "react";
import { addDaysToDateKey } from "@/data/dateKeys";
import type { WidgetStore } from "@/memos/useWidgetStore";
import type { MemoColor } from "@/data/widgetTypes";
import { memoEdits } from "./memoEdits";

export type MemoOperations = {
  add: () => void;
  addWithContent: (content: string) => void;
  update: (id: string, content: string) => void;
  deleteMany: (ids: readonly string[]) => void;
  deleteOne: (id: string) => void;
  reorder: (ids: readonly string[]) => void;
  moveToDate: (ids: readonly string[], dateKey: string) => void;
  /** Each group's memos to the day after the group's own day. */
  movePlusOneBySourceGroups: (groups: ReadonlyMap<string, readonly string[]>) => void;
  togglePin: (id: string) => void;
  changeColor: (id: string, color: MemoColor) => void;
};

/**
 * The panel's memo operations on the window's widget list for the shown day. Each one replaces the
 * list and saves it with the patches or deleted ids that let the other window's edits survive.
 */
export function usePanelMemoOperations(store: WidgetStore, dateKey: string): MemoOperations {
  const { latest, commit } = store;
  const keyRef = useRef(dateKey);
  keyRef.current = dateKey;

  return useMemo<MemoOperations>(() => {
    const edits = memoEdits({ latest, commit }, "ombrelute");
    return {
      add: () => void edits.add(keyRef.current),
      addWithContent: (content) => void edits.add(keyRef.current, content),
      update: edits.update,
      deleteMany: edits.deleteMany,
      deleteOne: (id) => edits.deleteMany([id]),
      reorder: (ids) => edits.reorder(keyRef.current, ids),
      moveToDate: edits.moveToDate,
      movePlusOneBySourceGroups: (groups) => edits.movePlusOneBySourceGroups(groups, (key) => addDaysToDateKey(key, 1)),
      togglePin: edits.togglePin,
      changeColor: edits.changeColor,
    };
  }, [latest, commit]);
}
