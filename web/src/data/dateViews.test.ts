// Date views: a day shows the pinned items of other days first, then its own pinned items, then
// the rest, each item once; pinned items of the inbox stay out of every day.

import { describe, expect, it } from "vitest";
import { collectAllPinnedPostIts, getPostItsForDateView, getTraysForDateView, mergePinnedFirst } from "./dateViews";
import type { PostItWidget, Widget } from "./widgetTypes";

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

describe("trays", () => {
  const trays = [tray("t-inbox", "inbox"), tray("t-10", "2026-03-10"), tray("t-pin", "2026-03-01", true), tray("t-pin-inbox", "inbox", true)];

  it("shows pinned trays of other days first and no pinned inbox tray", () => {
    expect(ids(getTraysForDateView(trays, "2026-03-10"))).toEqual(["t-pin", "t-10"]);
  });
});
