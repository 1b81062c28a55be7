// What one day shows: its own items plus every pinned item of another day, pinned ones first,
// for todos, memos and trays alike, and the sidebar counts built on that. Pinned items of the
// inbox are never carried into a day.

import { INBOX_DATE_KEY, getDateKey } from "./dateKeys";
import {
  countActiveInboxTodos,
  getDoneTodayTemplateIds,
  getTodosTodayBadgeCount,
  isTodoActionableForViewDate,
  type Todo,
  type TodosByDate,
} from "./todoRecords";
import type { PostItWidget, Widget } from "./widgetTypes";

type Identified = { id: string };

/** Pinned extras not already among the day's items, then the day's pinned items, then the rest. */
export function mergePinnedFirst<T extends Identified>(
  dayItems: readonly T[],
  pinnedExtras: readonly T[],
  isPinned: (item: T) => boolean,
): T[] {
  const dayIds = new Set(dayItems.map((item) => item.id));
  return [
    ...pinnedExtras.filter((item) => !dayIds.has(item.id)),
    ...dayItems.filter(isPinned),
    ...dayItems.filter((item) => !isPinned(item)),
  ];
}

const isPinnedTodo = (todo: Todo): boolean => Boolean(todo.pinned) && !todo.completed;

/** Every open pinned todo outside the inbox, each id once, in key order and list order. */
function collectAllPinnedTodos(map: TodosByDate): Todo[] {
  const seen = new Set<string>();
  const pinned: Todo[] = [];
  for (const [key, list] of Object.entries(map)) {
    if (key === INBOX_DATE_KEY) continue;
    for (const todo of list) {
      if (isPinnedTodo(todo) && !seen.has(todo.id)) {
        seen.add(todo.id);
        pinned.push(todo);
      }
    }
  }
  return pinned;
}

export function getTodosForDateView(map: TodosByDate, key: string): Todo[] {
  return mergePinnedFirst(map[key] ?? [], collectAllPinnedTodos(map), isPinnedTodo);
}

export function countActiveTodosForDateView(map: TodosByDate, key: string): number {
  const done = getDoneTodayTemplateIds(map, key);
  return getTodosForDateView(map, key).filter((todo) => isTodoActionableForViewDate(todo, done)).length;
}

const isPostIt = (widget: Widget): widget is PostItWidget => widget.type === "postit";
const isPinnedPostIt = (memo: PostItWidget): boolean => memo.pinned === true;

export function collectAllPinnedPostIts(widgets: readonly Widget[]): PostItWidget[] {
  return widgets.filter((widget): widget is PostItWidget => isPostIt(widget) && isPinnedPostIt(widget) && widget.date !== INBOX_DATE_KEY);
}

export function getPostItsForDateView(widgets: readonly Widget[], key: string): PostItWidget[] {
  const day = widgets.filter((widget): widget is PostItWidget => isPostIt(widget) && widget.date === key);
  return mergePinnedFirst(day, collectAllPinnedPostIts(widgets), isPinnedPostIt);
}

// What the date views read of a tray; the trays' own folder holds the whole record.
type DatedTray = Identified & { dateKey: string; pinned?: boolean };

const isPinnedTray = (tray: DatedTray): boolean => tray.pinned === true;

export function collectAllPinnedTrays<T extends DatedTray>(trays: readonly T[]): T[] {
  return trays.filter((tray) => isPinnedTray(tray) && tray.dateKey !== INBOX_DATE_KEY);
}

export function getTraysForDateView<T extends DatedTray>(trays: readonly T[], key: string): T[] {
  return mergePinnedFirst(
    trays.filter((tray) => tray.dateKey === key),
    collectAllPinnedTrays(trays),
    isPinnedTray,
  );
}

export type SidebarBadgeCounts = { inbox: number; planner: number; todosToday: number };

/** The board sidebar's counts; a count of 0 or less is not shown. */
export function getSidebarBadgeCounts(
  todos: TodosByDate,
  widgets: readonly Widget[],
  trays: readonly DatedTray[],
  plannerDateKey: string | null,
  now: Date = new Date(),
): SidebarBadgeCounts {
  const today = getDateKey(now);
  const day = plannerDateKey ?? today;
  return {
    inbox:
      countActiveInboxTodos(todos) +
      widgets.filter((widget) => isPostIt(widget) && widget.date === INBOX_DATE_KEY).length +
      trays.filter((tray) => tray.dateKey === INBOX_DATE_KEY).length,
    planner:
      countActiveTodosForDateView(todos, day) + getPostItsForDateView(widgets, day).length + getTraysForDateView(trays, day).length,
    todosToday: getTodosTodayBadgeCount(todos, today),
  };
}
