"use client";

import { ArrowRight, Check, Pin, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { canPinTodo, type Todo } from "@/data/todoRecords";

export type BoardTodoActions = {
  onToggle: (todo: Todo) => void;
  onDelete: (todo: Todo) => void;
  onEdit: (todo: Todo, text: string) => void;
  onTogglePin?: (todo: Todo) => void;
  /** Absent where postponing does nothing (the inbox). */
  onPostpone?: (todo: Todo) => void;
  /** A hover text for a todo, such as the day it is scheduled on. */
  tooltipOf?: (todo: Todo) => string | undefined;
};

const ICON_BUTTON =
  "flex h-6 w-6 items-center justify-center rounded text-zinc-400 hover:bg-zinc-200/70 hover:text-zinc-700 dark:hover:bg-zinc-700 dark:hover:text-zinc-200";

function TodoRow({ todo, actions }: { todo: Todo; actions: BoardTodoActions }) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<string | null>(null);
  // The row's buttons are drawn only while it is pointed at or focused: a long list stays light.
  const [active, setActive] = useState(false);
  const finishEdit = () => {
    if (draft !== null && draft.trim() && draft.trim() !== todo.text) actions.onEdit(todo, draft.trim());
    setDraft(null);
  };
  return (
    <li
      data-board-todo={todo.id}
      title={actions.tooltipOf?.(todo)}
      onMouseEnter={() => setActive(true)}
      onMouseLeave={() => setActive(false)}
      onFocus={() => setActive(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setActive(false);
      }}
      className="flex min-h-9 items-center gap-2.5 rounded-md px-2 transition-colors hover:bg-zinc-50 dark:hover:bg-zinc-800/60"
    >
      <button
        type="button"
        role="checkbox"
        aria-checked={todo.completed}
        aria-label={todo.text}
        onClick={() => actions.onToggle(todo)}
        className={`flex h-[18px] w-[18px] shrink-0 items-center justify-center rounded-[5px] border transition-colors ${
          todo.completed ? "border-blue-600 bg-blue-600 text-white" : "border-zinc-300 hover:border-blue-500 dark:border-zinc-600"
        }`}
      >
        {todo.completed ? <Check size={12} strokeWidth={3} /> : null}
      </button>
      {draft === null ? (
        <span
          onDoubleClick={() => setDraft(todo.text)}
          className={`min-w-0 flex-1 truncate text-[14px] ${todo.completed ? "text-zinc-400 line-through" : "text-zinc-800 dark:text-zinc-100"}`}
        >
          {todo.text}
        </span>
      ) : (
        <input
          autoFocus
          value={draft}
          onChange={(event) => setDraft(event.target.value)}
          onBlur={finishEdit}
          onKeyDown={(event) => {
            if (event.nativeEvent.isComposing) return;
            if (event.key === "Enter") finishEdit();
            if (event.key === "Escape") setDraft(null);
          }}
          className="min-w-0 flex-1 rounded border border-blue-400 bg-transparent px-1 text-[14px] outline-none"
        />
      )}
      {todo.pinned && canPinTodo(todo) ? <Pin size={13} className="shrink-0 text-blue-500" aria-hidden /> : null}
      {active ? (
      <div className="flex shrink-0 items-center gap-0.5">
        {actions.onTogglePin && canPinTodo(todo) ? (
          <button type="button" aria-label={todo.pinned ? t.unpinAction : t.pinAction} title={todo.pinned ? t.unpinAction : t.pinAction} className={ICON_BUTTON} onClick={() => actions.onTogglePin?.(todo)}>
            <Pin size={13} />
          </button>
        ) : null}
        {actions.onPostpone && !todo.completed ? (
          <button type="button" aria-label={t.nextDate} title={t.nextDate} className={ICON_BUTTON} onClick={() => actions.onPostpone?.(todo)}>
            <ArrowRight size={13} />
          </button>
        ) : null}
        <button type="button" aria-label={t.delete} title={t.delete} className={ICON_BUTTON} onClick={() => actions.onDelete(todo)}>
          <Trash2 size={13} />
        </button>
      </div>
      ) : null}
    </li>
  );
}

/** A list of todo rows; completed ones are left out by the caller where a view hides them. */
export function BoardTodoList({ todos, actions }: { todos: readonly Todo[]; actions: BoardTodoActions }) {
  if (todos.length === 0) return null;
  return (
    <ul className="space-y-0.5">
      {todos.map((todo) => (
        <TodoRow key={todo.id} todo={todo} actions={actions} />
      ))}
    </ul>
  );
}
