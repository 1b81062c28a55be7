"use client";

import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { addPinnedSettledFade, getPinnedSettledFadeIds, removePinnedSettledFade } from "@/todos/pinnedSettledFades";
import { isPinnedDailyLog, isRecurringPinnedTemplate, type Todo } from "@/todos/todoRecords";

/** A tick shows this long before the todo really changes, so a second click can take it back. */
export const TICK_ANIMATION_MS = 200;

type TickSource = { todos: readonly Todo[]; onToggle: (id: string) => void };

function withIds(set: ReadonlySet<string>, ids: readonly string[], add: boolean): ReadonlySet<string> {
  const next = new Set(set);
  for (const id of ids) {
    if (add) next.add(id);
    else next.delete(id);
  }
  return next;
}

/**
 * Ticking a row: a completed one reopens at once; an open one shows ticked for a moment, then is
 * toggled, or for a template already done on the view day only gets its settled mark.
 */
export function useTodoTicks(
  latest: RefObject<TickSource>,
  latestDoneTemplateIds: RefObject<ReadonlySet<string>>,
  viewKey: string,
  showSettled: (ids: ReadonlySet<string>) => void,
) {
  const [ticking, setTicking] = useState<ReadonlySet<string>>(new Set());
  const tickTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const timers = tickTimers.current;
    return () => {
      for (const timer of timers.values()) clearTimeout(timer);
    };
  }, []);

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
    [latest, latestDoneTemplateIds, viewKey, showSettled],
  );

  return { ticking, onCheck };
}
