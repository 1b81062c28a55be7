import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DESK_BOARDS_STORAGE_KEY, cleanDeskBoards, cleanStoredDeskBoards } from "./deskBoards";
import { parseSidebarGroups } from "./sidebarGroups";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe("sidebar groups", () => {
  it.each([
    [null, { todos: true, notes: true, trays: true }],
    ['{"todos":false}', { todos: false, notes: true, trays: true }],
    ['{"todos":"false","notes":0,"trays":false}', { todos: true, notes: true, trays: false }],
    ["[false,false]", { todos: true, notes: true, trays: true }],
    ["{not json", { todos: true, notes: true, trays: true }],
    ["null", { todos: true, notes: true, trays: true }],
  ])("%s reads as %o", (text, groups) => {
    expect(parseSidebarGroups(text)).toEqual(groups);
  });
});

describe("desk boards", () => {
  const now = new Date("2026-12-13T10:00:00.000Z");

  it("drops what a board cannot hold and fills missing creation times", () => {
    const stored = [
      {
        id: "b1",
        name: "Desk",
        items: [
          { id: "i1", type: "todo_board", sourceId: "s", x: 1, y: 2, createdAt: "t", todos: [{ dateKey: "2026-12-01", todoId: "t1" }, { dateKey: 3 }, null] },
          { id: "i2", type: "sticker", sourceId: "s", x: 1, y: 2 }, // unknown type
          { id: "i3", type: "memo_single", sourceId: "s", x: "1", y: 2 }, // x not a number
          { id: "i4", type: "memo_single", sourceId: "s", x: 0, y: 0, todos: [{ dateKey: "a", todoId: "b" }] },
          "not an item",
        ],
      },
      { id: "b2" }, // no name
      { id: "b3", name: "Empty", createdAt: "2026-01-01T00:00:00.000Z", items: "none" },
    ];
    expect(cleanDeskBoards(stored, now)).toEqual([
      {
        id: "b1",
        name: "Desk",
        createdAt: now.toISOString(),
        items: [
          { id: "i1", type: "todo_board", sourceId: "s", x: 1, y: 2, createdAt: "t", todos: [{ dateKey: "2026-12-01", todoId: "t1" }] },
          { id: "i4", type: "memo_single", sourceId: "s", x: 0, y: 0, createdAt: now.toISOString() },
        ],
      },
      { id: "b3", name: "Empty", createdAt: "2026-01-01T00:00:00.000Z", items: [] },
    ]);
  });

  it.each([["{broken"], ['{"id":"b"}'], [null]])("an unreadable stored value %s is written back as an empty list", (text) => {
    if (text !== null) localStorage.setItem(DESK_BOARDS_STORAGE_KEY, text);
    expect(cleanStoredDeskBoards(now)).toEqual([]);
    expect(localStorage.getItem(DESK_BOARDS_STORAGE_KEY)).toBe("[]");
  });
});
