import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseBoardSectionOrder } from "./boardSectionOrder";
import { DESK_BOARDS_STORAGE_KEY, cleanDeskBoards, cleanStoredDeskBoards } from "./deskBoards";
import { SECTION_COLLAPSE_STORAGE_KEY, parseSectionCollapseStore } from "./sectionCollapseStore";
import { parseSidebarGroups } from "./sidebarGroups";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

// A fresh module acts as a new page load.
async function freshStore() {
  vi.resetModules();
  return import("./sectionCollapseStore");
}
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

describe("section collapse store", () => {
  it.each([
    ['{"inbox":{"todo":false,"memo":"no"},"today":[],"x":null}', { inbox: { todo: false } }],
    ["[1]", {}],
    ["broken", {}],
    [null, {}],
  ])("%s parses to %o", (text, store) => {
    expect(parseSectionCollapseStore(text)).toEqual(store);
  });

  it("keeps sections per page in session storage, open unless recorded", async () => {
    const { getIntegratedBoardSectionOpen, loadIntegratedBoardPageSections, saveIntegratedBoardPageSections, setIntegratedBoardSectionOpen } =
      await freshStore();
    setIntegratedBoardSectionOpen("inbox", "memo", false);
    saveIntegratedBoardPageSections("todos-upcoming", { "2026-12-14": false, "2026-12-15": true });
    expect(getIntegratedBoardSectionOpen("inbox", "memo")).toBe(false);
    expect(getIntegratedBoardSectionOpen("inbox", "todo")).toBe(true);
    expect(getIntegratedBoardSectionOpen("inbox", "tray", false)).toBe(false);
    expect(getIntegratedBoardSectionOpen("today", "memo")).toBe(true);
    expect(loadIntegratedBoardPageSections("todos-upcoming")).toEqual({ "2026-12-14": false, "2026-12-15": true });
    expect(JSON.parse(sessionStorage.getItem(SECTION_COLLAPSE_STORAGE_KEY) ?? "{}")).toEqual({
      inbox: { memo: false },
      "todos-upcoming": { "2026-12-14": false, "2026-12-15": true },
    });
    expect(localStorage.getItem(SECTION_COLLAPSE_STORAGE_KEY)).toBeNull();
  });

  it("removes an older local copy at its first read without taking it over", async () => {
    const { getIntegratedBoardSectionOpen } = await freshStore();
    localStorage.setItem(SECTION_COLLAPSE_STORAGE_KEY, '{"inbox":{"todo":false}}');
    expect(getIntegratedBoardSectionOpen("inbox", "todo")).toBe(true);
    expect(localStorage.getItem(SECTION_COLLAPSE_STORAGE_KEY)).toBeNull();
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

describe("planner section order", () => {
  it.each([
    ['["tray","todo","memo"]', ["tray", "todo", "memo"]],
    ['["tray","tray","todo","memo","x"]', ["tray", "todo", "memo"]],
    ['["tray","todo"]', ["todo", "memo", "tray"]],
    ['{"0":"tray"}', ["todo", "memo", "tray"]],
    ["nope", ["todo", "memo", "tray"]],
    [null, ["todo", "memo", "tray"]],
  ])("%s reads as %o", (text, order) => {
    expect(parseBoardSectionOrder(text)).toEqual(order);
  });
});
