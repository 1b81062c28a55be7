"use client";

// What is typed into an "Add task" input and not added yet. Only Enter adds it: every other way
// the input is left (a blur, the panel closing, another day, the view going away) keeps it in the
// input. It is also kept in local storage per input as it is typed, so that the input holds it
// again when it is drawn anew: after its view or page went away, a reload, a quit or a crash.

import { useCallback, useEffect, useRef, useState } from "react";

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
  try {
    if (!text.trim() || text.length > MAX_TEXT_LENGTH) window.localStorage.removeItem(KEY_PREFIX + slot);
    else window.localStorage.setItem(KEY_PREFIX + slot, JSON.stringify({ text }));
  } catch {
    // The input still holds the text; only a reload or a crash would lose it.
  }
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
  /** True once a kept text came back at mount: the input shows it, open. */
  restored: boolean;
};

/**
 * The draft of the add input `slot` (one name per input on screen). It starts empty, so the first
 * render matches the static page, and takes the kept text after mount.
 */
export function useAddTaskDraft(slot: string): AddTaskDraft {
  const [text, setTextState] = useState("");
  const [restored, setRestored] = useState(false);
  // The newest text, for the keys and drops that arrive between renders.
  const latest = useRef("");
  const setText = useCallback(
    (value: string | ((current: string) => string)) => {
      const next = typeof value === "function" ? value(latest.current) : value;
      latest.current = next;
      setTextState(next);
      holdAddTaskDraft(slot, next);
    },
    [slot],
  );
  useEffect(() => {
    const kept = readAddTaskDraft(slot);
    latest.current = kept;
    setTextState(kept);
    setRestored(kept !== "");
  }, [slot]);
  const submit = useCallback(
    (add: (text: string) => void) => {
      const trimmed = latest.current.trim();
      if (trimmed) add(trimmed);
      setText("");
    },
    [setText],
  );
  const clear = useCallback(() => setText(""), [setText]);
  return { text, setText, submit, clear, restored };
}
