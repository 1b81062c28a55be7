"use client";

import { useMemo, useRef } from "react";
import type { Todo } from "@/data/todoRecords";
import TodoList from "@/panel/todos/TodoList";
import { boardTodoListCallbacks, type BoardTodoListOptions } from "./boardTodoActions";
import type { TodoFades } from "./useViewTodoBulkHandlers";
import { useWidgetSync } from "./WidgetSyncProvider";

export type BoardTodoListProps = BoardTodoListOptions & {
  todos: readonly Todo[];
  doneTemplateIds?: ReadonlySet<string>;
  showScheduledDate?: boolean;
  /** The view's own fades; with them the view, not the list, answers the bulk bar. */
  viewFades?: TodoFades;
};

/** The shared todo list on the board: completed todos hidden, wired to the board's todo map. */
export function BoardTodoList({ todos, doneTemplateIds, showScheduledDate, viewFades, ...options }: BoardTodoListProps) {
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
        movingIds={viewFades?.moving}
        deletingIds={viewFades?.deleting}
        registersBulkHandlers={!viewFades}
        dragWindow="board"
        {...callbacks}
      />
    </div>
  );
}
