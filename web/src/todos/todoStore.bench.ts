// Load, merge and save of 10,000 todos over a year of days, with 2,000 todo tombstones stored
// (the cap): each should stay under one frame (16 ms). Run: npx vitest bench --run src/data
import { bench, describe } from "vitest";
import { addDaysToDateKey } from "@/data/dateKeys";
import { getTodosForDateView } from "./todoDateViews";
import type { Todo, TodosByDate } from "./todoRecords";
import { loadTodos, mergeTodoMaps, saveTodos } from "./todoStore";

const TODOS = 10_000;
const DAYS = 365;

function makeMap(): TodosByDate {
  const map: TodosByDate = {};
  let key = "2026-01-01";
  const keys: string[] = [];
  for (let day = 0; day < DAYS; day += 1) {
    keys.push(key);
    map[key] = [];
    key = addDaysToDateKey(key, 1);
  }
  for (let index = 0; index < TODOS; index += 1) {
    const todo: Todo = {
      id: `00000000-0000-4000-8000-${String(index).padStart(12, "0")}`,
      text: `할 일 ${index} — task number ${index}`,
      completed: index % 3 === 0,
      createdAt: 1_767_225_600_000 + index,
      updatedAt: 1_767_225_600_000 + index,
      ...(index % 3 === 0 ? { completedAt: "2026-01-01T00:00:00.000Z" } : {}),
      ...(index % 500 === 1 ? { pinned: true } : {}),
    };
    map[keys[index % DAYS]].push(todo);
  }
  return map;
}

const base = makeMap();
window.localStorage.setItem("ombrelute-completedAt-migration-v1", "1");
window.localStorage.setItem(
  "om_tombstones_todos_v1",
  JSON.stringify(Array.from({ length: 2000 }, (_, index) => `deleted-${index}`)),
);
window.localStorage.setItem("ombrelute-todos", JSON.stringify(base));

// The other window's copy: one todo edited later.
const other = structuredClone(base);
other["2026-01-01"][0] = { ...other["2026-01-01"][0], text: "edited", updatedAt: Date.now() };

let edit = 0;

describe("todos, 10,000", () => {
  bench("loadTodos", () => {
    loadTodos();
  });

  bench("mergeTodoMaps", () => {
    mergeTodoMaps(base, other);
  });

  bench("saveTodos, one todo changed", () => {
    edit += 1;
    const next = { ...base, "2026-06-01": [{ ...base["2026-06-01"][0], text: `edit ${edit}`, updatedAt: Date.now() + edit }, ...base["2026-06-01"].slice(1)] };
    saveTodos(next);
  });

  bench("saveTodos, nothing changed", () => {
    saveTodos(loadTodos());
  });

  bench("getTodosForDateView", () => {
    getTodosForDateView(base, "2026-06-01");
  });
});
