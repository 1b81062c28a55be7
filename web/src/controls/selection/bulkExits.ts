"use client";

// The exits the kinds' bulk hooks play on what the lists draw: a moving item slides out, a
// deleted one fades. The hooks mark ids by id, whether or not a list draws them; a list that
// draws one plays its exit.

import { useCallback, useMemo, useState } from "react";

export type BulkExit = "moving" | "deleting";

export type MarkExit = (ids: readonly string[], exit: BulkExit | null) => void;

/** The ids leaving now and how, and the function that marks or unmarks them. */
export function useBulkExits(): [Readonly<Record<string, BulkExit>>, MarkExit] {
  const [exits, setExits] = useState<Readonly<Record<string, BulkExit>>>({});
  const mark = useCallback<MarkExit>((ids, exit) => {
    if (ids.length === 0) return;
    setExits((current) => {
      const next = { ...current };
      for (const id of ids) {
        if (exit) next[id] = exit;
        else delete next[id];
      }
      return next;
    });
  }, []);
  return [exits, mark];
}

/** The ids of `exits` leaving one way. */
export function useExitIds(exits: Readonly<Record<string, BulkExit>>, exit?: BulkExit): ReadonlySet<string> {
  return useMemo(() => new Set(Object.keys(exits).filter((id) => exit === undefined || exits[id] === exit)), [exits, exit]);
}

/**
 * Plays the exit of `ids` for `ms`, then runs the change and lets them back (they are gone or
 * elsewhere by then, or, when the change was refused, where they were). Answers the change's answer.
 */
export async function exitThen<T>(
  mark: MarkExit,
  wait: (ms: number) => Promise<void>,
  ids: readonly string[],
  exit: BulkExit,
  ms: number,
  change: () => T | Promise<T>,
): Promise<T> {
  mark(ids, exit);
  try {
    await wait(ms);
    return await change();
  } finally {
    mark(ids, null);
  }
}

export const waitMs = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));
