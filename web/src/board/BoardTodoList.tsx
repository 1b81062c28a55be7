"use client";

import { useMemo, useRef } from "react";
import type { Todo } from "@/todos/todoRecords";
import TodoList from "@/todos/TodoList";
import { boardTodoListCallbacks, type BoardTodoListOptions } from "./boardTodoActions";
import type { TodoFades } from "@/todos/useTodoBulkHandlers";
import { useWidgetSync } from "./WidgetSyncProvider";

export type BoardTodoListProps = BoardTodoListOptions & {
  todos: readonly Todo[];
  doneTemplateIds?: ReadonlySet<string>;
  showScheduledDate?: boolean;
  /** The rows leaving, from the view's todo bulk handlers. */
  fades: TodoFades;
};

/** The shared todo list on the board: completed todos hidden, wired to the board's todo map. */
export function BoardTodoList({ todos, doneTemplateIds, showScheduledDate, fades, ...options }: BoardTodoListProps) {
  const { todosByDate, setTodosByDate } = useWidgetSync();
  const todosRef = useRef(todosByDate);
  todosRef.current = todosByDate;
  const { listKey, viewKey, toggleInOwnKey, postponeTo, postponeFromListKey } = options;
  const callbacks = useMemo(
    () => boardTodoListCallbacks(setTodosByDate, () => todosRef.current, { listKey, viewKey, toggleInOwnKey, postponeTo, postponeFromListKey }),
    [setTodosByDate, listKey, viewKey, toggleInOwnKey, postponeTo, postponeFromListKey],
  );
  return (
    <div data-widget="todo">
      <TodoList
        dateKey={listKey}
        viewDateKey={viewKey}
        todos={todos}
        doneTemplateIds={doneTemplateIds}
        hideCompleted
        showScheduledDate={showScheduledDate}
        movingIds={fades.moving}
        deletingIds={fades.deleting}
        dragWindow="board"
        {...callbacks}
      />
    </div>
  );
}
