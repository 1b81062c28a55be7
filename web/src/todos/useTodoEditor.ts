"use client";

import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { usePendingEdit } from "@/data/pendingEdits";
import { isPinnedDailyLog, type Todo } from "@/todos/todoRecords";
import { keepPanelStill } from "@/controls/keepPanelStill";
import { insertTodoDropText } from "@/controls/contentDrop/externalDrop";

/** Leaving the editor closes it after this, unless the focus comes back; what was typed is saved at once. */
export const EDIT_BLUR_SAVE_MS = 320;
/** Typing in the editor saves once it pauses this long. */
export const EDIT_TYPING_SAVE_MS = 300;

export type TodoEditing = { id: string; draft: string; caret: number | null };

type EditorSource = { todos: readonly Todo[]; onUpdate: (id: string, text: string) => void };

type TimerRef = RefObject<ReturnType<typeof setTimeout> | null>;

// Reads the ref when called, so a clean-up stops the timer running then, not the one at mount.
const stopTimer = (timer: TimerRef) => {
  if (timer.current) clearTimeout(timer.current);
};

const editorOf = (id: string) => document.querySelector<HTMLTextAreaElement>(`[data-todo-row="${CSS.escape(id)}"] textarea`);

/**
 * The open editor's state and its one save: the draft goes to `onUpdate` by the todo's id, whatever
 * day the list shows by now. It is registered as a pending edit and saved when the list goes away.
 */
function useTodoDraftSaving(latest: RefObject<EditorSource>) {
  const [editing, setEditing] = useState<TodoEditing | null>(null);
  // The editor's state as last set, for handlers that run between renders.
  const editingRef = useRef<TodoEditing | null>(null);
  const showEditing = useCallback((next: TodoEditing | null) => {
    editingRef.current = next;
    setEditing(next);
  }, []);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const typingTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The text this editor last stored for the todo it edits, and the todo's text before the edit.
  const savedText = useRef("");
  const startText = useRef("");

  // The editor stays open; an empty draft keeps the old text.
  const saveDraft = useCallback(() => {
    if (typingTimer.current) clearTimeout(typingTimer.current);
    typingTimer.current = null;
    const current = editingRef.current;
    if (!current) return;
    const text = current.draft.trim();
    if (!text || text === savedText.current) return;
    savedText.current = text;
    latest.current.onUpdate(current.id, text);
  }, [latest]);

  // Escape: nothing typed is stored, and a pause's save of this edit is taken back.
  const discardDraft = useCallback(() => {
    stopTimer(typingTimer);
    typingTimer.current = null;
    const current = editingRef.current;
    if (!current) return;
    if (savedText.current !== startText.current) latest.current.onUpdate(current.id, startText.current);
    savedText.current = startText.current;
  }, [latest]);

  // A list going away mid-edit (another view, the page leaving) stores what was typed.
  usePendingEdit(saveDraft);
  useEffect(() => () => stopTimer(blurTimer), []);

  return { editing, editingRef, showEditing, blurTimer, typingTimer, savedText, startText, saveDraft, discardDraft };
}

/**
 * The editor takes the focus with the caret where the click was, without scrolling the panel; a
 * drop into the open editor puts the caret after what it inserted.
 */
function useEditorFocus(editing: TodoEditing | null, pendingCaret: RefObject<number | null>) {
  const editingId = editing?.id ?? null;
  const editingCaret = useRef<number | null>(null);
  editingCaret.current = editing?.caret ?? null;
  useEffect(() => {
    if (!editingId) return;
    const editor = editorOf(editingId);
    if (!editor) return;
    keepPanelStill(editor);
    editor.focus({ preventScroll: true });
    const caret = Math.min(editingCaret.current ?? editor.value.length, editor.value.length);
    editor.setSelectionRange(caret, caret);
  }, [editingId]);
  useEffect(() => {
    const caret = pendingCaret.current;
    if (caret === null || !editing) return;
    pendingCaret.current = null;
    const editor = editorOf(editing.id);
    if (!editor) return;
    editor.focus({ preventScroll: true });
    editor.setSelectionRange(caret, caret);
  }, [editing, pendingCaret]);
}

/**
 * Editing a row's text in place. Every way out of the editor (Enter, blur, another day, the list
 * going away) stores what was typed; typing saves after a pause. Escape cancels: the row keeps
 * the text it had when the editor opened.
 */
export function useTodoEditor(latest: RefObject<EditorSource>, dateKey: string, viewKey: string) {
  const { editing, editingRef, showEditing, blurTimer, typingTimer, savedText, startText, saveDraft, discardDraft } = useTodoDraftSaving(latest);
  // A caret that a drop into the open editor asks for.
  const pendingCaret = useRef<number | null>(null);

  const startEdit = useCallback((id: string, caret: number | null, row: HTMLElement | null) => {
    const todo = latest.current.todos.find((item) => item.id === id);
    if (!todo || isPinnedDailyLog(todo)) return;
    keepPanelStill(row);
    saveDraft();
    savedText.current = todo.text;
    startText.current = todo.text;
    showEditing({ id, draft: todo.text, caret: caret ?? todo.text.length });
  }, [latest, savedText, startText, showEditing, saveDraft]);

  const endEdit = useCallback(() => {
    if (blurTimer.current) clearTimeout(blurTimer.current);
    blurTimer.current = null;
    if (!editingRef.current) return;
    saveDraft();
    showEditing(null);
  }, [blurTimer, editingRef, showEditing, saveDraft]);

  const cancelEdit = useCallback(() => {
    if (blurTimer.current) clearTimeout(blurTimer.current);
    blurTimer.current = null;
    discardDraft();
    showEditing(null);
  }, [blurTimer, showEditing, discardDraft]);

  // Another day shown ends the edit; the todo is saved under its own key.
  useEffect(() => () => endEdit(), [dateKey, viewKey, endEdit]);

  const onEditKey = useCallback(
    (event: KeyboardEvent<HTMLTextAreaElement>) => {
      if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
        event.preventDefault();
        endEdit();
      } else if (event.key === "Escape") {
        // One Escape closes one thing: not the pinned panel too. One that ends a composition of
        // the input method keeps the edit open.
        event.stopPropagation();
        if (event.nativeEvent.isComposing) return;
        event.preventDefault();
        cancelEdit();
      }
    },
    [endEdit, cancelEdit],
  );
  const onEditBlur = useCallback(() => {
    saveDraft();
    if (blurTimer.current) clearTimeout(blurTimer.current);
    blurTimer.current = setTimeout(endEdit, EDIT_BLUR_SAVE_MS);
  }, [blurTimer, endEdit, saveDraft]);
  const onEditFocus = useCallback(() => {
    if (blurTimer.current) clearTimeout(blurTimer.current);
    blurTimer.current = null;
  }, [blurTimer]);
  const onDraftChange = useCallback(
    (draft: string) => {
      const current = editingRef.current;
      if (!current) return;
      showEditing({ ...current, draft });
      if (typingTimer.current) clearTimeout(typingTimer.current);
      typingTimer.current = setTimeout(saveDraft, EDIT_TYPING_SAVE_MS);
    },
    [editingRef, typingTimer, showEditing, saveDraft],
  );

  useEditorFocus(editing, pendingCaret);

  // Text dropped on a row goes into the open editor at its caret, or is added to the todo at once.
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
      // The drop is stored on its own; an Escape in the editor it opens keeps it.
      savedText.current = next;
      startText.current = next;
      showEditing({ id, draft: next, caret: next.length });
    },
    [latest, editingRef, savedText, startText, showEditing, saveDraft],
  );

  return { editing, startEdit, onEditKey, onEditBlur, onEditFocus, onDraftChange, onDropText };
}
