"use client";

// The todo kind's bulk handlers of a whole page or view: they act on the selected todos wherever
// in the map they are stored, whether or not a list shows them (a collapsed section shows none).
// The lists only draw the exits; moves to a key go key by key through `onBulkMoveTodosToDate`.

import { useCallback, useMemo, useRef, type Dispatch, type SetStateAction } from "react";
import { INBOX_DATE_KEY, addDaysToDateKey, isCalendarDateKey } from "@/data/dateKeys";
import { useMultiSelect, useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";
import { fixedDayMoves, type BulkHandlers } from "@/controls/selection/bulkHandlers";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import { bulkDeleteTodosAcrossKeys, bulkMoveTodosAcrossKeys, findTodoByIdAcrossKeys, type TodosByDate } from "@/todos/todoRecords";
import { exitThen, useBulkExits, useExitIds, waitMs } from "@/controls/selection/bulkExits";

/** The rows a view is sliding out (moves) and fading out (deletes). */
export type TodoFades = { moving: ReadonlySet<string>; deleting: ReadonlySet<string> };

/** A bulk move of todos: the named ones stored under `sourceKey` go to the front of `targetKey`. */
export type OnBulkMoveTodosToDate = (ids: string[], targetKey: string, sourceKey: string) => void;

/** The bulk move over a todo map's setter; named todos stored under another key stay where they are. */
export function todoBulkMoveToDate(setTodos: Dispatch<SetStateAction<TodosByDate>>): OnBulkMoveTodosToDate {
  return (ids, targetKey, sourceKey) =>
    setTodos((map) => {
      const named = new Set(ids);
      const own = (map[sourceKey] ?? []).filter((todo) => named.has(todo.id)).map((todo) => todo.id);
      return bulkMoveTodosAcrossKeys(map, own, targetKey);
    });
}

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
    const onBulkMoveTodosToDate = todoBulkMoveToDate(setTodos);
    const slide = async (ids: string[], change: () => void) => {
      if (ids.length > 0) await exitThen(mark, waitMs, ids, "moving", BULK_MOVE_FADE_MS, change);
    };
    const slideThen = (ids: string[], change: (map: TodosByDate) => TodosByDate) => slide(ids, () => setTodos(change));
    // One move per key that holds selected todos, the last key first, so that the target lists
    // them in the order of the map's keys, as one move across keys would.
    const moveSelectedTo = (target: () => string) => () => {
      const ids = selected().map(({ todo }) => todo.id);
      return slide(ids, () => {
        const targetKey = target();
        const named = new Set(ids);
        const map = latest.current.todosByDate;
        const keys = Object.keys(map).filter((key) => map[key].some((todo) => named.has(todo.id)));
        for (const key of keys.reverse()) onBulkMoveTodosToDate(ids, targetKey, key);
      });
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
