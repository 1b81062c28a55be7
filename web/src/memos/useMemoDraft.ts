"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { isMemoDeleting } from "@/memos/memoDeletes";
import { usePendingEdit } from "@/data/pendingEdits";
import type { PostItWidget } from "@/data/widgetTypes";

/** Typing saves once it pauses this long. */
export const MEMO_SAVE_DEBOUNCE_MS = 150;

/**
 * A memo card's draft and its saving. An edit that arrives from the other window with a newer time
 * wins over what is typed here but not yet saved. The card keeps its own record of the memo in
 * refs, so timers and unmounts see the latest.
 */
export function useMemoDraft(memo: PostItWidget, onUpdate: (id: string, content: string) => void) {
  const [draft, setDraftState] = useState(memo.content);
  const textRef = useRef<HTMLTextAreaElement>(null);
  const draftRef = useRef(memo.content);
  const lastSaved = useRef(memo.content);
  const acceptedAt = useRef(memo.updated_at);
  const delivered = useRef(memo);
  const saveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onUpdateRef = useRef(onUpdate);
  onUpdateRef.current = onUpdate;
  delivered.current = memo;

  const setDraft = useCallback((text: string) => {
    draftRef.current = text;
    setDraftState(text);
  }, []);

  const cancelSave = () => {
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = null;
  };

  const save = useCallback(() => {
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = null;
    const current = delivered.current;
    if (isMemoDeleting(current.id)) return;
    if (current.updated_at > acceptedAt.current) {
      acceptedAt.current = current.updated_at;
      // The other window edited the text meanwhile: its text wins. Our own save coming back, stamped
      // by the store a moment after the card, is no reason to drop what was typed since.
      if (current.content !== lastSaved.current) {
        lastSaved.current = current.content;
        setDraft(current.content);
        return;
      }
    }
    if (draftRef.current === lastSaved.current) return;
    lastSaved.current = draftRef.current;
    acceptedAt.current = new Date().toISOString();
    onUpdateRef.current(current.id, draftRef.current);
  }, [setDraft]);

  // A different memo starts over.
  const shownId = useRef(memo.id);
  useEffect(() => {
    if (shownId.current === memo.id) return;
    shownId.current = memo.id;
    cancelSave();
    lastSaved.current = memo.content;
    acceptedAt.current = memo.updated_at;
    setDraft(memo.content);
  }, [memo.id, memo.content, memo.updated_at, setDraft]);

  // What the parent delivers: a newer edit of the text replaces the draft, keeping the caret where it was.
  useEffect(() => {
    if (memo.updated_at > acceptedAt.current) {
      acceptedAt.current = memo.updated_at;
      if (memo.content === draftRef.current || memo.content === lastSaved.current) return;
      cancelSave();
      lastSaved.current = memo.content;
      const editor = textRef.current;
      const focused = editor !== null && document.activeElement === editor;
      const start = editor?.selectionStart ?? 0;
      const end = editor?.selectionEnd ?? 0;
      setDraft(memo.content);
      if (editor && focused) {
        requestAnimationFrame(() => {
          const length = editor.value.length;
          editor.setSelectionRange(Math.min(start, length), Math.min(end, length));
        });
      }
      return;
    }
    if (document.activeElement !== textRef.current && memo.content !== draftRef.current && !saveTimer.current) {
      lastSaved.current = memo.content;
      setDraft(memo.content);
    }
  }, [memo.content, memo.updated_at, setDraft]);

  // Leaving the page or the list saves what was typed, and so does every way out that leaves no
  // time for the typing timer (the panel closing, a quit, the window hidden).
  usePendingEdit(save);

  const onChange = (text: string) => {
    setDraft(text);
    cancelSave();
    saveTimer.current = setTimeout(save, MEMO_SAVE_DEBOUNCE_MS);
  };

  return { draft, draftRef, textRef, setDraft, save, onChange };
}
