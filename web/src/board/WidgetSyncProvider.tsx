"use client";

// The board's own copy of the todo map and the widget list, kept in step with the main window,
// and the memo and todo actions its views call.

import { createContext, useContext, useMemo, useRef, type Dispatch, type ReactNode, type SetStateAction } from "react";
import { trackAddNote, trackAddTask, trackNoteColorChange, trackPinToggle } from "@/diagnostics/analytics/analyticsEvents";
import { INBOX_DATE_KEY, addDaysToDateKey } from "@/data/dateKeys";
import { deferClearMemosDeleting, isMemoDeleting, markMemosDeleting, suppressWidgetReloadBriefly } from "@/data/memoDeletes";
import {
  addTodoToDate,
  addTodoToInbox,
  newTodoId,
  scheduleTodosFromInbox,
  type Todo,
  type TodosByDate,
} from "@/data/todoRecords";
import { useTodoStore } from "@/data/useTodoStore";
import { useWidgetStore } from "@/data/useWidgetStore";
import {
  buildPostItColorPatch,
  buildPostItContentPatch,
  bulkDeletePostIts,
  isPostItWidget,
  movePostItsToDate,
  prependPostItForDate,
  reorderPostItsForDate,
  togglePostItPinInWidgets,
} from "@/data/widgetRecords";
import type { MemoColor, PostItWidget, Widget } from "@/data/widgetTypes";
import { newMemo } from "@/panel/memos/usePanelMemoOperations";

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
  const { widgets, commit } = useWidgetStore({ withTodoShell: true });
  // Actions read the newest list even when called twice between renders.
  const latest = useRef(widgets);
  latest.current = widgets;

  const value = useMemo<WidgetSyncValue>(() => {
    const save = (next: readonly Widget[], options?: Parameters<typeof commit>[1]) => {
      latest.current = next;
      commit(next, options);
    };
    const addMemoOn = (date: string, content = "", parentId: string | null = null) => {
      const memo: PostItWidget = { ...newMemo(date, content), parent_id: parentId };
      save(prependPostItForDate(latest.current, date, memo));
      trackAddNote("integrated_board");
      return memo.id;
    };
    const addTodoWith = (text: string, add: (map: TodosByDate, todo: Todo) => TodosByDate) => {
      const trimmed = text.trim();
      if (!trimmed) return null;
      const todo = newTodo(trimmed);
      setTodosByDate((map) => add(map, todo));
      trackAddTask("integrated_board");
      return todo.id;
    };
    const moveMemos = (ids: readonly string[], date: string) => save(movePostItsToDate(latest.current, ids, date));
    const deletePostIts = (ids: readonly string[]) => {
      if (ids.length === 0) return;
      markMemosDeleting(ids);
      save(bulkDeletePostIts(latest.current, ids), { deletedIds: ids });
      deferClearMemosDeleting(ids);
    };
    return {
      widgets,
      todosByDate,
      setTodosByDate,
      inboxPostIts: widgets.filter((widget): widget is PostItWidget => isPostItWidget(widget) && widget.date === INBOX_DATE_KEY),
      addPostIt: (options = {}) =>
        addMemoOn(options.date ?? new Date().toISOString().slice(0, 10), options.content ?? "", options.parent_id ?? null),
      addTodo: (text = "New task", options = {}) => addTodoWith(text, (map, todo) => addTodoToDate(map, options.date ?? new Date(), todo)),
      addInboxTodo: (text) => addTodoWith(text, addTodoToInbox),
      addPostItToInbox: () => addMemoOn(INBOX_DATE_KEY),
      scheduleInboxTodos: (ids, key) => setTodosByDate((map) => scheduleTodosFromInbox(map, ids, key)),
      scheduleInboxPostIts: moveMemos,
      movePostItsToDate: moveMemos,
      movePostItsPlusOneBySourceGroups: (groups) => {
        let next = latest.current;
        for (const [source, ids] of groups) {
          if (ids.length > 0) next = movePostItsToDate(next, ids, addDaysToDateKey(source, 1));
        }
        if (next !== latest.current) save(next);
      },
      reorderPostItsForDate: (date, ids) => {
        const next = reorderPostItsForDate(latest.current, date, ids);
        if (next !== latest.current) save(next);
      },
      updatePostItContent: (id, text) => {
        if (isMemoDeleting(id)) return;
        const patch = buildPostItContentPatch(id, text, new Date().toISOString());
        save(
          latest.current.map((widget) => (widget.id === id && isPostItWidget(widget) ? { ...widget, content: text, updated_at: patch.updated_at! } : widget)),
          { patches: [patch] },
        );
      },
      updatePostItColor: (id, color) => {
        const patch = buildPostItColorPatch(id, color, new Date().toISOString());
        suppressWidgetReloadBriefly();
        save(
          latest.current.map((widget) => (widget.id === id && isPostItWidget(widget) ? { ...widget, color, updated_at: patch.updated_at! } : widget)),
          { patches: [patch] },
        );
        trackNoteColorChange(color);
      },
      togglePostItPinned: (id) => {
        const toggled = togglePostItPinInWidgets(latest.current, id, new Date().toISOString());
        if (!toggled) return;
        suppressWidgetReloadBriefly();
        save(toggled.next, { patches: [toggled.patch] });
        trackPinToggle("note", toggled.patch.pinned ? "pin" : "unpin", "integrated_board");
      },
      deletePostIts,
      deletePostIt: (id) => deletePostIts([id]),
    };
  }, [widgets, todosByDate, setTodosByDate, commit]);

  return <WidgetSyncContext.Provider value={value}>{children}</WidgetSyncContext.Provider>;
}

export function useWidgetSync(): WidgetSyncValue {
  const value = useContext(WidgetSyncContext);
  if (!value) throw new Error("useWidgetSync must be used within WidgetSyncProvider");
  return value;
}
