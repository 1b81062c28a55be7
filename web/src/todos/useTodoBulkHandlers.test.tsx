// The todo kind's bulk move: `onBulkMoveTodosToDate` takes the named todos of one key to the front
// of another and leaves those of other keys; the page's handlers move a selection stored under
// several keys key by key, the target then listing them in the order of the map's keys.

import { act, renderHook } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Todo, TodosByDate } from "@/todos/todoRecords";
import { MultiSelectProvider, useBulkHandlerRegistry, useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import { todoBulkMoveToDate, useTodoBulkHandlers } from "./useTodoBulkHandlers";

const todo = (id: string): Todo => ({ id, text: id, completed: false, createdAt: 1, updatedAt: 1 });
const mapOf = (keys: Record<string, string[]>): TodosByDate =>
  Object.fromEntries(Object.entries(keys).map(([key, ids]) => [key, ids.map(todo)]));
const idsOf = (map: TodosByDate) =>
  Object.fromEntries(Object.entries(map).filter(([, list]) => list.length > 0).map(([key, list]) => [key, list.map((item) => item.id)]));

describe("onBulkMoveTodosToDate", () => {
  it.each<{ name: string; ids: string[]; source: string; target: string; after: Record<string, string[]> }>([
    { name: "the named todos of the source key go in front of the target's", ids: ["a", "b"], source: "2026-12-10", target: "2026-12-12", after: { "2026-12-10": ["c"], "2026-12-12": ["a", "b", "t"], inbox: ["x"] } },
    { name: "from the inbox", ids: ["x"], source: "inbox", target: "2026-12-12", after: { "2026-12-10": ["a", "b", "c"], "2026-12-12": ["x", "t"] } },
    { name: "a named todo of another key stays", ids: ["a", "x"], source: "2026-12-10", target: "2026-12-12", after: { "2026-12-10": ["b", "c"], "2026-12-12": ["a", "t"], inbox: ["x"] } },
    { name: "to its own key, nothing", ids: ["a"], source: "2026-12-10", target: "2026-12-10", after: { "2026-12-10": ["a", "b", "c"], "2026-12-12": ["t"], inbox: ["x"] } },
  ])("$name", ({ ids, source, target, after }) => {
    let map = mapOf({ "2026-12-10": ["a", "b", "c"], "2026-12-12": ["t"], inbox: ["x"] });
    const setTodos = (next: TodosByDate | ((current: TodosByDate) => TodosByDate)) => {
      map = typeof next === "function" ? next(map) : next;
    };
    todoBulkMoveToDate(setTodos)(ids, target, source);
    expect(idsOf(map)).toEqual(after);
  });
});

describe("the page's todo moves", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("moves a selection of several keys key by key, in the order of the map's keys", async () => {
    const wrapper = ({ children }: { children: ReactNode }) => <MultiSelectProvider>{children}</MultiSelectProvider>;
    const { result } = renderHook(
      () => {
        const [todos, setTodos] = useState(mapOf({ inbox: ["x"], "2026-12-10": ["a", "b"], "2026-12-11": ["c"], "2026-12-20": ["t"] }));
        useTodoBulkHandlers(todos, setTodos);
        return { todos, selection: useMultiSelect(), registry: useBulkHandlerRegistry() };
      },
      { wrapper },
    );
    // Selected in another order than the map's.
    act(() => ["c", "b", "x"].forEach((id) => result.current.selection.toggleTodo(id)));
    await act(async () => {
      const moved = result.current.registry.todoBulkHandlersRef.current!.runMoveFadeToDate!("2026-12-20");
      await vi.runAllTimersAsync();
      await moved;
    });
    expect(idsOf(result.current.todos)).toEqual({ "2026-12-10": ["a"], "2026-12-20": ["x", "b", "c", "t"] });
  });
});
