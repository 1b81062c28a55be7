"use client";

// What is typed into an "Add task" input and not added yet. Only Enter adds it: every other way
// the input is left (a blur, the panel closing, another day, the view going away) keeps it. It is
// kept in local storage per slot as it is typed, so that it is there again after its view or page
// went away, a reload, a quit or a crash. An input that shows a day uses that day's slot, so what
// it holds is always the shown day's draft: another day shows that day's own, and Enter adds to
// the day shown.

import { useCallback, useEffect, useSyncExternalStore } from "react";

const KEY_PREFIX = "ombrelute-pending-add:";
/** Longer text is not kept (an add input holds one line); a longer stored value is not read. */
const MAX_TEXT_LENGTH = 10_000;
const MAX_STORED_LENGTH = 4 * MAX_TEXT_LENGTH;

// The texts this page's inputs hold that storage does not: blanks (storage keeps only text) and
// texts storage did not take (too long, storage full). The input shows exactly what was typed, and
// such a text stays in its slot for the rest of the page's life. Slots belong to one window's
// inputs, so no other page writes them meanwhile.
const unstored = new Map<string, string>();

function readStored(slot: string): string {
  try {
    const raw = window.localStorage.getItem(KEY_PREFIX + slot);
    if (raw === null || raw.length > MAX_STORED_LENGTH) return "";
    const value: unknown = JSON.parse(raw);
    if (value === null || typeof value !== "object") return "";
    const text = (value as { text?: unknown }).text;
    return typeof text === "string" && text.length <= MAX_TEXT_LENGTH && text.trim() ? text : "";
  } catch {
    return "";
  }
}

/**
 * The text kept for the slot `slot`, or "". Records an older version left ({ id, text, dateKey,
 * createdAt }, which the next start added as a task) give back their text the same way.
 */
export function readAddTaskDraft(slot: string): string {
  return unstored.get(slot) ?? readStored(slot);
}

function holdsDraft(slot: string): boolean {
  return readAddTaskDraft(slot).trim() !== "";
}

// Inputs watch their own slot's text; the views that list drafted days watch only a draft coming
// or going, not every key.
const slotWatchers = new Map<string, Set<() => void>>();
const listWatchers = new Set<() => void>();

function watchSlot(slot: string, watcher: () => void): () => void {
  const watchers = slotWatchers.get(slot) ?? new Set();
  slotWatchers.set(slot, watchers);
  watchers.add(watcher);
  return () => {
    watchers.delete(watcher);
    if (watchers.size === 0) slotWatchers.delete(slot);
  };
}

/** Keeps `text` for the slot `slot`; blank text lets the stored one go. */
export function holdAddTaskDraft(slot: string, text: string): void {
  const had = holdsDraft(slot);
  try {
    if (!text.trim() || text.length > MAX_TEXT_LENGTH) window.localStorage.removeItem(KEY_PREFIX + slot);
    else window.localStorage.setItem(KEY_PREFIX + slot, JSON.stringify({ text }));
  } catch {
    // This page still holds the text; only a reload or a crash would lose it.
  }
  if (text === "" || readStored(slot) === text) unstored.delete(slot);
  else unstored.set(slot, text);
  for (const watcher of [...(slotWatchers.get(slot) ?? [])]) watcher();
  if (had !== holdsDraft(slot)) for (const watcher of [...listWatchers]) watcher();
}

/**
 * Hands the draft kept under `from` to the slot `into` when `into` holds none, not even blanks,
 * and gives back the text handed over ("" when nothing moved). The text is stored for `into`
 * before `from` lets it go: one step at a time it is never in neither.
 */
export function handOverAddTaskDraft(from: string, into: string): string {
  if (from === into || readAddTaskDraft(into) !== "") return "";
  const text = readAddTaskDraft(from);
  if (!text.trim()) return "";
  holdAddTaskDraft(into, text);
  if (readStored(into) !== text) {
    // Storage did not take it for `into`: it stays where it was.
    holdAddTaskDraft(into, "");
    return "";
  }
  holdAddTaskDraft(from, "");
  return text;
}

const lastListed = new Map<string, readonly string[]>();
const NO_SLOTS: readonly string[] = [];
/** More kept drafts under one prefix than anyone types are not read. */
const MAX_LISTED_SLOTS = 400;

/**
 * The names after `prefix` of the slots that hold a draft, ascending; the same array as the last
 * answer while they are the same. Storage says it, and this page's texts that storage did not take.
 */
export function listAddTaskDraftSlots(prefix: string): readonly string[] {
  const slots = new Set<string>();
  try {
    const storage = window.localStorage;
    for (let index = 0; index < storage.length && slots.size < MAX_LISTED_SLOTS; index += 1) {
      const key = storage.key(index);
      if (key !== null && key.startsWith(KEY_PREFIX + prefix)) slots.add(key.slice(KEY_PREFIX.length));
    }
  } catch {
    // Storage that cannot be read keeps no draft; this page's texts still count.
  }
  for (const slot of unstored.keys()) if (slot.startsWith(prefix)) slots.add(slot);
  const found = [...slots].filter(holdsDraft).map((slot) => slot.slice(prefix.length)).sort();
  const last = lastListed.get(prefix) ?? NO_SLOTS;
  if (last.length === found.length && last.every((slot, index) => slot === found[index])) return last;
  lastListed.set(prefix, found);
  return found;
}

function watchList(watcher: () => void): () => void {
  listWatchers.add(watcher);
  return () => listWatchers.delete(watcher);
}

/** `listAddTaskDraftSlots`, drawn again when a draft under `prefix` comes or goes; none before mount. */
export function useAddTaskDraftSlots(prefix: string): readonly string[] {
  return useSyncExternalStore(
    watchList,
    () => listAddTaskDraftSlots(prefix),
    () => NO_SLOTS,
  );
}

export type AddTaskDraft = {
  /** The slot's text; "" in the first render, which matches the static page. */
  text: string;
  /** Sets the text (or changes it from the newest text), kept at once. */
  setText: (value: string | ((current: string) => string)) => void;
  /**
   * Enter: gives the trimmed text to `add`, then clears it. Blank text adds nothing. The kept text
   * goes only after `add` stored the task, so a crash between the two leaves the text in the
   * input again, never a task lost.
   */
  submit: (add: (text: string) => void) => void;
  /** Throws the text away (Escape). */
  clear: () => void;
};

/**
 * The draft of the slot `slot`, as an input shows it. The text follows the slot at once: an input
 * whose slot changes (another day) shows the new slot's text in the same render, and the old one
 * stays in its own slot. With `takesFrom`, the slot takes over the draft kept under that name
 * whenever it holds nothing itself (at mount, when either name changes, after Enter or Escape).
 */
export function useAddTaskDraft(slot: string, takesFrom?: string): AddTaskDraft {
  const watch = useCallback((watcher: () => void) => watchSlot(slot, watcher), [slot]);
  const text = useSyncExternalStore(
    watch,
    () => readAddTaskDraft(slot),
    () => "",
  );
  const setText = useCallback(
    (value: string | ((current: string) => string)) =>
      holdAddTaskDraft(slot, typeof value === "function" ? value(readAddTaskDraft(slot)) : value),
    [slot],
  );
  const takeOver = useCallback(() => {
    if (takesFrom !== undefined) handOverAddTaskDraft(takesFrom, slot);
  }, [takesFrom, slot]);
  useEffect(takeOver, [takeOver]);
  const submit = useCallback(
    (add: (text: string) => void) => {
      const trimmed = readAddTaskDraft(slot).trim();
      if (trimmed) add(trimmed);
      setText("");
      takeOver();
    },
    [slot, setText, takeOver],
  );
  const clear = useCallback(() => {
    setText("");
    takeOver();
  }, [setText, takeOver]);
  return { text, setText, submit, clear };
}
