"use client";

import { forwardRef, memo, useCallback, useImperativeHandle, useMemo, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { addDays } from "date-fns";
import DateNavigator from "@/controls/calendar/DateNavigator";
import { getDateKey } from "@/data/dateKeys";
import { getTodosForDateView } from "@/todos/todoDateViews";
import {
  addTodoToDate,
  canPinTodo,
  deleteTodoForView,
  findTodoByIdAcrossKeys,
  findTodoSourceKey,
  getDoneTodayTemplateIds,
  newTodoId,
  postponeTodoToNextDay,
  reorderTodosInDate,
  toggleTodoForView,
  toggleTodoPinnedAcrossKeys,
  updateTodoInKey,
  type Todo,
  type TodosByDate,
} from "@/todos/todoRecords";
import type { TodoFades } from "@/todos/useTodoBulkHandlers";
import { trackAddTask, trackPinToggle } from "@/diagnostics/analytics/analyticsEvents";
import TodoList from "./TodoList";

export type TodoWidgetHandle = { addTask: (text: string) => void };

export type TodoWidgetProps = {
  currentDate?: Date;
  setCurrentDate?: (date: Date) => void;
  todos: TodosByDate;
  setTodos: Dispatch<SetStateAction<TodosByDate>>;
  hideDateController?: boolean;
  hideCompleted?: boolean;
  /** Without it the widget has its own padding. */
  noPadding?: boolean;
  /** The window the widget lives in: the panel (default) or the integrated board. */
  boardWindow?: boolean;
  /** The rows leaving, from the page's todo bulk handlers. */
  fades?: TodoFades;
};

/** A new open todo with the trimmed text, made now. */
export function makeTodo(text: string, now = Date.now()): Todo {
  return { id: newTodoId(), text: text.trim(), completed: false, createdAt: now, updatedAt: now };
}

/**
 * Adds a task on a date straight to the todo store through its setter, whether or not a list of
 * that date is drawn; blank text adds nothing. Answers the new todo's id, or null.
 */
export function addTaskToDate(
  setTodos: Dispatch<SetStateAction<TodosByDate>>,
  date: Date,
  text: string,
  context: "ombrelute" | "integrated_board",
): string | null {
  if (!text.trim()) return null;
  // Made outside the updater, so an updater run twice still adds this one todo.
  const todo = makeTodo(text);
  setTodos((map) => addTodoToDate(map, date, todo));
  trackAddTask(context);
  return todo.id;
}

/** The todo list of one day with the store's operations, and the way to add a task to it. */
const TodoWidget = memo(forwardRef<TodoWidgetHandle, TodoWidgetProps>(function TodoWidget(props, ref) {
  const { todos, setTodos } = props;
  const [ownDate, setOwnDate] = useState(() => new Date());
  const date = props.currentDate ?? ownDate;
  const setDate = props.setCurrentDate ?? setOwnDate;
  const key = getDateKey(date);
  const analyticsContext = props.boardWindow ? "integrated_board" : "ombrelute";

  const addTask = useCallback(
    (text: string) => void addTaskToDate(setTodos, date, text, analyticsContext),
    [date, setTodos, analyticsContext],
  );
  useImperativeHandle(ref, () => ({ addTask }), [addTask]);

  const viewTodos = useMemo(() => getTodosForDateView(todos, key), [todos, key]);
  const done = useMemo(() => getDoneTodayTemplateIds(todos, key), [todos, key]);

  const onToggle = useCallback((id: string) => setTodos((map) => toggleTodoForView(map, key, id)), [key, setTodos]);
  const onPostpone = useCallback((id: string) => setTodos((map) => postponeTodoToNextDay(map, date, id)), [date, setTodos]);
  const onDelete = useCallback((id: string) => setTodos((map) => deleteTodoForView(map, id)), [setTodos]);
  const onUpdate = useCallback(
    (id: string, text: string) =>
      setTodos((map) => {
        const source = findTodoSourceKey(map, id);
        return source === null ? map : updateTodoInKey(map, source, id, text);
      }),
    [setTodos],
  );
  const onReorderActive = useCallback((ids: string[]) => setTodos((map) => reorderTodosInDate(map, date, false, ids)), [date, setTodos]);
  // Read through a ref, so the rows' pin callback stays the same while the todos change.
  const todosRef = useRef(todos);
  todosRef.current = todos;
  const onTogglePin = useCallback(
    (id: string) => {
      const found = findTodoByIdAcrossKeys(todosRef.current, id);
      if (found && canPinTodo(found.todo)) trackPinToggle("todo", found.todo.pinned ? "unpin" : "pin", analyticsContext);
      setTodos((map) => toggleTodoPinnedAcrossKeys(map, id));
    },
    [setTodos, analyticsContext],
  );

  return (
    <div className={props.noPadding ? "" : "p-3"}>
      {props.hideDateController ? null : (
        <div className="mb-2">
          <DateNavigator date={date} onPrev={() => setDate(addDays(date, -1))} onNext={() => setDate(addDays(date, 1))} onPick={setDate} />
        </div>
      )}
      <TodoList
        dateKey={key}
        todos={viewTodos}
        doneTemplateIds={done}
        hideCompleted={props.hideCompleted}
        onToggle={onToggle}
        onPostpone={onPostpone}
        onDelete={onDelete}
        onUpdate={onUpdate}
        onReorderActive={onReorderActive}
        onTogglePin={onTogglePin}
        movingIds={props.fades?.moving}
        deletingIds={props.fades?.deleting}
        dragWindow={props.boardWindow ? "board" : "panel"}
      />
    </div>
  );
}));

export default TodoWidget;
