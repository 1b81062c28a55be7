// What the board's todo lists do to the todo map: ticking as seen on a view day (or on the todo's
// own key), editing on the todo's own key, reordering within the list's key, deleting wherever the
// todo is, pinning, and postponing out of the list.

import type { Dispatch, SetStateAction } from "react";
import { trackPinToggle } from "@/diagnostics/analytics/analyticsEvents";
import { parseDateKeyToLocalDate } from "@/data/dateKeys";
import {
  bulkMoveTodosAcrossKeys,
  canPinTodo,
  deleteTodoForView,
  findTodoByIdAcrossKeys,
  findTodoSourceKey,
  moveTodosToDate,
  reorderTodosInKey,
  toggleTodoForView,
  toggleTodoInKey,
  toggleTodoPinnedAcrossKeys,
  updateTodoInKey,
  type TodosByDate,
} from "@/todos/todoRecords";
import type { TodoListProps } from "@/todos/TodoList";

export type BoardTodoListCallbacks = Pick<
  TodoListProps,
  "onToggle" | "onPostpone" | "onDelete" | "onUpdate" | "onReorderActive" | "onTogglePin"
>;

export type BoardTodoListOptions = {
  /** The key whose order the list's drags change. */
  listKey: string;
  /** The day the list shows; a pinned template ticked there gets that day's log. */
  viewKey: string;
  /** Ticks on the todo's own key, never as a day's log (the inbox). */
  toggleInOwnKey?: boolean;
  /** Where postponing moves a todo; absent where postponing does nothing. */
  postponeTo?: string;
  /** Postponing takes the todo from the list's own key only (the lists of one stored day), not from wherever it is. */
  postponeFromListKey?: boolean;
};

type SetTodos = Dispatch<SetStateAction<TodosByDate>>;

/** Applies a change on the key that holds the todo; the map unchanged when none does. */
const onOwnKey = (setTodos: SetTodos, id: string, change: (map: TodosByDate, key: string) => TodosByDate) =>
  setTodos((map) => {
    const key = findTodoSourceKey(map, id);
    return key === null ? map : change(map, key);
  });

/** `readTodos` gives the newest map, for what is recorded besides the change itself. */
export function boardTodoListCallbacks(setTodos: SetTodos, readTodos: () => TodosByDate, options: BoardTodoListOptions): BoardTodoListCallbacks {
  const { listKey, viewKey, toggleInOwnKey, postponeTo, postponeFromListKey } = options;
  return {
    onToggle: (id) =>
      toggleInOwnKey ? onOwnKey(setTodos, id, (map, key) => toggleTodoInKey(map, key, id)) : setTodos((map) => toggleTodoForView(map, viewKey, id)),
    onDelete: (id) => setTodos((map) => deleteTodoForView(map, id)),
    onUpdate: (id, text) => onOwnKey(setTodos, id, (map, key) => updateTodoInKey(map, key, id, text)),
    onReorderActive: (ids) => setTodos((map) => reorderTodosInKey(map, listKey, false, ids)),
    onPostpone: (id) => {
      if (postponeTo === undefined) return;
      setTodos((map) =>
        postponeFromListKey ? moveTodosToDate(map, parseDateKeyToLocalDate(listKey), [id], postponeTo) : bulkMoveTodosAcrossKeys(map, [id], postponeTo),
      );
    },
    onTogglePin: (id) => {
      const found = findTodoByIdAcrossKeys(readTodos(), id);
      if (found && canPinTodo(found.todo)) trackPinToggle("todo", found.todo.pinned ? "unpin" : "pin", "integrated_board");
      setTodos((map) => toggleTodoPinnedAcrossKeys(map, id));
    },
  };
}
