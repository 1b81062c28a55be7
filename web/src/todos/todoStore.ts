// Loading and saving the todos domain ("ombrelute-todos"). A load repairs what it reads: records
// with missing or wrong-typed fields get defaults, duplicate ids a new id, todos under a key that
// names no day move to the inbox, a completed template is unpinned, and a damaged or empty main
// text falls back to the shadow copy. Whatever a repair cannot keep is set aside first (a
// preserved snapshot in the native host) and logged, never dropped silently. A save merges with
// the stored text by updatedAt, drops tombstoned ids and writes only a changed text.

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { reportStorageError, storageSetItem } from "@/core/storage/storage";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { INBOX_DATE_KEY, isCalendarDateKey, isExistingCalendarDateKey } from "@/data/dateKeys";
import { createDomainStore, type PreparedSave } from "@/data/domainStore";
import { prunePinnedSettledFades } from "./pinnedSettledFades";
import { TODOS_STORAGE_KEY, readBackupRaw, readDomainText } from "@/data/shadowCopies";
import { dropTodoIds, isRecurringPinnedTemplate, newTodoId, type Todo, type TodosByDate } from "./todoRecords";
import { getDeletedTodoIdSet, hasTodoDeleteTombstones } from "@/data/tombstones";

export { TODOS_STORAGE_KEY };
export const COMPLETED_AT_MIGRATION_KEY = "ombrelute-completedAt-migration-v1";

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A parsed stored value that is not an object, or whose keys hold no non-empty list. */
function isTodosValueEmpty(value: unknown): boolean {
  if (!isPlainObject(value)) return true;
  return !Object.values(value).some((list) => Array.isArray(list) && list.length > 0);
}

/** Unparsable, not an object, or no key holding a non-empty list. */
export function isTodosTextEmpty(text: string): boolean {
  try {
    return isTodosValueEmpty(JSON.parse(text));
  } catch {
    return true;
  }
}

function isTodosMapEmpty(map: TodosByDate): boolean {
  return !Object.values(map).some((list) => list.length > 0);
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/**
 * What a read found. A load repairs ("repair"): records without an id get one, text alone becomes
 * a todo, a reused id with other text gets a new one. A save's merge reads the stored side
 * without inventing anything ("merge"), so that the same text always reads the same.
 */
type ReadReport = { mode: "repair" | "merge"; changed: boolean; lost: number; notes: string[] };

const mergeRead = (): ReadReport => ({ mode: "merge", changed: false, lost: 0, notes: [] });

/** A stored record that already has the todo's shape, taken as it is (the common case, kept cheap). */
function isWellFormedTodo(raw: Record<string, unknown>): boolean {
  return (
    typeof raw.id === "string" &&
    raw.id !== "" &&
    raw.id.trim() === raw.id &&
    typeof raw.text === "string" &&
    typeof raw.completed === "boolean" &&
    finite(raw.createdAt) &&
    finite(raw.updatedAt) &&
    (raw.completedAt === undefined || (raw.completed && typeof raw.completedAt === "string")) &&
    (raw.pinned === undefined || typeof raw.pinned === "boolean") &&
    (raw.pinnedTemplateId === undefined || (typeof raw.pinnedTemplateId === "string" && raw.pinnedTemplateId !== ""))
  );
}

/** One stored record as a todo; null for a value that holds nothing a user wrote. */
function readTodo(raw: unknown, now: number, report: ReadReport): Todo | null {
  if (isPlainObject(raw) && isWellFormedTodo(raw)) return raw as Todo;
  if (report.mode === "merge" && !(isPlainObject(raw) && typeof raw.id === "string" && raw.id.trim())) return null;
  if (typeof raw === "string") {
    // Text alone is still the user's task.
    report.changed = true;
    return raw.trim() ? { id: newTodoId(), text: raw.trim(), completed: false, createdAt: now, updatedAt: now } : null;
  }
  if (!isPlainObject(raw)) return null;
  const id = typeof raw.id === "string" && raw.id.trim() ? raw.id.trim() : newTodoId();
  const text = typeof raw.text === "string" ? raw.text : raw.text === undefined || raw.text === null ? "" : String(raw.text);
  const completed = raw.completed === true;
  const updatedAt = finite(raw.updatedAt) ? raw.updatedAt : 0;
  const createdAt = finite(raw.createdAt) ? raw.createdAt : updatedAt || now;
  const todo: Todo = { id, text, completed, createdAt, updatedAt };
  if (completed && typeof raw.completedAt === "string") todo.completedAt = raw.completedAt;
  if (typeof raw.pinned === "boolean") todo.pinned = raw.pinned;
  if (typeof raw.pinnedTemplateId === "string" && raw.pinnedTemplateId) todo.pinnedTemplateId = raw.pinnedTemplateId;
  const same =
    id === raw.id &&
    text === raw.text &&
    completed === raw.completed &&
    createdAt === raw.createdAt &&
    (raw.updatedAt === undefined || updatedAt === raw.updatedAt);
  if (!same) report.changed = true;
  return todo;
}

/**
 * The stored value as a map, repaired. Null when the value is not an object at all. Later copies
 * of an id keep their place with a new id unless they repeat the kept todo's text.
 */
function readTodosValue(parsed: unknown, now: number, report: ReadReport): TodosByDate | null {
  if (!isPlainObject(parsed)) return null;
  const map: TodosByDate = {};
  const seen = new Map<string, Todo>();
  let movedToInbox = 0;
  for (const [rawKey, value] of Object.entries(parsed)) {
    if (!Array.isArray(value)) {
      if (value !== null && value !== undefined) {
        report.lost += 1;
        report.notes.push(`not-list key=${rawKey}`);
      }
      report.changed = true;
      continue;
    }
    const dayExists = rawKey === INBOX_DATE_KEY || isExistingCalendarDateKey(rawKey);
    const key = dayExists ? rawKey : INBOX_DATE_KEY;
    const list: Todo[] = [];
    for (const raw of value) {
      let todo = readTodo(raw, now, report);
      if (!todo) {
        if (raw !== null && raw !== undefined) report.lost += 1;
        report.changed = true;
        continue;
      }
      const earlier = report.mode === "repair" ? seen.get(todo.id) : undefined;
      if (earlier) {
        report.changed = true;
        if (earlier.text === todo.text) continue;
        todo = { ...todo, id: newTodoId() };
      }
      seen.set(todo.id, todo);
      list.push(todo);
    }
    if (!dayExists) {
      movedToInbox += list.length;
      report.changed = true;
      report.notes.push(`bad-key key=${isCalendarDateKey(rawKey) ? rawKey : "other"}`);
    }
    map[key] = key in map ? [...map[key], ...list] : list;
  }
  if (movedToInbox > 0) report.notes.push(`to-inbox=${movedToInbox}`);
  return map;
}

type ParsedTodos = { empty: boolean; map: TodosByDate | null };

/** Parses a stored todos text; `map` is null when it cannot be read as a map. */
function parseTodosText(text: string, now: number, report: ReadReport): ParsedTodos {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { empty: true, map: null };
  }
  return { empty: isTodosValueEmpty(parsed), map: readTodosValue(parsed, now, report) };
}

// The last stored text this window read for a merge or wrote, and what it reads as: a save right
// after a load or a save does not parse the whole domain again.
let lastStored: { text: string; parsed: ParsedTodos } | null = null;

function readStoredForMerge(text: string): ParsedTodos {
  if (lastStored?.text === text) return lastStored.parsed;
  const parsed = parseTodosText(text, Date.now(), mergeRead());
  lastStored = { text, parsed };
  return parsed;
}

/** Keeps a copy of a stored text a repair cannot fully carry, and says so in the log. */
function setAside(text: string, why: string): void {
  perfLogLine(`todos-set-aside why=${why} chars=${text.length}`);
  if (!isNativeHost()) return;
  void callCommand("data_backup_preserve", { domain: "todos", reason: `set-aside-${why}`, raw: text }).catch(
    (error: unknown) => reportStorageError("set-aside-todos", error),
  );
}

/** Visits local then stored todos; a later version replaces the kept one only when strictly newer. */
export function mergeTodoMaps(local: TodosByDate, stored: TodosByDate): TodosByDate {
  const kept = new Map<string, { key: string; todo: Todo }>();
  const keyOrder = new Map<string, true>();
  const visit = (map: TodosByDate) => {
    for (const [key, list] of Object.entries(map)) {
      keyOrder.set(key, true);
      for (const todo of list) {
        const current = kept.get(todo.id);
        if (!current) kept.set(todo.id, { key, todo });
        else if ((todo.updatedAt ?? 0) > (current.todo.updatedAt ?? 0)) kept.set(todo.id, { key, todo });
      }
    }
  };
  visit(local);
  visit(stored);
  const merged: TodosByDate = {};
  for (const key of keyOrder.keys()) merged[key] = [];
  // Map iteration follows first insertion, which is each id's first visit.
  for (const { key, todo } of kept.values()) merged[key].push(todo);
  return merged;
}

/** Told of the map a save wrote (or found already stored, or keeps for a retry). */
export type TodosSaved = (result: TodosByDate) => void;

type SaveJob = { map: TodosByDate; onSaved?: TodosSaved };
type PreparedTodos = PreparedSave & { result: TodosByDate };

const store = createDomainStore<SaveJob, PreparedTodos, TodosByDate>({
  domain: "todos",
  isTextEmpty: isTodosTextEmpty,
  prepare({ map }, storedText) {
    const stored = storedText === null ? null : readStoredForMerge(storedText);
    let result = map;
    if (stored && !stored.empty && stored.map) result = mergeTodoMaps(map, stored.map);
    result = dropTodoIds(result, getDeletedTodoIdSet());
    return {
      text: JSON.stringify(result),
      result,
      // The stored text was just read for the merge: its emptiness is known.
      isStoredEmpty: (current) => (current === storedText && stored ? stored.empty : isTodosTextEmpty(current)),
    };
  },
  written({ text, result }) {
    lastStored = { text, parsed: { empty: isTodosMapEmpty(result), map: result } };
  },
  settled: ({ onSaved }, { result }) => onSaved?.(result),
  // The newer result is the local side of the merge.
  keepRefused: (_job, { result }, kept) => (kept ? mergeTodoMaps(result, kept) : result),
  outstanding(kept) {
    const left = outstandingTodos(kept);
    if (left === null) return "unreadable";
    return Object.keys(left).length > 0 ? { save: { map: left } } : "caught-up";
  },
});

/**
 * Writes the map merged with the stored text, after any save already running; never throws.
 * `onSaved` hears the merged map, which holds what the other window stored meanwhile.
 */
export function saveTodos(map: TodosByDate, onSaved?: TodosSaved): void {
  store.save({ map, onSaved });
}

/** The refused todos the stored text does not hold yet (absent there, or older there); null when it cannot be read. */
function outstandingTodos(refused: TodosByDate): TodosByDate | null {
  let stored: TodosByDate = {};
  try {
    const text = readDomainText(TODOS_STORAGE_KEY);
    if (text !== null) stored = readStoredForMerge(text).map ?? {};
  } catch (error) {
    reportStorageError("retry-todos-read", error);
    return null;
  }
  const storedById = new Map<string, Todo>();
  for (const list of Object.values(stored)) for (const todo of list) storedById.set(todo.id, todo);
  const deleted = getDeletedTodoIdSet();
  const outstanding: TodosByDate = {};
  for (const [key, list] of Object.entries(refused)) {
    const left = list.filter((todo) => {
      if (deleted.has(todo.id)) return false;
      const there = storedById.get(todo.id);
      return !there || (todo.updatedAt ?? 0) > (there.updatedAt ?? 0);
    });
    if (left.length > 0) outstanding[key] = left;
  }
  return outstanding;
}

/** The shadow copy, when it holds any todo that is not deleted: saved as the main text and used. */
function restoreFromShadow(): TodosByDate | null {
  try {
    const raw = readBackupRaw(TODOS_STORAGE_KEY);
    if (raw === null) return null;
    const parsed = parseTodosText(raw, Date.now(), { mode: "repair", changed: false, lost: 0, notes: [] });
    if (parsed.empty || !parsed.map) return null;
    const map = dropTodoIds(parsed.map, getDeletedTodoIdSet());
    if (!Object.values(map).some((list) => list.length > 0)) return null;
    perfLogLine(`todos-shadow-restore todos=${Object.values(map).reduce((sum, list) => sum + list.length, 0)}`);
    saveTodos(map);
    return map;
  } catch {
    return null;
  }
}

/** A completion time for a completed todo stored before completion times were kept. */
function completionTimeOf(todo: Todo, key: string): string {
  if (todo.updatedAt > 0) return new Date(todo.updatedAt).toISOString();
  if (todo.pinnedTemplateId && todo.createdAt > 0) return new Date(todo.createdAt).toISOString();
  if (isExistingCalendarDateKey(key)) {
    const [year, month, day] = key.split("-").map(Number);
    return new Date(year, month - 1, day, 12, 0, 0, 0).toISOString();
  }
  if (todo.createdAt > 0) return new Date(todo.createdAt).toISOString();
  return new Date().toISOString();
}

function migrateCompletedAt(map: TodosByDate, report: ReadReport): void {
  if (window.localStorage.getItem(COMPLETED_AT_MIGRATION_KEY) !== null) return;
  for (const [key, list] of Object.entries(map)) {
    list.forEach((todo, index) => {
      if (!todo.completed || todo.completedAt) return;
      list[index] = { ...todo, completedAt: completionTimeOf(todo, key) };
      report.changed = true;
    });
  }
  storageSetItem(COMPLETED_AT_MIGRATION_KEY, "1");
}

/** The stored todos, repaired; falls back to the shadow copy, else an empty map. */
export function loadTodos(): TodosByDate {
  let text: string | null;
  try {
    text = readDomainText(TODOS_STORAGE_KEY);
  } catch {
    return restoreFromShadow() ?? {};
  }
  const now = Date.now();
  const report: ReadReport = { mode: "repair", changed: false, lost: 0, notes: [] };
  const parsed = text === null ? null : parseTodosText(text, now, report);
  if (text !== null && parsed?.map === null) {
    // Unreadable, not "emptied by the user": the shadow copy is the good copy, tombstones or not.
    setAside(text, "unreadable");
    return restoreFromShadow() ?? {};
  }
  if (text === null || !parsed?.map || parsed.empty) {
    if (hasTodoDeleteTombstones()) return {};
    return restoreFromShadow() ?? {};
  }
  const map = parsed.map;
  try {
    for (const list of Object.values(map)) {
      list.forEach((todo, index) => {
        if (todo.pinned && todo.completed) {
          list[index] = { ...todo, pinned: false };
          report.changed = true;
        }
      });
    }
    migrateCompletedAt(map, report);
    if (report.lost > 0) setAside(text, "repaired");
    if (report.notes.length > 0 || report.lost > 0) {
      perfLogLine(`todos-load-repair lost=${report.lost} ${report.notes.slice(0, 5).join(" ")}`.trim());
    }
    if (report.changed) saveTodos(map);
    // Read as it is stored: the next save's merge need not parse it again.
    else lastStored = { text, parsed };
    const templates = new Set<string>();
    for (const list of Object.values(map)) for (const todo of list) if (isRecurringPinnedTemplate(todo)) templates.add(todo.id);
    prunePinnedSettledFades(templates);
    return dropTodoIds(map, getDeletedTodoIdSet());
  } catch {
    return restoreFromShadow() ?? {};
  }
}
