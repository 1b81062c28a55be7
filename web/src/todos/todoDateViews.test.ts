// The todos of a day: pinned todos of other keys first, each once; a template done by a daily log
// is listed but not counted; a completed pinned todo stays on its own day.

import { describe, expect, it } from "vitest";
import { countActiveTodosForDateView, getTodosForDateView } from "./todoDateViews";
import type { Todo, TodosByDate } from "./todoRecords";

function todo(id: string, fields: Partial<Todo> = {}): Todo {
  return { id, text: id, completed: false, createdAt: 1, updatedAt: 1, ...fields };
}

const ids = (list: Array<{ id: string }>) => list.map((item) => item.id);

describe("todos", () => {
  const map: TodosByDate = {
    "2026-03-12": [todo("p2", { pinned: true }), todo("dup", { pinned: true })],
    "2026-03-01": [todo("tpl", { pinned: true }), todo("dup", { pinned: true })],
    "2026-03-10": [todo("open"), todo("log", { completed: true, pinnedTemplateId: "tpl" }), todo("done", { completed: true })],
    inbox: [todo("inbox-pinned", { pinned: true })],
  };

  it("lists pinned todos of other keys in key order, each once, then the day's own", () => {
    expect(ids(getTodosForDateView(map, "2026-03-10"))).toEqual(["p2", "dup", "tpl", "open", "log", "done"]);
  });

  it("lists a template done on the day but does not count it", () => {
    // p2, dup and open; tpl is listed (above) but done by its log.
    expect(countActiveTodosForDateView(map, "2026-03-10")).toBe(3);
    // p2, dup and tpl, which has no log on this day.
    expect(countActiveTodosForDateView(map, "2026-03-11")).toBe(3);
    expect(countActiveTodosForDateView({ ...map, "2026-03-11": [todo("log2", { completed: true, pinnedTemplateId: "tpl" })] }, "2026-03-11")).toBe(2);
  });

  it("does not show a completed pinned todo on other days", () => {
    const withDone: TodosByDate = { "2026-03-01": [todo("x", { pinned: true, completed: true })], "2026-03-02": [] };
    expect(getTodosForDateView(withDone, "2026-03-02")).toEqual([]);
  });
});
