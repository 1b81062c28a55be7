import { describe, expect, it } from "vitest";
import type { Todo, TodosByDate } from "@/todos/todoRecords";
import { boardTodoListCallbacks } from "./boardTodoActions";
import { todosTodaySections } from "./TodosTodayView";
import { upcomingDayKeys } from "./TodosUpcomingView";

const todo = (id: string, fields: Partial<Todo> = {}): Todo => ({ id, text: id, completed: false, createdAt: 0, updatedAt: 0, ...fields });
const ids = (list: readonly Todo[]) => list.map((item) => item.id);

describe("today's todos", () => {
  const today = "2026-12-13";

  it("lists pinned templates of any day by key, today's own and overdue days, leaving out done and logged ones", () => {
    const map: TodosByDate = {
      "2026-12-20": [todo("pinned-next-week", { pinned: true }), todo("later")],
      "2026-12-10": [todo("three-days-ago"), todo("done-earlier", { completed: true })],
      "2026-12-13": [
        todo("today"),
        todo("pinned-today", { pinned: true }),
        todo("log", { completed: true, pinnedTemplateId: "pinned-daily" }),
      ],
      "2026-12-01": [todo("pinned-daily", { pinned: true })],
      inbox: [todo("undated"), todo("pinned-undated", { pinned: true })],
    };
    const sections = todosTodaySections(map, today);
    expect(sections.pinned.map((block) => [block.key, ids(block.todos)])).toEqual([
      ["2026-12-13", ["pinned-today"]],
      ["2026-12-20", ["pinned-next-week"]],
    ]);
    expect(ids(sections.today)).toEqual(["today"]);
    expect(sections.overdue.map((block) => [block.key, ids(block.todos)])).toEqual([["2026-12-10", ["three-days-ago"]]]);
  });
});

describe("postponing from a pinned list", () => {
  it.each([
    ["a pinned todo stored next week moves to today", "pinned-next-week", { "2026-12-13": ["stays"], "2026-12-20": [] }],
    ["a todo no longer in the list's day stays where it is", "elsewhere", { "2026-12-13": ["stays"], "2026-12-20": ["pinned-next-week"] }],
  ])("%s", (_name, id, expected) => {
    let map: TodosByDate = {
      "2026-12-13": [todo("stays")],
      "2026-12-20": [todo("pinned-next-week", { pinned: true })],
      "2026-12-01": [todo("elsewhere", { pinned: true })],
    };
    const set = (change: TodosByDate | ((current: TodosByDate) => TodosByDate)) => {
      map = typeof change === "function" ? change(map) : change;
    };
    const callbacks = boardTodoListCallbacks(set, () => map, { listKey: "2026-12-20", viewKey: "2026-12-13", postponeTo: "2026-12-13", postponeFromListKey: true });
    callbacks.onPostpone(id);
    const moved = id === "pinned-next-week";
    expect(ids(map["2026-12-13"])).toEqual(moved ? [id, ...expected["2026-12-13"]] : expected["2026-12-13"]);
    expect(ids(map["2026-12-20"])).toEqual(expected["2026-12-20"]);
    expect(ids(map["2026-12-01"])).toEqual(["elsewhere"]);
  });
});

describe("upcoming days", () => {
  it.each([
    ["nothing scheduled: the next three days", {}, ["2026-12-14", "2026-12-15", "2026-12-16"]],
    [
      "a day ten days ahead with an open todo",
      { "2026-12-23": [todo("a")] },
      ["2026-12-14", "2026-12-15", "2026-12-16", "2026-12-23"],
    ],
    [
      "later days with only pinned, done or logged todos, or in the past",
      {
        "2026-12-23": [todo("p", { pinned: true })],
        "2026-12-24": [todo("d", { completed: true })],
        "2026-12-25": [todo("l", { pinnedTemplateId: "p" })],
        "2026-12-01": [todo("old")],
        inbox: [todo("i")],
      },
      ["2026-12-14", "2026-12-15", "2026-12-16"],
    ],
    [
      "later days ascending across the year",
      { "2027-01-02": [todo("b")], "2026-12-30": [todo("a")] },
      ["2026-12-14", "2026-12-15", "2026-12-16", "2026-12-30", "2027-01-02"],
    ],
  ])("%s", (_name, map: TodosByDate, days) => {
    expect(upcomingDayKeys(map, "2026-12-13")).toEqual(days);
  });

  // A day ahead whose "Add task" input holds a draft stays listed while the draft is there, its
  // last todo done or not; a draft of a day that is today or past by now belongs to that day's
  // input elsewhere (the Today view, the planner), never to Upcoming.
  it.each<[string, TodosByDate, string[], string[]]>([
    ["a draft on a day whose only todo is done", { "2026-12-19": [todo("d", { completed: true })] }, ["2026-12-19"], ["2026-12-14", "2026-12-15", "2026-12-16", "2026-12-19"]],
    ["a draft on a day that also has work, and one on a next day", { "2026-12-19": [todo("a")] }, ["2026-12-19", "2026-12-15"], ["2026-12-14", "2026-12-15", "2026-12-16", "2026-12-19"]],
    ["drafts kept from yesterday and for today", {}, ["2026-12-12", "2026-12-13"], ["2026-12-14", "2026-12-15", "2026-12-16"]],
    ["a draft of a past day that still has open work", { "2026-12-10": [todo("a")] }, ["2026-12-10"], ["2026-12-14", "2026-12-15", "2026-12-16"]],
    ["drafts under names that are no day", {}, ["2026-02-30", "inbox", "soon"], ["2026-12-14", "2026-12-15", "2026-12-16"]],
  ])("%s", (_name, map, draftDays, days) => {
    expect(upcomingDayKeys(map, "2026-12-13", draftDays)).toEqual(days);
  });
});
