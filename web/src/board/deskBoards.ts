// The user's stored desk boards: no view shows them, but the board keeps the list well formed so
// that a later version can read it. Cleaned once at every board start.

import { storageSetItem } from "@/core/storage/storage";

export const DESK_BOARDS_STORAGE_KEY = "om_desk_boards";

type DeskTodoRef = { dateKey: string; todoId: string };
type DeskItem = {
  id: string;
  type: "todo_board" | "memo_single";
  sourceId: string;
  x: number;
  y: number;
  createdAt: string;
  todos?: DeskTodoRef[];
};
export type DeskBoard = { id: string; name: string; createdAt: string; items: DeskItem[] };

type Loose = Record<string, unknown>;
const isObject = (value: unknown): value is Loose => value !== null && typeof value === "object" && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === "string";
const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function cleanItem(value: unknown, nowIso: string): DeskItem | null {
  if (!isObject(value)) return null;
  const { id, type, sourceId, x, y, createdAt, todos } = value;
  if (!isText(id) || (type !== "todo_board" && type !== "memo_single") || !isText(sourceId) || !isNumber(x) || !isNumber(y)) {
    return null;
  }
  const item: DeskItem = { id, type, sourceId, x, y, createdAt: isText(createdAt) ? createdAt : nowIso };
  if (type === "todo_board") {
    item.todos = (Array.isArray(todos) ? todos : []).flatMap((ref): DeskTodoRef[] =>
      isObject(ref) && isText(ref.dateKey) && isText(ref.todoId) ? [{ dateKey: ref.dateKey, todoId: ref.todoId }] : [],
    );
  }
  return item;
}

/** Drops what a desk board cannot hold and fills a missing creation time with now. */
export function cleanDeskBoards(value: unknown, now: Date = new Date()): DeskBoard[] {
  if (!Array.isArray(value)) return [];
  const nowIso = now.toISOString();
  return value.flatMap((board): DeskBoard[] => {
    if (!isObject(board) || !isText(board.id) || !isText(board.name)) return [];
    const items = (Array.isArray(board.items) ? board.items : []).flatMap((item) => cleanItem(item, nowIso) ?? []);
    return [{ id: board.id, name: board.name, createdAt: isText(board.createdAt) ? board.createdAt : nowIso, items }];
  });
}

/** Reads, cleans and writes back the stored list; an unreadable value reads as an empty list. */
export function cleanStoredDeskBoards(now: Date = new Date()): DeskBoard[] {
  let stored: unknown = [];
  try {
    const text = localStorage.getItem(DESK_BOARDS_STORAGE_KEY);
    stored = text === null ? [] : JSON.parse(text);
  } catch {
    stored = [];
  }
  const boards = cleanDeskBoards(stored, now);
  storageSetItem(DESK_BOARDS_STORAGE_KEY, JSON.stringify(boards));
  return boards;
}
