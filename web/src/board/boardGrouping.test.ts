import { describe, expect, it } from "vitest";
import { en } from "@/core/i18n/dictionaries/en";
import type { Todo, TodosByDate } from "@/todos/todoRecords";
import { doneGroupOf, doneMonthLabel, groupDoneTodos } from "./doneTodoGroups";
import { groupHistory, historyMonthLabel, recentlyEdited } from "./historyGroups";
import { formatRelativeTime, shortKeyDate } from "./relativeTime";

const local = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min);

describe("done todo groups", () => {
  // Thursday 3 December 2026: this week's Monday is 30 November, in the previous month.
  const now = local(2026, 12, 3, 15);

  it.each([
    ["earlier today", local(2026, 12, 3, 0, 1), "today"],
    ["this week's Monday at midnight, in the previous month", local(2026, 11, 30, 0, 0), "this-week"],
    ["the Sunday before, in the previous month", local(2026, 11, 29, 23, 59), "2026-11"],
    ["yesterday", local(2026, 12, 2, 9), "this-week"],
    ["a later day (a clock that went back)", local(2026, 12, 5, 9), "this-week"],
    ["the same month of last year", local(2025, 12, 3, 9), "2025-12"],
  ])("%s", (_name, completed, group) => {
    expect(doneGroupOf(completed, now)).toBe(group);
  });

  it("puts the start of the month before this week's Monday into this month", () => {
    // Thursday 17 December: Monday is the 14th, the 2nd is earlier in the same month.
    expect(doneGroupOf(local(2026, 12, 2), local(2026, 12, 17))).toBe("this-month");
  });

  const done = (id: string, completedAt?: string): Todo => ({
    id,
    text: id,
    completed: true,
    completedAt,
    createdAt: 0,
    updatedAt: 0,
  });

  it("orders groups today, week, month, then months newest first, and entries newest first", () => {
    const thursday = local(2026, 12, 17, 15);
    const map: TodosByDate = {
      "2025-03-02": [done("march-last-year", local(2025, 3, 2).toISOString())],
      "2026-03-04": [done("march", local(2026, 3, 4).toISOString())],
      "2026-12-02": [done("month", local(2026, 12, 2).toISOString()), { ...done("open"), completed: false }],
      "2026-12-15": [done("week-early", local(2026, 12, 14, 8).toISOString()), done("week-late", local(2026, 12, 16).toISOString())],
      inbox: [done("no-time")],
    };
    const groups = groupDoneTodos(map, thursday);
    expect(groups.map((group) => [group.group, group.entries.map((entry) => entry.todo.id)])).toEqual([
      ["today", ["no-time"]],
      ["this-week", ["week-late", "week-early"]],
      ["this-month", ["month"]],
      ["2026-03", ["march"]],
      ["2025-03", ["march-last-year"]],
    ]);
    expect(groups.find((group) => group.group === "today")?.entries[0].key).toBe("inbox");
    // Both March groups carry the month's name alone.
    expect(doneMonthLabel("2026-03", "en")).toBe("March");
    expect(doneMonthLabel("2025-03", "en")).toBe("March");
  });
});

describe("relative time", () => {
  const now = local(2026, 12, 13, 12).getTime();
  const s = 1000;
  const m = 60 * s;
  const h = 60 * m;
  const d = 24 * h;

  it.each([
    [now + 5 * m, "just now"], // the future
    [now - 59 * s, "just now"],
    [now - 90 * s, "1m ago"],
    [now - 59 * m, "59m ago"],
    [now - 60 * m, "1h ago"],
    [now - 23 * h - 59 * m, "23h ago"],
    [now - 24 * h, "yesterday"],
    [now - 47 * h, "yesterday"],
    [now - 2 * d, "2d ago"],
    [now - 6 * d, "6d ago"],
    [now - 7 * d, "1w ago"],
    [now - 29 * d, "4w ago"],
    [now - 30 * d, "1mo ago"],
    [now - 364 * d, "12mo ago"],
    [now - 365 * d, "1y ago"],
    [now - 800 * d, "2y ago"],
    [Number.NaN, "just now"],
  ])("%d reads %s", (then, text) => {
    expect(formatRelativeTime(then, now, en)).toBe(text);
  });

  it.each([
    ["inbox", "Inbox"],
    ["2026-03-05", "Mar 5"],
    ["odd", "odd"],
  ])("the date of key %s reads %s", (key, text) => {
    expect(shortKeyDate(key, "en", en)).toBe(text);
  });
});

describe("note and tray history", () => {
  type Item = { id: string; key: string; created: number; edited: number };
  const item = (id: string, key: string, created = 0, edited = 0): Item => ({ id, key, created, edited });
  const keyOf = (entry: Item) => entry.key;

  it("splits by the key's age with future days among the last seven, months newest first", () => {
    const sections = groupHistory(
      [
        item("old-march", "2025-03-10"),
        item("tomorrow", "2026-12-14"),
        item("week-edge", "2026-12-06"),
        item("month-edge", "2026-11-13"),
        item("before-month", "2026-11-12"),
        item("march-b", "2026-03-01", 1),
        item("march-a", "2026-03-01", 2),
        item("undated", "inbox"),
      ],
      keyOf,
      (entry) => entry.created,
      "2026-12-13",
    );
    expect(sections.map((section) => [section.key, section.items.map((entry) => entry.id)])).toEqual([
      ["recent7", ["tomorrow", "week-edge"]],
      ["recent30", ["month-edge"]],
      ["2026-11", ["before-month"]],
      ["2026-03", ["march-a", "march-b"]],
      ["2025-03", ["old-march"]],
    ]);
    expect(historyMonthLabel("2026-03", 2026, "en")).toBe("Mar");
    expect(historyMonthLabel("2025-03", 2026, "en")).toBe("Mar 2025");
  });

  it("leaves out empty sections and the inbox", () => {
    expect(groupHistory([item("a", "inbox")], keyOf, () => 0, "2026-12-13")).toEqual([]);
    expect(groupHistory([item("a", "2020-01-01")], keyOf, () => 0, "2026-12-13").map((s) => s.key)).toEqual(["2020-01"]);
  });

  it("lists the ten newest edits outside the inbox", () => {
    const items = Array.from({ length: 12 }, (_, index) => item(`m${index}`, "2026-12-01", 0, index));
    items.push(item("undated", "inbox", 0, 100));
    const recent = recentlyEdited(items, keyOf, (entry) => entry.edited);
    expect(recent.map((entry) => entry.id)).toEqual(["m11", "m10", "m9", "m8", "m7", "m6", "m5", "m4", "m3", "m2"]);
  });
});
