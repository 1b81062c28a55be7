// The row actions of the board's todo lists: ticking as seen on a view day, editing on the
// todo's own key, deleting wherever it is, pinning, and postponing to a target the view picks.

import type { Dispatch, SetStateAction } from "react";
import { trackPinToggle } from "@/diagnostics/analytics/analyticsEvents";
import {
  bulkMoveTodosAcrossKeys,
  deleteTodoForView,
  findTodoSourceKey,
  toggleTodoForView,
  toggleTodoInKey,
  toggleTodoPinnedAcrossKeys,
  updateTodoInKey,
  type Todo,
  type TodosByDate,
} from "@/data/todoRecords";
import type { BoardTodoActions } from "./BoardTodoList";

export type TodoActionOptions = {
  /** The day the list shows; a pinned template ticked there gets that day's log. */
  viewKey: string;
  /** Ticks on the todo's own key, never as a day's log (the inbox and the done view). */
  toggleInOwnKey?: boolean;
  /** Where postponing moves a todo from its key; absent where postponing does nothing. */
  postponeTarget?: (sourceKey: string) => string;
  tooltipOf?: (todo: Todo) => string | undefined;
};

export function boardTodoActions(setTodos: Dispatch<SetStateAction<TodosByDate>>, options: TodoActionOptions): BoardTodoActions {
  const { viewKey, postponeTarget } = options;
  return {
    onToggle: (todo) =>
      setTodos((map) => {
        if (!options.toggleInOwnKey) return toggleTodoForView(map, viewKey, todo.id);
        const key = findTodoSourceKey(map, todo.id);
        return key === null ? map : toggleTodoInKey(map, key, todo.id);
      }),
    onDelete: (todo) => setTodos((map) => deleteTodoForView(map, todo.id)),
    onEdit: (todo, text) =>
      setTodos((map) => {
        const key = findTodoSourceKey(map, todo.id);
        return key === null ? map : updateTodoInKey(map, key, todo.id, text);
      }),
    onTogglePin: (todo) => {
      trackPinToggle("todo", todo.pinned ? "unpin" : "pin", "integrated_board");
      setTodos((map) => toggleTodoPinnedAcrossKeys(map, todo.id));
    },
    onPostpone: postponeTarget
      ? (todo) =>
          setTodos((map) => {
            const key = findTodoSourceKey(map, todo.id);
            return key === null ? map : bulkMoveTodosAcrossKeys(map, [todo.id], postponeTarget(key));
          })
      : undefined,
    tooltipOf: options.tooltipOf,
  };
}
