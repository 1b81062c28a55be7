// A task typed into an add input and not yet added, kept in local storage as the user types, with
// the id the task will have. A way out that gives the page no chance to add it (the program quit
// from the tray menu, a crash) leaves it here, and the next start adds it; one already stored under
// its id, or deleted since, is not added again.

import { isCalendarDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { getDeletedTodoIdSet } from "@/data/tombstones";
import { addTodoToDate, findTodoByIdAcrossKeys } from "./todoRecords";
import { loadTodos, saveTodos } from "./todoStore";

const KEY_PREFIX = "ombrelute-pending-add:";
/** Longer typed text is not held (an add input holds one line). */
const MAX_TEXT_LENGTH = 10_000;

export type PendingAdd = { id: string; text: string; dateKey: string; createdAt: number };

function isPendingAdd(value: unknown): value is PendingAdd {
  if (value === null || typeof value !== "object") return false;
  const add = value as Record<string, unknown>;
  return (
    typeof add.id === "string" &&
    add.id.length > 0 &&
    add.id.length <= 100 &&
    typeof add.text === "string" &&
    add.text.length <= MAX_TEXT_LENGTH &&
    typeof add.dateKey === "string" &&
    isCalendarDateKey(add.dateKey) &&
    typeof add.createdAt === "number" &&
    Number.isFinite(add.createdAt)
  );
}

/** Holds what an add input (named by `slot`) has typed, or lets it go (null or blank text). */
export function holdPendingAdd(slot: string, add: PendingAdd | null): void {
  try {
    if (!add || !add.text.trim() || add.text.length > MAX_TEXT_LENGTH) window.localStorage.removeItem(KEY_PREFIX + slot);
    else window.localStorage.setItem(KEY_PREFIX + slot, JSON.stringify(add));
  } catch {
    // Only a safety net: the input itself still adds the task on every way out the page sees.
  }
}

/** Adds every held task that is neither stored nor deleted, and lets them all go. Answers the ids added. */
export function recoverPendingAdds(): string[] {
  let keys: string[];
  try {
    keys = Object.keys(window.localStorage).filter((key) => key.startsWith(KEY_PREFIX));
  } catch {
    return [];
  }
  if (keys.length === 0) return [];
  let map = loadTodos();
  const deleted = getDeletedTodoIdSet();
  const added: string[] = [];
  for (const key of keys) {
    let value: unknown = null;
    try {
      value = JSON.parse(window.localStorage.getItem(key) ?? "null");
    } catch {
      value = null;
    }
    if (isPendingAdd(value) && value.text.trim() && !deleted.has(value.id) && !findTodoByIdAcrossKeys(map, value.id)) {
      const todo = { id: value.id, text: value.text.trim(), completed: false, createdAt: value.createdAt, updatedAt: value.createdAt };
      map = addTodoToDate(map, parseDateKeyToLocalDate(value.dateKey), todo);
      added.push(value.id);
    }
  }
  if (added.length > 0) saveTodos(map);
  // Let go only what is now stored (a failed save keeps the held tasks for the next start).
  const stored = loadTodos();
  for (const key of keys) {
    try {
      const value: unknown = JSON.parse(window.localStorage.getItem(key) ?? "null");
      if (!isPendingAdd(value) || !value.text.trim() || deleted.has(value.id) || findTodoByIdAcrossKeys(stored, value.id)) {
        window.localStorage.removeItem(key);
      }
    } catch {
      try {
        window.localStorage.removeItem(key);
      } catch {
        // Nothing more to do.
      }
    }
  }
  return added;
}
