// The pure todo operations: completing and reopening keep the open-then-completed order, a
// recurring template gets one daily log per day and unticking a log deletes (and tombstones) it,
// pinning follows the kind rules and clears a template's fade marks, moves from the inbox and
// across keys stamp what they move and put it in front, reorders never lose a todo, and the
// today badge counts pinned, overdue and today's actionable todos once each. Day arithmetic runs
// in the user's time zone across a daylight-saving change and month and year ends.

import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A zone with daylight-saving changes: 2026-03-29 has 23 hours there and 2026-10-25 has 25.
const zoneBefore = process.env.TZ;
process.env.TZ = "Europe/Berlin";
afterAll(() => {
  process.env.TZ = zoneBefore;
});

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));

import { addDaysToDateKey, getDateKey, isCalendarDateKey, isExistingCalendarDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { addPinnedSettledFade, getPinnedSettledFadeIds } from "./pinnedSettledFades";
import * as records from "./todoRecords";
import type { Todo, TodosByDate } from "./todoRecords";
import { getDeletedTodoIdSet } from "@/data/tombstones";

const NOW = new Date(2026, 2, 10, 9, 30).getTime();

function todo(id: string, fields: Partial<Todo> = {}): Todo {
  return { id, text: id, completed: false, createdAt: 1, updatedAt: 1, ...fields };
}

const ids = (list: Todo[] | undefined) => (list ?? []).map((item) => item.id);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});

afterEach(() => {
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("date keys", () => {
  it.each([
    // [start key, days, expected]
    ["2026-01-31", 1, "2026-02-01"],
    ["2026-12-31", 1, "2027-01-01"],
    ["2028-02-28", 1, "2028-02-29"],
    ["2026-03-01", -1, "2026-02-28"],
    // Across the spring and autumn changes of zones that have them: still one calendar day.
    ["2026-03-07", 1, "2026-03-08"],
    ["2026-03-28", 2, "2026-03-30"],
    ["2026-10-24", 2, "2026-10-26"],
    ["2026-11-01", 1, "2026-11-02"],
  ])("%s plus %i days is %s", (key, days, expected) => {
    expect(addDaysToDateKey(key, days)).toBe(expected);
  });

  it("raises the date library's error for a key that names no day", () => {
    expect(() => addDaysToDateKey("2026-02-30", 1)).toThrow("Invalid time value");
    expect(() => addDaysToDateKey("inbox", 1)).toThrow("Invalid time value");
  });

  it.each([
    ["2026-03-10", true, true],
    ["2026-02-30", true, false],
    ["2026-3-1", false, false],
    ["inbox", false, false],
  ])("%s: form %s, existing %s", (key, form, existing) => {
    expect(isCalendarDateKey(key)).toBe(form);
    expect(isExistingCalendarDateKey(key)).toBe(existing);
  });

  it("counts the 23-hour and the 25-hour day as one day each", () => {
    const hours = (from: string, to: string) =>
      (parseDateKeyToLocalDate(to).getTime() - parseDateKeyToLocalDate(from).getTime()) / 3_600_000;
    expect(hours("2026-03-29", "2026-03-30")).toBe(23);
    expect(hours("2026-10-25", "2026-10-26")).toBe(25);
    expect(addDaysToDateKey("2026-03-29", 1)).toBe("2026-03-30");
    expect(addDaysToDateKey("2026-10-25", 1)).toBe("2026-10-26");
    expect(getDateKey(new Date(parseDateKeyToLocalDate("2026-03-29").getTime() + 23 * 3_600_000 - 1))).toBe("2026-03-29");
  });

  it("reads a key as local midnight and writes a local date back", () => {
    const date = parseDateKeyToLocalDate("2026-03-29");
    expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([2026, 2, 29, 0]);
    expect(getDateKey(new Date(2026, 2, 29, 23, 59))).toBe("2026-03-29");
  });
});

describe("completing and reopening", () => {
  it("places a completed todo first among the completed, a reopened one last among the open", () => {
    const map: TodosByDate = { "2026-03-10": [todo("a"), todo("b"), todo("c", { completed: true, completedAt: "x" })] };
    const done = records.toggleTodoInKey(map, "2026-03-10", "a");
    expect(ids(done["2026-03-10"])).toEqual(["b", "a", "c"]);
    expect(done["2026-03-10"][1]).toMatchObject({ completed: true, completedAt: new Date(NOW).toISOString(), updatedAt: NOW });
    const reopened = records.toggleTodoInKey(done, "2026-03-10", "c");
    expect(ids(reopened["2026-03-10"])).toEqual(["b", "c", "a"]);
    expect(reopened["2026-03-10"][1]).not.toHaveProperty("completedAt");
    expect(records.toggleTodoInKey(map, "2026-03-10", "zz")).toBe(map);
  });

  it("gives a template one daily log per day; unticking the log deletes and tombstones it", () => {
    const template = todo("tpl", { pinned: true });
    const map: TodosByDate = { "2026-03-01": [template], "2026-03-10": [todo("x"), todo("y", { completed: true })] };
    const ticked = records.toggleTodoForView(map, "2026-03-10", "tpl");
    const day = ticked["2026-03-10"];
    expect(day).toHaveLength(3);
    const log = day[1];
    expect(log).toMatchObject({ text: "tpl", completed: true, pinned: false, pinnedTemplateId: "tpl" });
    expect(log.id).not.toBe("tpl");
    expect(ticked["2026-03-01"][0]).toEqual(template);
    expect(records.getDoneTodayTemplateIds(ticked, "2026-03-10")).toEqual(new Set(["tpl"]));
    expect(records.toggleTodoForView(ticked, "2026-03-10", "tpl")).toBe(ticked);

    const unticked = records.toggleTodoForView(ticked, "2026-03-10", log.id);
    expect(ids(unticked["2026-03-10"])).toEqual(["x", "y"]);
    expect(getDeletedTodoIdSet().has(log.id)).toBe(true);
  });

  it("keeps a template's logs on each day of a month and across the daylight-saving change", () => {
    let map: TodosByDate = { "2026-03-01": [todo("tpl", { pinned: true })] };
    let key = "2026-03-01";
    const keys: string[] = [];
    for (let day = 0; day < 35; day += 1) {
      map = records.toggleTodoForView(map, key, "tpl");
      keys.push(key);
      key = addDaysToDateKey(key, 1);
    }
    expect(key).toBe("2026-04-05");
    for (const dayKey of keys) expect(records.getDoneTodayTemplateIds(map, dayKey)).toEqual(new Set(["tpl"]));
    expect(new Set(keys).size).toBe(35);
    expect(records.isRecurringPinnedTemplate(map["2026-03-01"][0])).toBe(true);
  });
});

describe("pinning", () => {
  it.each([
    ["an open todo", todo("t"), true],
    ["a completed todo", todo("t", { completed: true }), false],
    ["a daily log", todo("t", { completed: true, pinnedTemplateId: "tpl" }), false],
  ])("%s can be pinned: %s", (_name, item, pinnable) => {
    const map: TodosByDate = { "2026-03-10": [item] };
    const next = records.toggleTodoPinnedAcrossKeys(map, "t");
    if (pinnable) expect(next["2026-03-10"][0]).toMatchObject({ pinned: true, updatedAt: NOW });
    else expect(next).toBe(map);
  });

  it("unpinning a template removes its fade marks on every day", () => {
    addPinnedSettledFade("2026-03-09", "tpl");
    addPinnedSettledFade("2026-03-10", "tpl");
    addPinnedSettledFade("2026-03-10", "other");
    const next = records.toggleTodoPinnedAcrossKeys({ "2026-03-01": [todo("tpl", { pinned: true })] }, "tpl");
    expect(next["2026-03-01"][0].pinned).toBe(false);
    expect(getPinnedSettledFadeIds("2026-03-09")).toEqual(new Set());
    expect(getPinnedSettledFadeIds("2026-03-10")).toEqual(new Set(["other"]));
  });
});

describe("moves and reorders", () => {
  const base = (): TodosByDate => ({
    inbox: [todo("i1"), todo("i2"), todo("i3")],
    "2026-03-09": [todo("a"), todo("b")],
    "2026-03-10": [todo("c")],
  });

  it("adds at the top of a local day or the inbox and reads a day's list as a copy", () => {
    const lateEvening = new Date(2026, 2, 9, 23, 30);
    const map = records.addTodoToInbox(records.addTodoToDate(base(), lateEvening, todo("new")), todo("i0"));
    expect(ids(map["2026-03-09"])).toEqual(["new", "a", "b"]);
    expect(ids(map.inbox)).toEqual(["i0", "i1", "i2", "i3"]);

    const read = records.getTodosForDate(map, lateEvening);
    expect(ids(read)).toEqual(["new", "a", "b"]);
    read.pop();
    expect(ids(map["2026-03-09"])).toEqual(["new", "a", "b"]);
    expect(records.getTodosForDate(map, new Date(2026, 2, 11))).toEqual([]);
  });

  it.each([
    ["to the inbox itself", ["i1"], "inbox", null],
    ["ids not in the inbox", ["a", "zz"], "2026-03-10", null],
    ["in the order of ids, before the target's todos", ["i3", "i1"], "2026-03-10", ["i3", "i1", "c"]],
  ])("scheduling from the inbox %s", (_name, moved, target, expected) => {
    const map = base();
    const next = records.scheduleTodosFromInbox(map, moved, target);
    if (expected === null) {
      expect(next).toBe(map);
      return;
    }
    expect(ids(next[target])).toEqual(expected);
    expect(ids(next.inbox)).toEqual(["i2"]);
    expect(next[target][0].updatedAt).toBe(NOW);
  });

  it("moves across keys in key order, leaving named todos already in the target in place", () => {
    const next = records.bulkMoveTodosAcrossKeys(base(), ["c", "b", "i2", "a"], "2026-03-10");
    expect(ids(next["2026-03-10"])).toEqual(["i2", "a", "b", "c"]);
    expect(ids(next.inbox)).toEqual(["i1", "i3"]);
    expect(next["2026-03-10"][3].updatedAt).toBe(1);
    expect(records.bulkMoveTodosAcrossKeys(base(), [], "inbox")).toEqual(base());
  });

  it("postpones to the next calendar day and moves from a date", () => {
    const map = base();
    const postponed = records.postponeTodoToNextDay(map, new Date(2026, 2, 9, 18), "b");
    expect(ids(postponed["2026-03-10"])).toEqual(["b", "c"]);
    expect(records.moveTodosToDate(map, new Date(2026, 2, 9), ["a"], "2026-03-09")).toBe(map);
  });

  it("reorders one group and keeps todos the order leaves out", () => {
    const map: TodosByDate = { k: [todo("a"), todo("d", { completed: true }), todo("b"), todo("c"), todo("e", { completed: true })] };
    expect(ids(records.reorderTodosInKey(map, "k", false, ["c", "zz", "a"]).k)).toEqual(["c", "a", "b", "d", "e"]);
    expect(ids(records.reorderTodosInKey(map, "k", true, ["e", "d"]).k)).toEqual(["a", "b", "c", "e", "d"]);
  });

  it("deletes across keys and records every id", () => {
    const next = records.bulkDeleteTodosAcrossKeys(base(), ["a", "i1"]);
    expect(ids(next["2026-03-09"])).toEqual(["b"]);
    expect(ids(next.inbox)).toEqual(["i2", "i3"]);
    expect(getDeletedTodoIdSet()).toEqual(new Set(["a", "i1"]));
  });
});

describe("counts", () => {
  it("counts yesterday's, today's and a pinned todo of next week; not the inbox, done ones or a template done today", () => {
    const map: TodosByDate = {
      inbox: [todo("in")],
      "2026-03-09": [todo("yesterday"), todo("old-done", { completed: true })],
      "2026-03-10": [todo("today"), todo("log", { completed: true, pinnedTemplateId: "tpl-done" })],
      "2026-03-17": [todo("pinned-next-week", { pinned: true }), todo("plain-next-week")],
      "2026-03-01": [todo("tpl-done", { pinned: true })],
    };
    expect(records.getTodosTodayBadgeCount(map, "2026-03-10")).toBe(3);
    expect(records.countActiveInboxTodos(map)).toBe(1);
    expect(records.hasScheduledNonPinnedTodos(map, "2026-03-17")).toBe(true);
    expect(records.hasScheduledNonPinnedTodos({ k: [todo("p", { pinned: true })] }, "k")).toBe(false);
  });
});
