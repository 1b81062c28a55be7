"use client";

import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, arrayMove, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { ChevronDown } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import {
  PINNED_SETTLED_FADES_STORAGE_KEY,
  addPinnedSettledFade,
  getPinnedSettledFadeIds,
  removePinnedSettledFade,
} from "@/data/pinnedSettledFades";
import { registerPendingEdit } from "@/data/pendingEdits";
import { useMultiSelect, useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";
import { fixedDayMoves, type BulkHandlers } from "@/controls/selection/bulkHandlers";
import { restrictToVerticalAxis } from "@/controls/sortable/sortableDrag";
import { sortableDragLockHeightFor } from "@/controls/sortable/useSortableDragLock";
import { useSortableListDrag } from "@/controls/sortable/useSortableListDrag";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import { isPinnedDailyLog, isRecurringPinnedTemplate, type Todo } from "@/data/todoRecords";
import { keepPanelStill } from "@/panel/keepPanelStill";
import { insertTodoDropText } from "@/controls/contentDrop/externalDrop";
import { loadCompletedExpanded, saveCompletedExpanded } from "./completedGroupState";
import { formatTodoDayDate } from "./todoDayLabels";
import { TodoRow, type RowExit } from "./TodoRow";

/** A tick shows this long before the todo really changes, so a second click can take it back. */
export const TICK_ANIMATION_MS = 200;
/** Leaving the editor closes it after this, unless the focus comes back; what was typed is saved at once. */
export const EDIT_BLUR_SAVE_MS = 320;
/** Typing in the editor saves once it pauses this long. */
export const EDIT_TYPING_SAVE_MS = 300;

export type TodoListProps = {
  /** The list's own key: a calendar key or the inbox. */
  dateKey: string;
  /** The view's todos, pinned ones of other days included. */
  todos: readonly Todo[];
  viewDateKey?: string;
  doneTemplateIds?: ReadonlySet<string>;
  hideCompleted?: boolean;
  showScheduledDate?: boolean;
  /** Rows a parent fades out from outside. */
  movingIds?: ReadonlySet<string>;
  deletingIds?: ReadonlySet<string>;
  onToggle: (id: string) => void;
  onPostpone: (id: string) => void;
  onDelete: (id: string) => void;
  onUpdate: (id: string, text: string) => void;
  onReorderActive: (ids: string[]) => void;
  onBulkMoveTodosToDate?: (ids: string[], targetKey: string, sourceKey: string) => void;
  onTogglePin?: (id: string) => void;
  /** The window whose scroll box a drag resets: the panel (default) or the integrated board. */
  dragWindow?: "panel" | "board";
  /** Off where a whole view registers one set of todo handlers for all of its lists. */
  registersBulkHandlers?: boolean;
};

type Editing = { id: string; draft: string; caret: number | null };

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function withIds(set: ReadonlySet<string>, ids: readonly string[], add: boolean): ReadonlySet<string> {
  const next = new Set(set);
  for (const id of ids) {
    if (add) next.add(id);
    else next.delete(id);
  }
  return next;
}

function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

/** The todos of one date view: open rows (sortable), then the collapsible completed group. */
export default function TodoList(props: TodoListProps) {
  const { t, locale } = useTranslation();
  const { dateKey, todos } = props;
  const viewKey = props.viewDateKey ?? dateKey;
  const selection = useMultiSelect();

  const doneTemplateIds = useMemo(() => {
    if (props.doneTemplateIds) return props.doneTemplateIds;
    const done = new Set<string>();
    for (const todo of todos) if (todo.completed && todo.pinnedTemplateId) done.add(todo.pinnedTemplateId);
    return done;
  }, [props.doneTemplateIds, todos]);

  const [editing, setEditing] = useState<Editing | null>(null);
  // The editor's state as last set, for handlers that run between renders.
  const editingRef = useRef<Editing | null>(null);
  const showEditing = useCallback((next: Editing | null) => {
    editingRef.current = next;
    setEditing(next);
  }, []);
  // A caret that a drop into the open editor asks for.
  const pendingCaret = useRef<number | null>(null);
  const [ticking, setTicking] = useState<ReadonlySet<string>>(new Set());
  const [exiting, setExiting] = useState<Record<string, RowExit>>({});
  const [completedOpen, setCompletedOpen] = useState(false);
  const [settled, setSettled] = useState<ReadonlySet<string>>(new Set());
  // The same set again draws nothing.
  const showSettled = useCallback((next: ReadonlySet<string>) => setSettled((current) => (sameIds(current, next) ? current : next)), []);
  useEffect(() => setCompletedOpen(loadCompletedExpanded()), []);

  // The latest props, for timers and handler objects that outlive a render, and for the rows'
  // handlers, which stay the same while the todos change so unchanged rows are not drawn again.
  const latest = useRef(props);
  latest.current = props;
  const latestDoneTemplateIds = useRef(doneTemplateIds);
  latestDoneTemplateIds.current = doneTemplateIds;
  const tickTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const typingTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The text this editor last stored for the todo it edits.
  const savedText = useRef("");

  // Stores the draft by the todo's id, whatever day the list shows by now; the editor stays open.
  // An empty draft keeps the old text.
  const saveDraft = useCallback(() => {
    if (typingTimer.current) clearTimeout(typingTimer.current);
    typingTimer.current = null;
    const current = editingRef.current;
    if (!current) return;
    const text = current.draft.trim();
    if (!text || text === savedText.current) return;
    savedText.current = text;
    latest.current.onUpdate(current.id, text);
  }, []);

  useEffect(() => {
    const timers = tickTimers.current;
    const unregister = registerPendingEdit(saveDraft);
    return () => {
      unregister();
      for (const timer of timers.values()) clearTimeout(timer);
      if (blurTimer.current) clearTimeout(blurTimer.current);
      // A list going away mid-edit (another view, the page leaving) stores what was typed.
      saveDraft();
    };
  }, [saveDraft]);

  const open = useMemo(() => todos.filter((todo) => !todo.completed), [todos]);
  const completed = useMemo(() => todos.filter((todo) => todo.completed), [todos]);
  const openIds = useMemo(() => open.map((todo) => todo.id), [open]);

  // Every template done on the view day shows settled once its mark exists; the mark is made here.
  useEffect(() => {
    for (const todo of todos) {
      if (isRecurringPinnedTemplate(todo) && doneTemplateIds.has(todo.id)) addPinnedSettledFade(viewKey, todo.id);
    }
    showSettled(getPinnedSettledFadeIds(viewKey));
  }, [todos, doneTemplateIds, viewKey, showSettled]);
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === PINNED_SETTLED_FADES_STORAGE_KEY || event.key === null) showSettled(getPinnedSettledFadeIds(viewKey));
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [viewKey, showSettled]);

  const onCheck = useCallback(
    (id: string) => {
      const todo = latest.current.todos.find((item) => item.id === id);
      if (!todo) return;
      if (todo.completed) {
        if (isPinnedDailyLog(todo) && todo.pinnedTemplateId) removePinnedSettledFade(viewKey, todo.pinnedTemplateId);
        latest.current.onToggle(id);
        return;
      }
      const timers = tickTimers.current;
      const running = timers.get(id);
      if (running) clearTimeout(running);
      setTicking((set) => withIds(set, [id], true));
      const doneTemplateIds = latestDoneTemplateIds.current;
      timers.set(
        id,
        setTimeout(() => {
          timers.delete(id);
          if (isRecurringPinnedTemplate(todo) && doneTemplateIds.has(id)) {
            addPinnedSettledFade(viewKey, id);
          } else {
            latest.current.onToggle(id);
            if (isRecurringPinnedTemplate(todo)) addPinnedSettledFade(viewKey, id);
          }
          showSettled(getPinnedSettledFadeIds(viewKey));
          setTicking((set) => withIds(set, [id], false));
        }, TICK_ANIMATION_MS),
      );
    },
    [viewKey, showSettled],
  );

  const startEdit = useCallback((id: string, caret: number | null, row: HTMLElement | null) => {
    const todo = latest.current.todos.find((item) => item.id === id);
    if (!todo || isPinnedDailyLog(todo)) return;
    keepPanelStill(row);
    saveDraft();
    savedText.current = todo.text;
    showEditing({ id, draft: todo.text, caret: caret ?? todo.text.length });
  }, [showEditing, saveDraft]);

  // Every way out of the editor (Enter, Escape, blur, another day) stores what was typed.
  const endEdit = useCallback(() => {
    if (blurTimer.current) clearTimeout(blurTimer.current);
    blurTimer.current = null;
    if (!editingRef.current) return;
    saveDraft();
    showEditing(null);
  }, [showEditing, saveDraft]);

  // Another day shown ends the edit; the todo is saved under its own key.
  useEffect(() => () => endEdit(), [dateKey, viewKey, endEdit]);

  const onEditKey = useCallback(
    (event: KeyboardEvent<HTMLTextAreaElement>) => {
      if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
        event.preventDefault();
        endEdit();
      } else if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        endEdit();
      }
    },
    [endEdit],
  );
  const onEditBlur = useCallback(() => {
    saveDraft();
    if (blurTimer.current) clearTimeout(blurTimer.current);
    blurTimer.current = setTimeout(endEdit, EDIT_BLUR_SAVE_MS);
  }, [endEdit, saveDraft]);
  const onEditFocus = useCallback(() => {
    if (blurTimer.current) clearTimeout(blurTimer.current);
    blurTimer.current = null;
  }, []);
  const onDraftChange = useCallback(
    (draft: string) => {
      const current = editingRef.current;
      if (!current) return;
      showEditing({ ...current, draft });
      if (typingTimer.current) clearTimeout(typingTimer.current);
      typingTimer.current = setTimeout(saveDraft, EDIT_TYPING_SAVE_MS);
    },
    [showEditing, saveDraft],
  );

  // The editor takes the focus with the caret where the click was, without scrolling the panel.
  const editingId = editing?.id ?? null;
  const editingCaret = useRef<number | null>(null);
  editingCaret.current = editing?.caret ?? null;
  useEffect(() => {
    if (!editingId) return;
    const editor = document.querySelector<HTMLTextAreaElement>(`[data-todo-row="${CSS.escape(editingId)}"] textarea`);
    if (!editor) return;
    keepPanelStill(editor);
    editor.focus({ preventScroll: true });
    const caret = Math.min(editingCaret.current ?? editor.value.length, editor.value.length);
    editor.setSelectionRange(caret, caret);
  }, [editingId]);

  const onDropText = useCallback(
    (id: string, text: string, editor: HTMLTextAreaElement | null) => {
      keepPanelStill(editor);
      const current = editingRef.current;
      if (current && current.id === id && editor) {
        const caret = document.activeElement === editor ? editor.selectionStart : null;
        const draft = insertTodoDropText(current.draft, text, caret, caret !== null);
        pendingCaret.current = caret !== null ? draft.length - (current.draft.length - caret) : draft.length;
        showEditing({ ...current, draft });
        return;
      }
      const todo = latest.current.todos.find((item) => item.id === id);
      if (!todo) return;
      saveDraft();
      const next = insertTodoDropText(todo.text, text, null, false);
      if (next !== todo.text) latest.current.onUpdate(id, next);
      savedText.current = next;
      showEditing({ id, draft: next, caret: next.length });
    },
    [showEditing, saveDraft],
  );
  useEffect(() => {
    const caret = pendingCaret.current;
    if (caret === null || !editing) return;
    pendingCaret.current = null;
    const editor = document.querySelector<HTMLTextAreaElement>(`[data-todo-row="${CSS.escape(editing.id)}"] textarea`);
    if (!editor) return;
    editor.focus({ preventScroll: true });
    editor.setSelectionRange(caret, caret);
  }, [editing]);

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

  const onToggleSelect = selection.toggleTodo;

  const onDragEnd = useCallback((event: DragEndEvent) => {
    const { active, over } = event;
    if (!over || active.id === over.id) return;
    const ids = latest.current.todos.filter((todo) => !todo.completed).map((todo) => todo.id);
    const from = ids.indexOf(String(active.id));
    const to = ids.indexOf(String(over.id));
    if (from < 0 || to < 0) return;
    latest.current.onReorderActive(arrayMove(ids, from, to));
  }, []);
  const { dragLock, dndContextProps } = useSortableListDrag({ window: props.dragWindow ?? "panel", modifier: restrictToVerticalAxis, onDragEnd });

  // The bulk bar's operations over the selected todos this list shows.
  const selectedRef = useRef(selection.selectedTodoIds);
  selectedRef.current = selection.selectedTodoIds;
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
  }, [setExit]);
  useRegisterBulkHandlers("todo", props.registersBulkHandlers === false ? null : handlers);

  const scheduledLabel = props.showScheduledDate ? `${t.todoScheduledDateLabel}: ${formatTodoDayDate(dateKey, locale)}` : undefined;

  const row = (todo: Todo, sortable: boolean) => {
    const outside = props.deletingIds?.has(todo.id) ? "deleting" : props.movingIds?.has(todo.id) ? "moving" : "none";
    return (
      <TodoRow
        key={todo.id}
        todo={todo}
        sortable={sortable}
        selected={selection.selectedTodoIds.has(todo.id)}
        settled={isRecurringPinnedTemplate(todo) && doneTemplateIds.has(todo.id) && settled.has(todo.id)}
        ticking={ticking.has(todo.id)}
        exit={exiting[todo.id] ?? outside}
        editing={editing?.id === todo.id}
        draft={editing?.id === todo.id ? editing.draft : ""}
        lockHeight={sortableDragLockHeightFor(dragLock, todo.id)}
        scheduledLabel={scheduledLabel}
        onCheck={onCheck}
        onToggleSelect={onToggleSelect}
        onTogglePin={props.onTogglePin}
        onStartEdit={startEdit}
        onDraftChange={onDraftChange}
        onEditKey={onEditKey}
        onEditBlur={onEditBlur}
        onEditFocus={onEditFocus}
        onDropText={onDropText}
      />
    );
  };

  const toggleCompleted = () => {
    const next = !completedOpen;
    setCompletedOpen(next);
    saveCompletedExpanded(next);
  };

  return (
    <div data-todo-list={dateKey} className="flex flex-col">
      <DndContext {...dndContextProps}>
        <SortableContext items={openIds} strategy={verticalListSortingStrategy}>
          <ul className="flex flex-col gap-0.5">{open.map((todo) => row(todo, true))}</ul>
        </SortableContext>
      </DndContext>
      {!props.hideCompleted && completed.length > 0 ? (
        <CompletedGroup count={completed.length} open={completedOpen} toggle={toggleCompleted} label={t.completedCount(completed.length)}>
          <ul className="flex flex-col gap-0.5">{completed.map((todo) => row(todo, false))}</ul>
        </CompletedGroup>
      ) : null}
    </div>
  );
}

export function CompletedGroup(props: { count: number; open: boolean; toggle?: () => void; label: string; children: React.ReactNode }) {
  return (
    <div className="mt-2">
      <div className="flex items-center gap-2">
        <div className="h-px flex-1 bg-zinc-200 dark:bg-zinc-700" />
        <button
          type="button"
          aria-expanded={props.open}
          onClick={props.toggle}
          className="flex items-center gap-1 rounded-md px-1.5 py-0.5 text-[12px] text-zinc-500 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-800"
        >
          {props.label}
          <ChevronDown size={13} className="transition-transform duration-200" style={{ transform: props.open ? "none" : "rotate(-90deg)" }} />
        </button>
      </div>
      <div className="overflow-hidden transition-[max-height] duration-200" style={{ maxHeight: props.open ? 2000 : 0 }}>
        {props.children}
      </div>
    </div>
  );
}
