"use client";

import { Check } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import type { Todo } from "@/todos/todoRecords";
import { loadCompletedExpanded } from "./completedGroupState";
import { CompletedGroup } from "./TodoList";

function PreviewRow({ todo }: { todo: Todo }) {
  return (
    <li className="flex list-none items-start gap-2 py-1 pl-1.5">
      <span
        className={`mt-[3px] flex h-[17px] w-[17px] shrink-0 items-center justify-center rounded-full border ${
          todo.completed ? "border-[#1D4ED8] bg-[#1D4ED8] text-white" : "border-zinc-400"
        }`}
      >
        {todo.completed ? <Check size={11} strokeWidth={3} /> : null}
      </span>
      <span className={`text-[14px] leading-[21px] ${todo.completed ? "text-zinc-400 line-through" : "text-zinc-900 dark:text-zinc-100"}`}>
        {todo.text}
      </span>
    </li>
  );
}

/** A still, non-interactive copy of a day's list, shown while its whole section is dragged. */
export default function TodoListBoardDragPreview({ todos, dateKey }: { todos: readonly Todo[]; dateKey: string }) {
  const { t } = useTranslation();
  const open = todos.filter((todo) => !todo.completed);
  const completed = todos.filter((todo) => todo.completed);
  return (
    <div data-todo-preview={dateKey} className="pointer-events-none flex flex-col" aria-hidden>
      <ul className="flex flex-col gap-0.5">
        {open.map((todo) => (
          <PreviewRow key={todo.id} todo={todo} />
        ))}
      </ul>
      {completed.length > 0 ? (
        <CompletedGroup count={completed.length} open={loadCompletedExpanded()} label={t.completedCount(completed.length)}>
          <ul className="flex flex-col gap-0.5">
            {completed.map((todo) => (
              <PreviewRow key={todo.id} todo={todo} />
            ))}
          </ul>
        </CompletedGroup>
      ) : null}
    </div>
  );
}
