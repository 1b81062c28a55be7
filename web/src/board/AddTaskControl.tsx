"use client";

import { Plus } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { usePendingEdit } from "@/data/pendingEdits";

/**
 * "Add task" that turns into an input: Enter adds the trimmed text and keeps the input open for
 * the next one; Escape clears and closes it without adding. Every other way out (blur, the view
 * going away, the window hidden or quit) adds what was typed once and closes it; an empty input
 * just closes.
 */
export function AddTaskControl({ onAdd }: { onAdd: (text: string) => void }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [text, setTextState] = useState("");
  // The typed text and the newest callback, for the ways out that run between renders.
  const textRef = useRef("");
  const onAddRef = useRef(onAdd);
  onAddRef.current = onAdd;
  const setText = (value: string) => {
    textRef.current = value;
    setTextState(value);
  };
  const commit = useCallback(() => {
    const trimmed = textRef.current.trim();
    textRef.current = "";
    setTextState("");
    if (trimmed) onAddRef.current(trimmed);
  }, []);
  usePendingEdit(commit);

  if (!editing) {
    return (
      <button
        type="button"
        data-board-add-task
        onClick={() => setEditing(true)}
        className="flex items-center gap-1 rounded-md px-2 py-1 text-[12px] font-medium text-zinc-500 transition-colors hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
      >
        <Plus size={13} />
        {t.widgetGhostTaskCta}
      </button>
    );
  }
  return (
    <input
      autoFocus
      data-board-add-task-input
      value={text}
      placeholder={t.addTaskPlaceholder}
      aria-label={t.addTaskPlaceholder}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.nativeEvent.isComposing) return;
        if (event.key === "Enter") {
          commit();
        } else if (event.key === "Escape") {
          // Taken here: the input leaves at once, and the selection's Escape must not see a
          // key with no field left to hold it.
          event.preventDefault();
          event.stopPropagation();
          setText("");
          setEditing(false);
        }
      }}
      onBlur={() => {
        commit();
        setEditing(false);
      }}
      className="h-8 w-64 rounded-md border border-zinc-300 bg-white px-2.5 text-[13px] outline-none focus:border-blue-500 dark:border-zinc-600 dark:bg-zinc-800"
    />
  );
}
