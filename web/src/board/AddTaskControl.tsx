"use client";

import { Plus } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useAddTaskDraft } from "@/todos/addTaskDraft";

type AddTaskControlProps = {
  /** Names the draft the input shows: one per input, or per day for an input that shows a day. */
  slot: string;
  /** A draft this input takes over whenever its own slot holds none (`useAddTaskDraft`). */
  takesFrom?: string;
  onAdd: (text: string) => void;
};

/**
 * "Add task" that turns into an input: Enter adds the trimmed text and keeps the input open for
 * the next one; Escape clears and closes it without adding. Every other way out (a blur, another
 * window taking the focus, the view going away) keeps the typed text in the input and adds
 * nothing; an empty input closes on blur. The input is open while its slot holds a draft (shown
 * without taking the focus) and while it is opened and focused for that slot.
 */
export function AddTaskControl({ slot, takesFrom, onAdd }: AddTaskControlProps) {
  const { t } = useTranslation();
  const draft = useAddTaskDraft(slot, takesFrom);
  // The slot the input was opened for and holds the focus for. Another slot (another day) shows
  // the input only when it holds a draft of its own, and a draft alone shows it unfocused.
  const [openedFor, setOpenedFor] = useState<string | null>(null);

  if (openedFor !== slot && draft.text === "") {
    return (
      <button
        type="button"
        data-board-add-task
        onClick={() => setOpenedFor(slot)}
        className="flex items-center gap-1 rounded-md px-2 py-1 text-[12px] font-medium text-zinc-500 transition-colors hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
      >
        <Plus size={13} />
        {t.widgetGhostTaskCta}
      </button>
    );
  }
  return (
    <input
      autoFocus={openedFor === slot}
      data-board-add-task-input
      value={draft.text}
      placeholder={t.addTaskPlaceholder}
      aria-label={t.addTaskPlaceholder}
      onFocus={() => setOpenedFor(slot)}
      onChange={(event) => draft.setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.nativeEvent.isComposing) return;
        if (event.key === "Enter") {
          draft.submit(onAdd);
          setOpenedFor(slot);
        } else if (event.key === "Escape") {
          // Taken here: the input leaves at once, and the selection's Escape must not see a
          // key with no field left to hold it.
          event.preventDefault();
          event.stopPropagation();
          draft.clear();
          setOpenedFor(null);
        }
      }}
      onBlur={(event) => {
        setOpenedFor(null);
        if (!event.currentTarget.value.trim()) draft.clear();
      }}
      className="h-8 w-64 rounded-md border border-zinc-300 bg-white px-2.5 text-[13px] outline-none focus:border-blue-500 dark:border-zinc-600 dark:bg-zinc-800"
    />
  );
}
