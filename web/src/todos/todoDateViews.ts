// The todos one day shows: its own plus every open pinned todo of another day, pinned ones first.

import { INBOX_DATE_KEY } from "@/data/dateKeys";
import { mergePinnedFirst } from "@/data/dateViews";
import { getDoneTodayTemplateIds, isTodoActionableForViewDate, type Todo, type TodosByDate } from "./todoRecords";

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
