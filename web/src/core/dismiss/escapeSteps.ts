"use client";

import { useEffect, useRef } from "react";

/**
 * Who takes an Escape, first to last. The order follows from where each one listens, never from
 * which one registered first, and the one that takes the key marks it (prevented or stopped), so
 * that one Escape closes one thing:
 * 1. the confirm dialog, then menus, dropdowns and calendars: on the document in the capture
 *    phase, stopped there (`useCloseOnOutsidePressOrEscape`);
 * 2. an editor's cancel, on its own field: prevented and stopped;
 * 3. the selection dismisser: on the document in the bubble phase; it clears a selection and
 *    prevents the key;
 * 4. the steps below: on the window in the bubble phase, a key nothing above took, lowest rank
 *    first, the first step that takes it ends the walk.
 */
export const ESCAPE_RANK = {
  /** A nested view goes back: the tray viewer to browsing, an open tray panel closes. */
  view: 0,
  /** The pinned panel unpins and closes. */
  panel: 1,
} as const;

type Step = { rank: number; take: () => boolean };

const steps = new Set<Step>();

function onKeyDown(event: KeyboardEvent) {
  // An Escape that ends an input method's composition is the input method's.
  if (event.key !== "Escape" || event.defaultPrevented || event.isComposing) return;
  // Stable sort: steps of one rank keep their order of registration.
  const ordered = [...steps].sort((a, b) => a.rank - b.rank);
  for (const step of ordered) {
    if (step.take()) {
      event.preventDefault();
      return;
    }
  }
}

/** Adds a step; `take` answers whether it used the key. Returns the removal. */
export function addEscapeStep(rank: number, take: () => boolean): () => void {
  const step = { rank, take };
  if (steps.size === 0) window.addEventListener("keydown", onKeyDown);
  steps.add(step);
  return () => {
    steps.delete(step);
    if (steps.size === 0) window.removeEventListener("keydown", onKeyDown);
  };
}

/** A step for the life of the component; `take` is read fresh at every Escape. */
export function useEscapeStep(rank: number, take: () => boolean): void {
  const latest = useRef(take);
  useEffect(() => {
    latest.current = take;
  });
  useEffect(() => addEscapeStep(rank, () => latest.current()), [rank]);
}
