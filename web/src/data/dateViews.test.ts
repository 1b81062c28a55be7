// Date views: a day shows the pinned items of other days first, then its own pinned items, then
// the rest, each item once; pinned items of the inbox stay out of every day; a template done by
// a daily log is listed but not counted; the sidebar counts add todos, memos and trays.

import { describe, expect, it } from "vitest";
import {
  collectAllPinnedPostIts,
  countActiveTodosForDateView,
  getPostItsForDateView,
  getSidebarBadgeCounts,
  getTodosForDateView,
  getTraysForDateView,
  mergePinnedFirst,
} from "./dateViews";
import type { Todo, TodosByDate } from "./todoRecords";
import type { PostItWidget, Widget } from "./widgetTypes";

function todo(id: string, fields: Partial<Todo> = {}): Todo {
  return { id, text: id, completed: false, createdAt: 1, updatedAt: 1, ...fields };
}

function memo(id: string, date: string, fields: Partial<PostItWidget> = {}): PostItWidget {
  const time = "2026-03-01T00:00:00.000Z";
  return {
    id, type: "postit", date, content: id, createdAt: time, created_at: time, updated_at: time,
    x: 0, y: 0, z_index: 0, parent_id: null, ...fields,
  };
}

function tray(id: string, dateKey: string, pinned?: boolean) {
  return { id, items: [], createdAt: 1, updatedAt: 1, dateKey, ...(pinned === undefined ? {} : { pinned }) };
}

const ids = (list: Array<{ id: string }>) => list.map((item) => item.id);

describe("mergePinnedFirst", () => {
  it("puts extras not of the day first, then the day's pinned, then the rest, each in order", () => {
    const day = [{ id: "a", p: false }, { id: "b", p: true }, { id: "c", p: false }, { id: "d", p: true }];
    const extras = [{ id: "x", p: true }, { id: "b", p: true }, { id: "y", p: true }];
    expect(ids(mergePinnedFirst(day, extras, (item) => item.p))).toEqual(["x", "y", "b", "d", "a", "c"]);
  });
});

describe("memos", () => {
  const widgets: Widget[] = [
    memo("plain-20", "2024-05-20"),
    memo("pinned-01", "2024-05-01", { pinned: true }),
    memo("other-01", "2024-05-01"),
    memo("pinned-inbox", "inbox", { pinned: true }),
    { id: "shell", type: "todo", date: "2024-05-20", createdAt: "", x: 0, y: 0, z_index: 0, parent_id: null, todos: [] },
  ];

  it.each([
    ["a later day shows the pinned memo first", "2024-05-20", ["pinned-01", "plain-20"]],
    ["its own day shows it once, first", "2024-05-01", ["pinned-01", "other-01"]],
    ["a day before it shows it too", "2024-04-30", ["pinned-01"]],
  ])("%s", (_name, key, expected) => {
    expect(ids(getPostItsForDateView(widgets, key))).toEqual(expected);
  });

  it("never carries a pinned inbox memo into a day", () => {
    expect(ids(collectAllPinnedPostIts(widgets))).toEqual(["pinned-01"]);
    expect(ids(getPostItsForDateView(widgets, "inbox"))).toEqual(["pinned-01", "pinned-inbox"]);
  });
});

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

describe("trays and badges", () => {
  const trays = [tray("t-inbox", "inbox"), tray("t-10", "2026-03-10"), tray("t-pin", "2026-03-01", true), tray("t-pin-inbox", "inbox", true)];

  it("shows pinned trays of other days first and no pinned inbox tray", () => {
    expect(ids(getTraysForDateView(trays, "2026-03-10"))).toEqual(["t-pin", "t-10"]);
  });

  it("counts the inbox, the planner day and today's todos", () => {
    const todos: TodosByDate = {
      inbox: [todo("i1"), todo("i2", { completed: true })],
      "2026-03-10": [todo("a")],
      "2026-03-09": [todo("overdue")],
    };
    const widgets: Widget[] = [memo("m-inbox", "inbox", { content: "" }), memo("m-10", "2026-03-10"), memo("m-pin", "2026-02-01", { pinned: true })];
    const now = new Date(2026, 2, 10, 15);
    expect(getSidebarBadgeCounts(todos, widgets, trays, null, now)).toEqual({ inbox: 1 + 1 + 2, planner: 1 + 2 + 2, todosToday: 2 });
    expect(getSidebarBadgeCounts(todos, widgets, trays, "2026-03-09", now).planner).toBe(1 + 1 + 1);
  });
});
