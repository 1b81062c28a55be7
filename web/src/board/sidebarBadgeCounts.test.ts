// The sidebar counts add the todos, memos and trays the inbox, the planner day and today show.

import { describe, expect, it } from "vitest";
import type { Todo, TodosByDate } from "@/todos/todoRecords";
import { storedMemo } from "@/memos/testing/memos";
import type { Widget } from "@/data/widgetTypes";
import { getSidebarBadgeCounts } from "./sidebarBadgeCounts";

function todo(id: string, fields: Partial<Todo> = {}): Todo {
  return { id, text: id, completed: false, createdAt: 1, updatedAt: 1, ...fields };
}

function tray(id: string, dateKey: string, pinned?: boolean) {
  return { id, items: [], createdAt: 1, updatedAt: 1, dateKey, ...(pinned === undefined ? {} : { pinned }) };
}

describe("sidebar badges", () => {
  const trays = [tray("t-inbox", "inbox"), tray("t-10", "2026-03-10"), tray("t-pin", "2026-03-01", true), tray("t-pin-inbox", "inbox", true)];

  it("counts the inbox, the planner day and today's todos", () => {
    const todos: TodosByDate = {
      inbox: [todo("i1"), todo("i2", { completed: true })],
      "2026-03-10": [todo("a")],
      "2026-03-09": [todo("overdue")],
    };
    const widgets: Widget[] = [storedMemo("m-inbox", { date: "inbox", content: "" }), storedMemo("m-10", { date: "2026-03-10" }), storedMemo("m-pin", { date: "2026-02-01", pinned: true })];
    const now = new Date(2026, 2, 10, 15);
    expect(getSidebarBadgeCounts(todos, widgets, trays, null, now)).toEqual({ inbox: 1 + 1 + 2, planner: 1 + 2 + 2, todosToday: 2 });
    expect(getSidebarBadgeCounts(todos, widgets, trays, "2026-03-09", now).planner).toBe(1 + 1 + 1);
  });
});
