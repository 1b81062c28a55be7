import { describe, expect, it } from "vitest";
import { keepUnchangedTodos, sameRecord } from "./unchangedRecords";

// Records shaped like the todos, whose store keeps them by date key.
type Todo = { id: string; text: string; completed: boolean; createdAt: number; updatedAt: number; completedAt?: number; pinned?: boolean };
type TodosByDate = Record<string, Todo[]>;

const todo = (id: string, fields: Partial<Todo> = {}): Todo => ({ id, text: id, completed: false, createdAt: 1, updatedAt: 1, ...fields });
const reparsed = <T,>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

describe("sameRecord", () => {
  it.each([
    ["the same fields", todo("a"), reparsed(todo("a")), true],
    ["a field holding undefined against an absent one", todo("a", { completedAt: undefined }), reparsed(todo("a")), true],
    ["a changed field", todo("a"), todo("a", { text: "b" }), false],
    ["an added field", todo("a"), todo("a", { pinned: true }), false],
    ["a removed field", todo("a", { pinned: false }), todo("a"), false],
    ["equal nested values", { id: "a", tags: ["x"] }, { id: "a", tags: ["x"] }, true],
    ["different nested values", { id: "a", tags: ["x"] }, { id: "a", tags: ["y"] }, false],
  ])("%s", (_case, a, b, same) => {
    expect(sameRecord(a, b)).toBe(same);
  });
});

describe("keepUnchangedTodos", () => {
  const shown: TodosByDate = { "2026-12-13": [todo("a"), todo("b")], "2026-12-14": [todo("c")] };

  it("gives back the shown map when a reload holds the same todos", () => {
    expect(keepUnchangedTodos(shown, reparsed(shown))).toBe(shown);
  });

  it("keeps the unchanged todos and lists and takes the changed ones", () => {
    const next = reparsed(shown);
    next["2026-12-13"][1] = todo("b", { completed: true, updatedAt: 2 });
    const kept = keepUnchangedTodos(shown, next);
    expect(kept).toEqual(next);
    expect(kept["2026-12-13"][0]).toBe(shown["2026-12-13"][0]);
    expect(kept["2026-12-13"][1]).toBe(next["2026-12-13"][1]);
    expect(kept["2026-12-14"]).toBe(shown["2026-12-14"]);
  });

  it.each([
    ["a new todo", { "2026-12-13": [todo("n"), todo("a"), todo("b")], "2026-12-14": [todo("c")] }],
    ["a removed todo", { "2026-12-13": [todo("a")], "2026-12-14": [todo("c")] }],
    ["a new order", { "2026-12-13": [todo("b"), todo("a")], "2026-12-14": [todo("c")] }],
    ["a removed date", { "2026-12-13": [todo("a"), todo("b")] }],
    ["a new date", { ...shown, "2026-12-15": [todo("d")] }],
    ["a todo moved to another date", { "2026-12-13": [todo("a")], "2026-12-14": [todo("b"), todo("c")] }],
  ])("follows the reload on %s", (_case, next: TodosByDate) => {
    const kept = keepUnchangedTodos(shown, reparsed(next));
    expect(kept).not.toBe(shown);
    expect(kept).toEqual(next);
  });
});
