// The widget list's pure operations: reading stored records, placing memos within a date, the
// field patches and the save merge that lets two windows edit different fields of one memo, and
// a window's list after a notice of the storage-change bus.

import { describe, expect, it } from "vitest";
import {
  applyWidgetPatchesToState,
  buildPostItColorPatch,
  buildPostItContentPatch,
  bulkDeletePostIts,
  mergeWidgetsForSave,
  movePostItsToDate,
  normalizeWidget,
  normalizeWidgetList,
  prependPostItForDate,
  reorderPostItsForDate,
  syncWidgetsStateFromPayload,
  togglePostItPinInWidgets,
} from "./widgetRecords";
import type { PostItWidget, Widget, WidgetPatch } from "@/data/widgetTypes";
import { storedMemo as memo } from "./testing/memos";

const NOW = new Date("2026-03-02T09:00:00.000Z");


const ids = (list: readonly Widget[]) => list.map((widget) => widget.id);

describe("reading stored records", () => {
  it("gives a member without a type a yellow, unpinned, empty memo dated by its creation", () => {
    expect(normalizeWidget({ id: "  m1 ", createdAt: "2026-02-27T23:10:00.000Z" }, NOW)).toEqual({
      id: "m1",
      type: "postit",
      date: "2026-02-27",
      createdAt: "2026-02-27T23:10:00.000Z",
      x: 0,
      y: 0,
      z_index: 0,
      parent_id: null,
      content: "",
      created_at: "2026-02-27T23:10:00.000Z",
      updated_at: "2026-02-27T23:10:00.000Z",
      pinned: false,
      color: "yellow",
    });
  });

  it.each<[string, Record<string, unknown>, Partial<Widget>]>([
    ["an unknown type reads as a memo", { type: "sticker" }, { type: "postit" }],
    ["pinned counts only when exactly true", { pinned: "true" }, { pinned: false }],
    ["a stored pin", { pinned: true }, { pinned: true }],
    ["an unknown colour is yellow", { color: "green" }, { color: "yellow" }],
    ["pink stays pink", { color: "pink" }, { color: "pink" }],
    ["mistyped places are 0, a mistyped parent null", { x: "3", y: Number.NaN, z_index: 4, parent_id: 7 }, { x: 0, y: 0, z_index: 4, parent_id: null }],
    ["updated_at defaults to created_at", { created_at: "2026-03-01T10:00:00.000Z" }, { updated_at: "2026-03-01T10:00:00.000Z" }],
    ["a mistyped creation time is now", { createdAt: 17, date: "inbox" }, { createdAt: NOW.toISOString(), date: "inbox" }],
    ["a todo widget keeps only a list of todos", { type: "todo", todos: "x" }, { type: "todo", todos: [] }],
    ["a paper keeps text child ids", { type: "paper", children_ids: ["a", 2, "b"] }, { type: "paper", title: "", children_ids: ["a", "b"] }],
    ["unknown fields are kept", { future: { a: 1 } }, { future: { a: 1 } } as Partial<Widget>],
  ])("%s", (_name, stored, expected) => {
    expect(normalizeWidget({ id: "w", createdAt: "2026-03-01T08:00:00.000Z", ...stored }, NOW)).toMatchObject(expected);
  });

  it("gives a blank id a new one, keeps the first of a repeated id and skips members without an id", () => {
    const list = normalizeWidgetList(
      [{ id: "a", content: "first" }, null, "text", { content: "no id" }, { id: "a", content: "second" }, { id: "  " }, { id: 5 }],
      NOW,
    );
    expect(list.map((widget) => (widget as PostItWidget).content)).toEqual(["first", "", ""]);
    expect(list[1].id).toMatch(/^[0-9a-f-]{36}$/);
    expect(list[2].id).toBe("5");
  });
});

describe("placing memos", () => {
  const list: Widget[] = [
    memo("a1", { date: "2026-03-01" }),
    memo("b1"),
    { ...memo("shell"), type: "todo", todos: [] } as unknown as Widget,
    memo("b2"),
    memo("a2", { date: "2026-03-01" }),
  ];

  it.each([
    ["before the first memo of the date", "2026-03-02", ["a1", "new", "b1", "shell", "b2", "a2"]],
    ["at the head when the date has none", "inbox", ["new", "a1", "b1", "shell", "b2", "a2"]],
  ])("prepends %s", (_name, date, expected) => {
    expect(ids(prependPostItForDate(list, date, memo("new", { date })))).toEqual(expected);
  });

  it.each<[string, string, string[], string[] | "unchanged"]>([
    ["reorders within the places the date's memos hold", "2026-03-02", ["b2", "b1"], ["a1", "b2", "shell", "b1", "a2"]],
    ["ignores ids of other dates and repeats", "2026-03-02", ["a1", "b2", "b2", "b1"], ["a1", "b2", "shell", "b1", "a2"]],
    ["leaves the list when an id of the date is missing", "2026-03-02", ["b2"], "unchanged"],
    ["leaves the list for a date without memos", "inbox", ["a1"], "unchanged"],
    ["leaves the list when the order is the same", "2026-03-01", ["a1", "a2"], "unchanged"],
  ])("%s", (_name, date, order, expected) => {
    const next = reorderPostItsForDate(list, date, order);
    if (expected === "unchanged") expect(next).toBe(list);
    else expect(ids(next)).toEqual(expected);
  });

  it("moves memos in the order named before the target date's first memo and stamps them", () => {
    const next = movePostItsToDate(list, ["b2", "missing", "b1"], "2026-03-01", NOW);
    expect(ids(next)).toEqual(["b2", "b1", "a1", "shell", "a2"]);
    expect(next.slice(0, 2)).toMatchObject([
      { date: "2026-03-01", updated_at: NOW.toISOString() },
      { date: "2026-03-01", updated_at: NOW.toISOString() },
    ]);
    expect(movePostItsToDate(list, ["missing"], "inbox", NOW)).toBe(list);
    expect(ids(movePostItsToDate(list, ["a2"], "inbox", NOW))).toEqual(["a2", "a1", "b1", "shell", "b2"]);
  });

  it("bulk-deletes the named widgets, and answers the same list when none is named", () => {
    expect(ids(bulkDeletePostIts(list, ["b1", "shell"]))).toEqual(["a1", "b2", "a2"]);
    expect(bulkDeletePostIts(list, ["missing"])).toBe(list);
  });
});

describe("patches", () => {
  const list: Widget[] = [memo("m", { pinned: false, color: "yellow" }), memo("n")];
  const time = "2026-03-02T10:00:00.000Z";

  it("builds content and colour patches and toggles a pin with its patch", () => {
    expect(buildPostItContentPatch("m", "text", time)).toEqual({ id: "m", content: "text", updated_at: time });
    expect(buildPostItColorPatch("m", "blue", time)).toEqual({ id: "m", color: "blue", updated_at: time });
    const toggled = togglePostItPinInWidgets(list, "m", time)!;
    expect(toggled.patch).toEqual({ id: "m", pinned: true, updated_at: time });
    expect(toggled.next[0]).toMatchObject({ pinned: true, updated_at: time, content: "m" });
    expect(togglePostItPinInWidgets(list, "missing", time)).toBeNull();
  });

  it("overwrites only the fields a patch defines, on memos only", () => {
    const next = applyWidgetPatchesToState(list, [{ id: "m", color: "pink" }, { id: "m", content: "new" }, { id: "x", pinned: true }]);
    expect(next[0]).toEqual({ ...list[0], color: "pink", content: "new" });
    expect(next[1]).toBe(list[1]);
    expect(applyWidgetPatchesToState(list, [{ id: "x", pinned: true }])).toBe(list);
    expect(applyWidgetPatchesToState(list, [])).toBe(list);
  });
});

describe("the save merge", () => {
  const T0 = "2026-03-02T08:00:00.000Z";
  const T1 = "2026-03-02T08:00:01.000Z";
  const T2 = "2026-03-02T08:00:02.000Z";
  const stored = memo("m", { content: "stored", updated_at: T1, pinned: true, color: "pink" });

  it.each<[string, Partial<PostItWidget>, WidgetPatch | undefined, Partial<PostItWidget>]>([
    ["no patch, local newer: the local memo", { content: "local", updated_at: T2, pinned: false, color: "blue" }, undefined, { content: "local", updated_at: T2, pinned: false, color: "blue" }],
    ["no patch, a tie goes to the saving window", { content: "local", updated_at: T1, color: "blue" }, undefined, { content: "local", updated_at: T1, color: "blue" }],
    ["no patch, stored newer: the stored memo", { content: "local", updated_at: T0 }, undefined, { content: "stored", updated_at: T1, pinned: true, color: "pink" }],
    ["a content edit keeps the stored pin and colour", { content: "local", updated_at: T2, pinned: false, color: "blue" }, { id: "m", content: "local", updated_at: T2 }, { content: "local", updated_at: T2, pinned: true, color: "pink" }],
    ["a content edit on an older copy still writes its text with the newer time", { content: "local", updated_at: T0, color: "blue" }, { id: "m", content: "local", updated_at: T0 }, { content: "local", updated_at: T1, pinned: true, color: "pink" }],
    ["a pin edit takes its own time", { content: "local", updated_at: T0 }, { id: "m", pinned: false, updated_at: T2 }, { content: "stored", pinned: false, updated_at: T2, color: "pink" }],
    ["a pin edit without a time goes one millisecond past both copies", { updated_at: T0 }, { id: "m", pinned: false }, { pinned: false, updated_at: "2026-03-02T08:00:01.001Z" }],
    ["a colour edit keeps the stored pin", { content: "local", updated_at: T2, pinned: false }, { id: "m", color: "blue", updated_at: T2 }, { content: "local", color: "blue", pinned: true, updated_at: T2 }],
  ])("%s", (_name, local, patch, expected) => {
    const [merged] = mergeWidgetsForSave([memo("m", local)], [stored], { patches: patch && [patch] }, new Date(T0));
    expect(merged).toMatchObject(expected);
  });

  it("takes the local colour when the stored memo has none, and stamps now plus 1 ms when neither has a time", () => {
    const bare = memo("m", { updated_at: "" });
    delete bare.color;
    const [content] = mergeWidgetsForSave([memo("m", { color: "blue", updated_at: "" })], [bare], { patches: [{ id: "m", content: "x" }] });
    expect(content).toMatchObject({ color: "blue" });
    const [pin] = mergeWidgetsForSave([memo("m", { updated_at: "" })], [bare], { patches: [{ id: "m", pinned: true }] }, NOW);
    expect(pin).toMatchObject({ pinned: true, updated_at: "2026-03-02T09:00:00.001Z" });
  });

  it("keeps the local order and every local widget, then the stored widgets it lacks unless deleted", () => {
    const merged = mergeWidgetsForSave(
      [memo("b"), memo("gone"), memo("a")],
      [memo("a"), memo("c"), memo("d"), memo("e")],
      { deletedIds: ["d", "gone"] },
    );
    expect(ids(merged)).toEqual(["b", "gone", "a", "c", "e"]);
  });
});

describe("a window's list after a widgets notice", () => {
  const state: Widget[] = [memo("a"), memo("b")];
  const reloaded = [memo("fresh")];
  const reload = () => reloaded;

  it.each<[string, Parameters<typeof syncWidgetsStateFromPayload>[1], Widget[] | "reload"]>([
    ["patches apply to the widgets still held", { keys: ["widgets"], widgetPatches: [{ id: "b", content: "B" }, { id: "zz", content: "?" }] }, [memo("a"), memo("b", { content: "B" })]],
    ["deletions drop widgets and then patches apply", { deletedWidgetIds: ["a"], widgetPatches: [{ id: "a", color: "blue" }, { id: "b", color: "blue" }] }, [memo("b", { color: "blue" })]],
    ["deletions alone need no reload", { keys: ["widgets"], deletedWidgetIds: ["b"] }, [memo("a")]],
    ["anything else reloads", { keys: ["widgets"] }, "reload"],
  ])("%s", (_name, notice, expected) => {
    const next = syncWidgetsStateFromPayload(state, notice, reload);
    if (expected === "reload") expect(next).toBe(reloaded);
    else expect(next).toEqual(expected);
  });

  // Two saves of one memo in the other window, their notices delivered in either order: the window
  // ends up showing the later one, never the earlier.
  const earlier: WidgetPatch = { id: "m", content: "draft", updated_at: "2026-03-02T09:00:01.000Z" };
  const later: WidgetPatch = { id: "m", content: "draft, finished", updated_at: "2026-03-02T09:00:02.000Z" };
  const shownBefore = [memo("m", { content: "", updated_at: "2026-03-02T09:00:00.000Z" })];
  const stored = [memo("m", { content: "draft, finished", updated_at: later.updated_at })];
  it.each<[string, WidgetPatch[][]]>([
    ["in the order they were sent", [[earlier], [later]]],
    ["the later one first", [[later], [earlier]]],
    ["each twice, as both carriers deliver it", [[later], [later], [earlier], [earlier]]],
    ["both in one notice", [[earlier, later]]],
  ])("patches of one memo arriving %s leave the later content", (_name, notices) => {
    let shown: readonly Widget[] = shownBefore;
    for (const patches of notices) shown = syncWidgetsStateFromPayload(shown, { keys: ["widgets"], widgetPatches: patches }, () => stored);
    expect(shown).toEqual(stored);
  });

  it("takes a patch without a time, and one as new as the memo shown", () => {
    const shown = [memo("m", { updated_at: later.updated_at })];
    const fail = () => {
      throw new Error("reloaded");
    };
    expect(syncWidgetsStateFromPayload(shown, { widgetPatches: [{ id: "m", pinned: true }] }, fail)).toEqual([
      memo("m", { updated_at: later.updated_at, pinned: true }),
    ]);
    expect(syncWidgetsStateFromPayload(shown, { widgetPatches: [{ ...later, color: "pink" }] }, fail)).toEqual([
      memo("m", { ...later, color: "pink" }),
    ]);
  });
});
