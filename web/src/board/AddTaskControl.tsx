"use client";

import { Plus } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useAddTaskDraft } from "@/todos/addTaskDraft";

type AddTaskControlProps = {
  /** Names the input's kept draft, one per input. */
  slot: string;
  /** A draft this input takes over whenever it holds none (`useAddTaskDraft`). */
  takesFrom?: string;
  onAdd: (text: string) => void;
};

/**
 * "Add task" that turns into an input: Enter adds the trimmed text and keeps the input open for
 * the next one; Escape clears and closes it without adding. Every other way out (a blur, another
 * window taking the focus, the view going away) keeps the typed text in the input and adds
 * nothing; an empty input closes on blur.
 */
export function AddTaskControl({ slot, takesFrom, onAdd }: AddTaskControlProps) {
  const { t } = useTranslation();
  const draft = useAddTaskDraft(slot, takesFrom);
  // "clicked" focuses the input; a draft kept from before shows it open without taking the focus.
  const [open, setOpen] = useState<false | "clicked" | "kept">(false);
  useEffect(() => {
    if (draft.restores > 0) setOpen((current) => current || "kept");
  }, [draft.restores]);

  if (!open) {
    return (
      <button
        type="button"
        data-board-add-task
        onClick={() => setOpen("clicked")}
        className="flex items-center gap-1 rounded-md px-2 py-1 text-[12px] font-medium text-zinc-500 transition-colors hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
      >
        <Plus size={13} />
        {t.widgetGhostTaskCta}
      </button>
    );
  }
  return (
    <input
      autoFocus={open === "clicked"}
      data-board-add-task-input
      value={draft.text}
      placeholder={t.addTaskPlaceholder}
      aria-label={t.addTaskPlaceholder}
      onChange={(event) => draft.setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.nativeEvent.isComposing) return;
        if (event.key === "Enter") {
          draft.submit(onAdd);
        } else if (event.key === "Escape") {
          // Taken here: the input leaves at once, and the selection's Escape must not see a
          // key with no field left to hold it.
          event.preventDefault();
          event.stopPropagation();
          draft.clear();
          setOpen(false);
        }
      }}
      onBlur={(event) => {
        if (event.currentTarget.value.trim()) return;
        draft.clear();
        setOpen(false);
      }}
      className="h-8 w-64 rounded-md border border-zinc-300 bg-white px-2.5 text-[13px] outline-none focus:border-blue-500 dark:border-zinc-600 dark:bg-zinc-800"
    />
  );
}
