"use client";

import { useCallback, useMemo, useRef, useState, type RefObject } from "react";
import { useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";
import { fixedDayMoves, type BulkHandlers } from "@/controls/selection/bulkHandlers";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import type { Todo } from "@/data/todoRecords";
import type { RowExit } from "./TodoRow";

type BulkSource = {
  dateKey: string;
  todos: readonly Todo[];
  onPostpone: (id: string) => void;
  onDelete: (id: string) => void;
  onBulkMoveTodosToDate?: (ids: string[], targetKey: string, sourceKey: string) => void;
};

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The bulk bar's operations over the selected todos this list shows: each fades or slides the rows
 * out, then changes them. Returns the rows leaving that way.
 */
export function useTodoListBulkHandlers(latest: RefObject<BulkSource>, selectedTodoIds: ReadonlySet<string>, registers: boolean) {
  const [exiting, setExiting] = useState<Record<string, RowExit>>({});
  const setExit = useCallback((ids: readonly string[], exit: RowExit) => {
    setExiting((current) => {
      const next = { ...current };
      for (const id of ids) {
        if (exit === "none") delete next[id];
        else next[id] = exit;
      }
      return next;
    });
  }, []);

  const selectedRef = useRef(selectedTodoIds);
  selectedRef.current = selectedTodoIds;
  const handlers = useMemo<BulkHandlers>(() => {
    const shownSelected = () => latest.current.todos.filter((todo) => selectedRef.current.has(todo.id));
    const slideThen = async (ids: string[], then: () => void) => {
      if (ids.length === 0) return;
      setExit(ids, "moving");
      await wait(BULK_MOVE_FADE_MS);
      then();
      setExit(ids, "none");
    };
    const moveTo = (targetKey: () => string) => async () => {
      const { onBulkMoveTodosToDate, dateKey: listKey } = latest.current;
      if (!onBulkMoveTodosToDate || !listKey) return;
      const ids = shownSelected().map((todo) => todo.id);
      await slideThen(ids, () => onBulkMoveTodosToDate(ids, targetKey(), listKey));
    };
    return {
      runDeleteFade: async (ids) => {
        setExit(ids, "deleting");
        await wait(BULK_DELETE_EXIT_MS);
        for (const id of ids) latest.current.onDelete(id);
        setExit(ids, "none");
      },
      runPostponeSlide: async (ids) => {
        const openIds = ids.filter((id) => latest.current.todos.some((todo) => todo.id === id && !todo.completed));
        await slideThen(openIds, () => openIds.forEach((id) => latest.current.onPostpone(id)));
      },
      getCanPostpone: () => shownSelected().some((todo) => !todo.completed),
      ...fixedDayMoves(moveTo),
      runMoveFadePlusOne: async () => {
        if (!latest.current.onBulkMoveTodosToDate || !latest.current.dateKey) return;
        const ids = shownSelected().map((todo) => todo.id);
        await slideThen(ids, () => ids.forEach((id) => latest.current.onPostpone(id)));
      },
      getMoveMenuSelectionItems: () => shownSelected().map(() => ({ dateKey: latest.current.dateKey })),
    };
  }, [latest, setExit]);
  useRegisterBulkHandlers("todo", registers ? handlers : null);

  return exiting;
}
