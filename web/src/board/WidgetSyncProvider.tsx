"use client";

// The board's own copy of the todo map and the widget list, kept in step with the main window,
// and the memo and todo actions its views call.

import { createContext, useContext, useMemo, type Dispatch, type ReactNode, type SetStateAction } from "react";
import type { BulkExit } from "@/controls/selection/bulkExits";
import type { BulkScope } from "@/controls/selection/bulkHandlers";
import { useMemoBulkHandlers, type MemoBulkStore } from "@/memos/useMemoBulkHandlers";
import { trackAddTask } from "@/diagnostics/analytics/analyticsEvents";
import { INBOX_DATE_KEY, addDaysToDateKey } from "@/data/dateKeys";
import {
  addTodoToDate,
  addTodoToInbox,
  newTodoId,
  scheduleTodosFromInbox,
  type Todo,
  type TodosByDate,
} from "@/todos/todoRecords";
import { useTodoStore } from "@/todos/useTodoStore";
import { useWidgetStore } from "@/memos/useWidgetStore";
import { isPostItWidget } from "@/memos/widgetRecords";
import type { MemoColor, PostItWidget, Widget } from "@/data/widgetTypes";
import { memoEdits } from "@/memos/memoEdits";

export type AddPostItOptions = { date?: string; parent_id?: string | null; content?: string };

export type WidgetSyncValue = {
  widgets: readonly Widget[];
  todosByDate: TodosByDate;
  setTodosByDate: Dispatch<SetStateAction<TodosByDate>>;
  inboxPostIts: PostItWidget[];
  addPostIt: (options?: AddPostItOptions) => string;
  addTodo: (text?: string, options?: { date?: Date }) => string | null;
  addInboxTodo: (text: string) => string | null;
  addPostItToInbox: () => string;
  scheduleInboxTodos: (ids: readonly string[], key: string) => void;
  scheduleInboxPostIts: (ids: readonly string[], date: string) => void;
  movePostItsToDate: (ids: readonly string[], date: string) => void;
  movePostItsPlusOneBySourceGroups: (groups: ReadonlyMap<string, readonly string[]>) => void;
  reorderPostItsForDate: (date: string, ids: readonly string[]) => void;
  updatePostItContent: (id: string, text: string) => void;
  updatePostItColor: (id: string, color: MemoColor) => void;
  togglePostItPinned: (id: string) => void;
  deletePostIts: (ids: readonly string[]) => void;
  deletePostIt: (id: string) => void;
};

const WidgetSyncContext = createContext<WidgetSyncValue | null>(null);

function newTodo(text: string): Todo {
  const now = Date.now();
  return { id: newTodoId(), text, completed: false, createdAt: now, updatedAt: now };
}

export function WidgetSyncProvider({ children }: { children: ReactNode }) {
  const [todosByDate, setTodosByDate] = useTodoStore();
  const { widgets, latest, commit } = useWidgetStore({ withTodoShell: true });

  const value = useMemo<WidgetSyncValue>(() => {
    const memos = memoEdits({ latest, commit }, "integrated_board");
    const addTodoWith = (text: string, add: (map: TodosByDate, todo: Todo) => TodosByDate) => {
      const trimmed = text.trim();
      if (!trimmed) return null;
      const todo = newTodo(trimmed);
      setTodosByDate((map) => add(map, todo));
      trackAddTask("integrated_board");
      return todo.id;
    };
    return {
      widgets,
      todosByDate,
      setTodosByDate,
      inboxPostIts: widgets.filter((widget): widget is PostItWidget => isPostItWidget(widget) && widget.date === INBOX_DATE_KEY),
      addPostIt: (options = {}) =>
        memos.add(options.date ?? new Date().toISOString().slice(0, 10), options.content ?? "", options.parent_id ?? null),
      addTodo: (text = "New task", options = {}) => addTodoWith(text, (map, todo) => addTodoToDate(map, options.date ?? new Date(), todo)),
      addInboxTodo: (text) => addTodoWith(text, addTodoToInbox),
      addPostItToInbox: () => memos.add(INBOX_DATE_KEY),
      scheduleInboxTodos: (ids, key) => setTodosByDate((map) => scheduleTodosFromInbox(map, ids, key)),
      scheduleInboxPostIts: memos.moveToDate,
      movePostItsToDate: memos.moveToDate,
      movePostItsPlusOneBySourceGroups: (groups) => memos.movePlusOneBySourceGroups(groups, (key) => addDaysToDateKey(key, 1)),
      reorderPostItsForDate: memos.reorder,
      updatePostItContent: memos.update,
      updatePostItColor: memos.changeColor,
      togglePostItPinned: memos.togglePin,
      deletePostIts: memos.deleteMany,
      deletePostIt: (id) => memos.deleteMany([id]),
    };
  }, [widgets, todosByDate, setTodosByDate, latest, commit]);

  return <WidgetSyncContext.Provider value={value}>{children}</WidgetSyncContext.Provider>;
}

export function useWidgetSync(): WidgetSyncValue {
  const value = useContext(WidgetSyncContext);
  if (!value) throw new Error("useWidgetSync must be used within WidgetSyncProvider");
  return value;
}

/** A view's memo bulk handlers over the board's widget list; answers the cards leaving. */
export function useBoardMemoBulkHandlers(scope: BulkScope): Readonly<Record<string, BulkExit>> {
  const { widgets, movePostItsToDate, movePostItsPlusOneBySourceGroups, deletePostIts } = useWidgetSync();
  const store = useMemo<MemoBulkStore>(
    () => ({
      memos: widgets.filter(isPostItWidget),
      moveToDate: movePostItsToDate,
      movePlusOneBySourceGroups: movePostItsPlusOneBySourceGroups,
      deleteMany: deletePostIts,
    }),
    [widgets, movePostItsToDate, movePostItsPlusOneBySourceGroups, deletePostIts],
  );
  return useMemoBulkHandlers(scope, store);
}
