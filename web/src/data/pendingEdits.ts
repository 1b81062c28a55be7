// Every editor that holds text not yet in its store registers a flush here while it does. Ways
// out that leave no time for an editor's own blur or timer (the panel closing, a quit, hiding a
// window, the page going hidden) flush them all first, so what was typed is stored.

import { useEffect, useRef } from "react";
import { flushSync } from "react-dom";

const flushes = new Set<() => void>();
let listening = false;

function listen(): void {
  if (listening || typeof window === "undefined") return;
  listening = true;
  window.addEventListener("pagehide", flushPendingEdits);
  window.addEventListener("blur", flushPendingEdits);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") flushPendingEdits();
  });
}

/** Registers an editor's flush; the answer unregisters it. */
export function registerPendingEdit(flush: () => void): () => void {
  listen();
  flushes.add(flush);
  return () => {
    flushes.delete(flush);
  };
}

/**
 * An editor's flush, registered while the editor is mounted and run once more as it goes away (a
 * day change, a collapsed section, a closed view), so every way out stores what was typed. The
 * newest `flush` given is the one that runs; it must do nothing when nothing is held.
 */
export function usePendingEdit(flush: () => void): void {
  const latest = useRef(flush);
  latest.current = flush;
  useEffect(() => {
    const run = () => latest.current();
    const unregister = registerPendingEdit(run);
    return () => {
      unregister();
      run();
    };
  }, []);
}

function runAll(): void {
  for (const flush of [...flushes]) {
    try {
      flush();
    } catch (error) {
      console.error("[pendingEdits] flush failed:", error);
    }
  }
}

/**
 * Runs every registered flush now; one that throws does not stop the others. The state changes
 * they make are drawn at once, so the stores have written them when this returns (a quit that
 * follows cannot overtake them).
 */
export function flushPendingEdits(): void {
  if (flushes.size === 0) return;
  try {
    flushSync(runAll);
  } catch {
    // Could not draw at once: the flushes run all the same (each stores its text once).
    runAll();
  }
}
