"use client";

// What is typed into an "Add task" input and not added yet. Only Enter adds it: every other way
// the input is left (a blur, the panel closing, another day, the view going away) keeps it in the
// input. It is also kept in local storage per input as it is typed, so that the input holds it
// again when it is drawn anew: after its view or page went away, a reload, a quit or a crash.

import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";

const KEY_PREFIX = "ombrelute-pending-add:";
/** Longer text is not kept (an add input holds one line); a longer stored value is not read. */
const MAX_TEXT_LENGTH = 10_000;
const MAX_STORED_LENGTH = 4 * MAX_TEXT_LENGTH;

/**
 * The text kept for the add input `slot`, or "". Records an older version left ({ id, text,
 * dateKey, createdAt }, which the next start added as a task) give back their text the same way.
 */
export function readAddTaskDraft(slot: string): string {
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

/** Keeps `text` for the add input `slot`; blank text lets the kept one go. */
export function holdAddTaskDraft(slot: string, text: string): void {
  const had = holdsDraft(slot);
  unstored.delete(slot);
  try {
    if (!text.trim() || text.length > MAX_TEXT_LENGTH) window.localStorage.removeItem(KEY_PREFIX + slot);
    else window.localStorage.setItem(KEY_PREFIX + slot, JSON.stringify({ text }));
  } catch {
    // The input still holds the text; only a reload or a crash would lose it.
  }
  if (text.trim() && readAddTaskDraft(slot) === "") unstored.add(slot);
  if (had !== holdsDraft(slot)) for (const watcher of [...watchers]) watcher();
}

/**
 * Hands the draft kept for the input `from` to the input `into` when `into` holds none, and gives
 * back the text handed over ("" when nothing moved). The text is kept for `into` before `from`
 * lets it go: one step at a time it is never in neither.
 */
export function handOverAddTaskDraft(from: string, into: string): string {
  if (from === into || holdsDraft(into)) return "";
  const text = readAddTaskDraft(from);
  if (!text) return "";
  holdAddTaskDraft(into, text);
  if (readAddTaskDraft(into) !== text) {
    // Storage did not take it for `into`: it stays where it was.
    holdAddTaskDraft(into, "");
    return "";
  }
  holdAddTaskDraft(from, "");
  return text;
}

// Which inputs hold a draft, for the views that list an input only while its day has work: such a
// view keeps the input listed while it holds one. Storage says it, and for a text that could not
// be stored (too long, storage full) this page's own record: that day must not go with its text.
// Watchers are told when a draft comes or goes, not on every key.
const unstored = new Set<string>();
const watchers = new Set<() => void>();
const lastListed = new Map<string, readonly string[]>();
const NO_SLOTS: readonly string[] = [];
/** More kept drafts under one prefix than anyone types are not read. */
const MAX_LISTED_SLOTS = 400;

function holdsDraft(slot: string): boolean {
  return unstored.has(slot) || readAddTaskDraft(slot) !== "";
}

function watchDrafts(watcher: () => void): () => void {
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}

/**
 * The names after `prefix` of the add inputs that hold a draft, ascending; the same array as the
 * last answer while they are the same.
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
    // Storage that cannot be read keeps no draft; the texts it did not take still count.
  }
  for (const slot of unstored) if (slot.startsWith(prefix)) slots.add(slot);
  const found = [...slots].filter(holdsDraft).map((slot) => slot.slice(prefix.length)).sort();
  const last = lastListed.get(prefix) ?? NO_SLOTS;
  if (last.length === found.length && last.every((slot, index) => slot === found[index])) return last;
  lastListed.set(prefix, found);
  return found;
}

/** `listAddTaskDraftSlots`, drawn again when a draft under `prefix` comes or goes; none before mount. */
export function useAddTaskDraftSlots(prefix: string): readonly string[] {
  return useSyncExternalStore(
    watchDrafts,
    () => listAddTaskDraftSlots(prefix),
    () => NO_SLOTS,
  );
}

export type AddTaskDraft = {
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
  /**
   * Counts the kept texts that came into the input (at mount, or handed over from `takesFrom`):
   * each one shows the input open, without taking the focus.
   */
  restores: number;
};

/**
 * The draft of the add input `slot` (one name per input on screen). It starts empty, so the first
 * render matches the static page, and takes the kept text after mount. With `takesFrom`, the input
 * takes over the draft kept under that name whenever it holds nothing itself (at mount, when
 * `takesFrom` changes, after Enter or Escape), so that draft is in one input at a time: this one.
 */
export function useAddTaskDraft(slot: string, takesFrom?: string): AddTaskDraft {
  const [text, setTextState] = useState("");
  const [restores, setRestores] = useState(0);
  // The newest text, for the keys and drops that arrive between renders.
  const latest = useRef("");
  const show = useCallback((kept: string) => {
    latest.current = kept;
    setTextState(kept);
    if (kept !== "") setRestores((count) => count + 1);
  }, []);
  const setText = useCallback(
    (value: string | ((current: string) => string)) => {
      const next = typeof value === "function" ? value(latest.current) : value;
      latest.current = next;
      setTextState(next);
      holdAddTaskDraft(slot, next);
    },
    [slot],
  );
  // Only into an input that holds nothing, not even blanks the user typed.
  const takeOver = useCallback(() => {
    if (takesFrom !== undefined && latest.current === "") show(handOverAddTaskDraft(takesFrom, slot));
  }, [takesFrom, slot, show]);
  useEffect(() => show(readAddTaskDraft(slot)), [slot, show]);
  useEffect(takeOver, [takeOver]);
  const submit = useCallback(
    (add: (text: string) => void) => {
      const trimmed = latest.current.trim();
      if (trimmed) add(trimmed);
      setText("");
      takeOver();
    },
    [setText, takeOver],
  );
  const clear = useCallback(() => {
    setText("");
    takeOver();
  }, [setText, takeOver]);
  return { text, setText, submit, clear, restores };
}
