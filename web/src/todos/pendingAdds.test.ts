// Tasks typed into an add input and held in storage: the next start adds each exactly once, on its
// day and under the id it was held with, and never one that was stored or deleted meanwhile.

import { afterEach, describe, expect, it } from "vitest";
import { holdPendingAdd, recoverPendingAdds } from "./pendingAdds";
import { recordDeletedTodoIds } from "@/data/tombstones";
import { TODOS_STORAGE_KEY, loadTodos, saveTodos } from "./todoStore";

const held = (id: string, text: string, dateKey = "2026-12-13") => ({ id, text, dateKey, createdAt: 5 });
const stored = () => Object.fromEntries(Object.entries(loadTodos()).map(([key, list]) => [key, list.map((todo) => [todo.id, todo.text])]));
const heldKeys = () => Object.keys(localStorage).filter((key) => key.startsWith("ombrelute-pending-add:"));

afterEach(() => localStorage.clear());

describe("pending adds", () => {
  it("adds a held task at the next start once, under its id and day, and lets it go", () => {
    saveTodos({ "2026-12-13": [{ id: "old", text: "old", completed: false, createdAt: 1, updatedAt: 1 }] });
    holdPendingAdd("panel", held("typed", "  typed before the quit  "));
    expect(recoverPendingAdds()).toEqual(["typed"]);
    expect(stored()).toEqual({ "2026-12-13": [["typed", "typed before the quit"], ["old", "old"]] });
    expect(heldKeys()).toEqual([]);
    expect(recoverPendingAdds()).toEqual([]);
    expect(stored()["2026-12-13"]).toHaveLength(2);
  });

  it.each<[string, () => void]>([
    ["already stored under its id", () => saveTodos({ "2026-12-13": [{ id: "t", text: "t", completed: false, createdAt: 1, updatedAt: 1 }] })],
    ["deleted since", () => recordDeletedTodoIds(["t"])],
    ["blank", () => holdPendingAdd("panel", held("t", "   "))],
    ["unreadable", () => localStorage.setItem("ombrelute-pending-add:panel", "{not json")],
    ["on no calendar day", () => localStorage.setItem("ombrelute-pending-add:panel", JSON.stringify(held("t", "x", "someday")))],
  ])("a held task %s is not added, and is let go", (_name, arrange) => {
    holdPendingAdd("panel", held("t", "typed"));
    arrange();
    const before = localStorage.getItem(TODOS_STORAGE_KEY);
    expect(recoverPendingAdds()).toEqual([]);
    expect(localStorage.getItem(TODOS_STORAGE_KEY)).toBe(before);
    expect(heldKeys()).toEqual([]);
  });

  it("an emptied input lets its held task go", () => {
    holdPendingAdd("panel", held("t", "typed"));
    holdPendingAdd("panel", null);
    expect(heldKeys()).toEqual([]);
  });
});
