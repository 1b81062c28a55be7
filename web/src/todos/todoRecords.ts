// Todo records and the pure operations every todo view uses. Each operation returns a new map,
// or the input itself when nothing applies; "stamp" means updatedAt := now.

import { recordDeletedTodoIds } from "@/data/tombstones";
import { INBOX_DATE_KEY, addDaysToDateKey, getDateKey } from "@/data/dateKeys";
import { removePinnedSettledFadesOf } from "./pinnedSettledFades";

export type Todo = {
  id: string;
  text: string;
  completed: boolean;
  /** ISO 8601 UTC time of completion; only on completed todos. */
  completedAt?: string;
  createdAt: number;
  /** Compared by the merge; missing counts as 0. */
  updatedAt: number;
  /** On an open todo that is not a daily log: a recurring pinned template. */
  pinned?: boolean;
  /** On a daily log: the template it records. */
  pinnedTemplateId?: string;
};

/** Date key -> todos in display order. */
export type TodosByDate = Record<string, Todo[]>;

const nowMs = () => Date.now();

export function newTodoId(): string {
  return crypto.randomUUID();
}

export const canPinTodo = (todo: Todo): boolean => !todo.completed && !todo.pinnedTemplateId;
export const isRecurringPinnedTemplate = (todo: Todo): boolean => Boolean(todo.pinned) && canPinTodo(todo);
export const isPinnedDailyLog = (todo: Todo): boolean => Boolean(todo.pinnedTemplateId);

/** The ids of the templates done on a day: the templates of its completed daily logs. */
export function getDoneTodayTemplateIds(map: TodosByDate, key: string): Set<string> {
  const done = new Set<string>();
  for (const todo of map[key] ?? []) {
    if (todo.completed && todo.pinnedTemplateId) done.add(todo.pinnedTemplateId);
  }
  return done;
}

export function isTodoActionableForViewDate(todo: Todo, doneTemplateIds: ReadonlySet<string>): boolean {
  return !todo.completed && !doneTemplateIds.has(todo.id);
}

export function findTodoByIdAcrossKeys(map: TodosByDate, id: string): { key: string; todo: Todo } | null {
  for (const [key, list] of Object.entries(map)) {
    const todo = list.find((item) => item.id === id);
    if (todo) return { key, todo };
  }
  return null;
}

export function findTodoSourceKey(map: TodosByDate, id: string): string | null {
  return findTodoByIdAcrossKeys(map, id)?.key ?? null;
}

export function countActiveInboxTodos(map: TodosByDate): number {
  return (map[INBOX_DATE_KEY] ?? []).filter((todo) => !todo.completed).length;
}

export function hasScheduledNonPinnedTodos(map: TodosByDate, key: string): boolean {
  return (map[key] ?? []).some((todo) => !todo.completed && !todo.pinned && !isPinnedDailyLog(todo));
}

/** Open pinned todos anywhere, plus the actionable todos of overdue days and of today; never the inbox. */
export function getTodosTodayBadgeCount(map: TodosByDate, today: string): number {
  const done = getDoneTodayTemplateIds(map, today);
  const counted = new Set<string>();
  for (const [key, list] of Object.entries(map)) {
    if (key === INBOX_DATE_KEY) continue;
    for (const todo of list) {
      if (!isTodoActionableForViewDate(todo, done)) continue;
      if (todo.pinned || key <= today) counted.add(todo.id);
    }
  }
  return counted.size;
}

function withKey(map: TodosByDate, key: string, list: Todo[]): TodosByDate {
  return { ...map, [key]: list };
}

/** Inserts a todo before the first completed todo of the list (at the end when there is none). */
function insertFirstAmongCompleted(list: Todo[], todo: Todo): Todo[] {
  const index = list.findIndex((item) => item.completed);
  const at = index < 0 ? list.length : index;
  return [...list.slice(0, at), todo, ...list.slice(at)];
}

/** Inserts a todo after the last open todo of the list (at the start when there is none). */
function insertLastAmongOpen(list: Todo[], todo: Todo): Todo[] {
  let at = 0;
  list.forEach((item, index) => {
    if (!item.completed) at = index + 1;
  });
  return [...list.slice(0, at), todo, ...list.slice(at)];
}

export function addTodoToDate(map: TodosByDate, date: Date, todo: Todo): TodosByDate {
  const key = getDateKey(date);
  return withKey(map, key, [todo, ...(map[key] ?? [])]);
}

export function addTodoToInbox(map: TodosByDate, todo: Todo): TodosByDate {
  return withKey(map, INBOX_DATE_KEY, [todo, ...(map[INBOX_DATE_KEY] ?? [])]);
}

/** A copy of the date's list, so a caller's changes never reach the map. */
export function getTodosForDate(map: TodosByDate, date: Date): Todo[] {
  return [...(map[getDateKey(date)] ?? [])];
}

export function toggleTodoInKey(map: TodosByDate, key: string, id: string): TodosByDate {
  const list = map[key];
  const todo = list?.find((item) => item.id === id);
  if (!list || !todo) return map;
  const now = nowMs();
  const rest = list.filter((item) => item !== todo);
  if (!todo.completed) {
    const done: Todo = { ...todo, completed: true, completedAt: new Date(now).toISOString(), updatedAt: now };
    return withKey(map, key, insertFirstAmongCompleted(rest, done));
  }
  const reopened: Todo = { ...todo, completed: false, updatedAt: now };
  delete reopened.completedAt;
  return withKey(map, key, insertLastAmongOpen(rest, reopened));
}

export function removeTodoFromKey(map: TodosByDate, key: string, id: string): TodosByDate {
  const list = map[key];
  if (!list?.some((item) => item.id === id)) return map;
  recordDeletedTodoIds([id]);
  return withKey(
    map,
    key,
    list.filter((item) => item.id !== id),
  );
}

/** Ticks a todo as seen on a view day: a template gets that day's log, a log is deleted, anything else toggles. */
export function toggleTodoForView(map: TodosByDate, viewKey: string, id: string): TodosByDate {
  const found = findTodoByIdAcrossKeys(map, id);
  if (!found) return map;
  const { key, todo } = found;
  if (isPinnedDailyLog(todo)) return removeTodoFromKey(map, key, id);
  if (!isRecurringPinnedTemplate(todo)) return toggleTodoInKey(map, key, id);
  const viewList = map[viewKey] ?? [];
  if (viewList.some((item) => item.pinnedTemplateId === id)) return map;
  const now = nowMs();
  const log: Todo = {
    id: newTodoId(),
    text: todo.text,
    completed: true,
    completedAt: new Date(now).toISOString(),
    createdAt: now,
    updatedAt: now,
    pinned: false,
    pinnedTemplateId: id,
  };
  return withKey(map, viewKey, insertFirstAmongCompleted(viewList, log));
}

function replaceTodo(map: TodosByDate, key: string, id: string, change: (todo: Todo) => Todo): TodosByDate {
  const list = map[key];
  const index = list?.findIndex((item) => item.id === id) ?? -1;
  if (!list || index < 0) return map;
  const next = [...list];
  next[index] = change(list[index]);
  return withKey(map, key, next);
}

export function toggleTodoPinnedAcrossKeys(map: TodosByDate, id: string): TodosByDate {
  const found = findTodoByIdAcrossKeys(map, id);
  if (!found || !canPinTodo(found.todo)) return map;
  if (found.todo.pinned) removePinnedSettledFadesOf(id);
  const now = nowMs();
  return replaceTodo(map, found.key, id, (todo) => ({ ...todo, pinned: !todo.pinned, updatedAt: now }));
}

export function updateTodoInKey(map: TodosByDate, key: string, id: string, text: string): TodosByDate {
  const now = nowMs();
  return replaceTodo(map, key, id, (todo) => ({ ...todo, text: text.trim(), updatedAt: now }));
}

export function deleteTodoForView(map: TodosByDate, id: string): TodosByDate {
  const key = findTodoSourceKey(map, id);
  return key === null ? map : removeTodoFromKey(map, key, id);
}

/**
 * `ids` is the new order of one group of the key (its open or its completed todos); the key
 * becomes open todos then completed ones. Unknown ids are skipped; members of the group that the
 * list leaves out keep their relative order after the named ones, so no todo is lost.
 */
export function reorderTodosInKey(map: TodosByDate, key: string, completedGroup: boolean, ids: readonly string[]): TodosByDate {
  const list = map[key];
  if (!list) return map;
  const open = list.filter((todo) => !todo.completed);
  const done = list.filter((todo) => todo.completed);
  const group = completedGroup ? done : open;
  const byId = new Map(group.map((todo) => [todo.id, todo]));
  const named: Todo[] = [];
  for (const id of ids) {
    const todo = byId.get(id);
    if (todo && !named.includes(todo)) named.push(todo);
  }
  const reordered = [...named, ...group.filter((todo) => !named.includes(todo))];
  return withKey(map, key, completedGroup ? [...open, ...reordered] : [...reordered, ...done]);
}

export function reorderTodosInDate(map: TodosByDate, date: Date, completedGroup: boolean, ids: readonly string[]): TodosByDate {
  return reorderTodosInKey(map, getDateKey(date), completedGroup, ids);
}

/** Moves the named todos of one key, in the order of ids and stamped, to the front of the target key. */
function moveFromKey(map: TodosByDate, fromKey: string, ids: readonly string[], targetKey: string): TodosByDate {
  if (fromKey === targetKey) return map;
  const source = map[fromKey] ?? [];
  const taken: Todo[] = [];
  for (const id of ids) {
    const todo = source.find((item) => item.id === id);
    if (todo && !taken.includes(todo)) taken.push(todo);
  }
  if (taken.length === 0) return map;
  const now = nowMs();
  return {
    ...map,
    [fromKey]: source.filter((todo) => !taken.includes(todo)),
    [targetKey]: [...taken.map((todo) => ({ ...todo, updatedAt: now })), ...(map[targetKey] ?? [])],
  };
}

export function scheduleTodosFromInbox(map: TodosByDate, ids: readonly string[], targetKey: string): TodosByDate {
  return moveFromKey(map, INBOX_DATE_KEY, ids, targetKey);
}

export function moveTodosToDate(map: TodosByDate, fromDate: Date, ids: readonly string[], targetKey: string): TodosByDate {
  return moveFromKey(map, getDateKey(fromDate), ids, targetKey);
}

export function postponeTodoToNextDay(map: TodosByDate, date: Date, id: string): TodosByDate {
  const key = getDateKey(date);
  return moveFromKey(map, key, [id], addDaysToDateKey(key, 1));
}

export function bulkMoveTodosAcrossKeys(map: TodosByDate, ids: readonly string[], targetKey: string): TodosByDate {
  if (ids.length === 0) return map;
  const named = new Set(ids);
  const now = nowMs();
  const taken: Todo[] = [];
  const next: TodosByDate = { ...map };
  for (const [key, list] of Object.entries(map)) {
    if (key === targetKey || !list.some((todo) => named.has(todo.id))) continue;
    for (const todo of list) if (named.has(todo.id)) taken.push({ ...todo, updatedAt: now });
    next[key] = list.filter((todo) => !named.has(todo.id));
  }
  if (taken.length === 0) return map;
  next[targetKey] = [...taken, ...(map[targetKey] ?? [])];
  return next;
}

export function bulkDeleteTodosAcrossKeys(map: TodosByDate, ids: readonly string[]): TodosByDate {
  if (ids.length === 0) return map;
  recordDeletedTodoIds(ids);
  return dropTodoIds(map, new Set(ids));
}

/** The map without the todos whose ids are in the set; the input itself when none is there. */
export function dropTodoIds(map: TodosByDate, ids: ReadonlySet<string>): TodosByDate {
  if (ids.size === 0) return map;
  let next: TodosByDate | null = null;
  for (const [key, list] of Object.entries(map)) {
    if (!list.some((todo) => ids.has(todo.id))) continue;
    next ??= { ...map };
    next[key] = list.filter((todo) => !ids.has(todo.id));
  }
  return next ?? map;
}
