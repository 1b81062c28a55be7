"use client";

// The todo kind's bulk handlers of a whole page or view: they act on the selected todos wherever
// in the map they are stored, whether or not a list shows them (a collapsed section shows none).
// The lists only draw the exits.

import { useCallback, useMemo, useRef, type Dispatch, type SetStateAction } from "react";
import { INBOX_DATE_KEY, addDaysToDateKey, isCalendarDateKey } from "@/data/dateKeys";
import { useMultiSelect, useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";
import { fixedDayMoves, type BulkHandlers } from "@/controls/selection/bulkHandlers";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import { bulkDeleteTodosAcrossKeys, bulkMoveTodosAcrossKeys, findTodoByIdAcrossKeys, type TodosByDate } from "@/data/todoRecords";
import { exitThen, useBulkExits, useExitIds, waitMs } from "./bulkExits";

/** The rows a view is sliding out (moves) and fading out (deletes). */
export type TodoFades = { moving: ReadonlySet<string>; deleting: ReadonlySet<string> };

/** Each todo moved from its own calendar key to that key's next day; others stay. */
export function moveTodosToNextDays(map: TodosByDate, ids: readonly string[]): TodosByDate {
  let next = map;
  for (const id of ids) {
    const found = findTodoByIdAcrossKeys(next, id);
    if (!found || !isCalendarDateKey(found.key)) continue;
    next = bulkMoveTodosAcrossKeys(next, [id], addDaysToDateKey(found.key, 1));
  }
  return next;
}

export function useTodoBulkHandlers(todosByDate: TodosByDate, setTodos: Dispatch<SetStateAction<TodosByDate>>): TodoFades {
  const { selectedTodoIds } = useMultiSelect();
  const [exits, mark] = useBulkExits();
  const latest = useRef({ todosByDate, selectedTodoIds });
  latest.current = { todosByDate, selectedTodoIds };

  // The selected todos that still exist, with their keys.
  const selected = useCallback(() => {
    const { todosByDate: map, selectedTodoIds: ids } = latest.current;
    return [...ids].flatMap((id) => {
      const found = findTodoByIdAcrossKeys(map, id);
      return found ? [found] : [];
    });
  }, []);

  const handlers = useMemo<BulkHandlers>(() => {
    const slideThen = async (ids: string[], change: (map: TodosByDate) => TodosByDate) => {
      if (ids.length > 0) await exitThen(mark, waitMs, ids, "moving", BULK_MOVE_FADE_MS, () => setTodos(change));
    };
    const moveSelectedTo = (target: () => string) => () => {
      const ids = selected().map(({ todo }) => todo.id);
      return slideThen(ids, (map) => bulkMoveTodosAcrossKeys(map, ids, target()));
    };
    return {
      runPostponeSlide: (ids) => {
        const open = selected()
          .filter(({ todo }) => ids.includes(todo.id) && !todo.completed)
          .map(({ todo }) => todo.id);
        return slideThen(open, (map) => moveTodosToNextDays(map, open));
      },
      runDeleteFade: async (ids) => {
        const existing = selected()
          .filter(({ todo }) => ids.includes(todo.id))
          .map(({ todo }) => todo.id);
        if (existing.length === 0) return;
        await exitThen(mark, waitMs, existing, "deleting", BULK_DELETE_EXIT_MS, () => setTodos((map) => bulkDeleteTodosAcrossKeys(map, existing)));
      },
      ...fixedDayMoves(moveSelectedTo),
      runMoveFadePlusOne: () => {
        const ids = selected().map(({ todo }) => todo.id);
        return slideThen(ids, (map) => moveTodosToNextDays(map, ids));
      },
      getMoveMenuSelectionItems: () => {
        const found = new Map(selected().map(({ key, todo }) => [todo.id, key]));
        return [...latest.current.selectedTodoIds].map((id) => ({ dateKey: found.get(id) ?? INBOX_DATE_KEY }));
      },
      getCanPostpone: () => selected().some(({ todo }) => !todo.completed),
    };
  }, [selected, setTodos, mark]);
  useRegisterBulkHandlers("todo", handlers);
  const moving = useExitIds(exits, "moving");
  const deleting = useExitIds(exits, "deleting");
  return useMemo(() => ({ moving, deleting }), [moving, deleting]);
}
