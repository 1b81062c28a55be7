"use client";

import { useCallback, useEffect, useState } from "react";
import { PINNED_SETTLED_FADES_STORAGE_KEY, addPinnedSettledFade, getPinnedSettledFadeIds } from "@/todos/pinnedSettledFades";
import { isRecurringPinnedTemplate, type Todo } from "@/todos/todoRecords";

function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

/**
 * The pinned templates that show settled on the view day. Every template done on that day gets its
 * mark here; the marks are read again when another page changes them.
 */
export function usePinnedSettledMarks(todos: readonly Todo[], doneTemplateIds: ReadonlySet<string>, viewKey: string) {
  const [settled, setSettled] = useState<ReadonlySet<string>>(new Set());
  // The same set again draws nothing.
  const showSettled = useCallback((next: ReadonlySet<string>) => setSettled((current) => (sameIds(current, next) ? current : next)), []);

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

  return { settled, showSettled };
}
