import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { INTEGRATED_BOARD_PAGE_KEYS, SECTION_COLLAPSE_STORAGE_KEY, parseSectionCollapseStore } from "./sectionCollapse";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

// A fresh module acts as a new page load.
async function freshStore() {
  vi.resetModules();
  return import("./sectionCollapse");
}
afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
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

  it("keeps the sections of the panel and of every board view apart", async () => {
    const { getIntegratedBoardSectionOpen, setIntegratedBoardSectionOpen } = await freshStore();
    INTEGRATED_BOARD_PAGE_KEYS.forEach((page, index) => setIntegratedBoardSectionOpen(page, "tray", index % 2 === 0));
    expect(INTEGRATED_BOARD_PAGE_KEYS.map((page) => [page, getIntegratedBoardSectionOpen(page, "tray")])).toEqual([
      ["ombrelute", true],
      ["inbox", false],
      ["today", true],
      ["todos-today", false],
      ["todos-upcoming", true],
      ["todos-done", false],
      ["notes-recent", true],
      ["notes-history", false],
      ["trays-recent", true],
      ["trays-history", false],
    ]);
  });

  it("removes an older local copy at its first read without taking it over", async () => {
    const { getIntegratedBoardSectionOpen } = await freshStore();
    localStorage.setItem(SECTION_COLLAPSE_STORAGE_KEY, '{"inbox":{"todo":false}}');
    expect(getIntegratedBoardSectionOpen("inbox", "todo")).toBe(true);
    expect(localStorage.getItem(SECTION_COLLAPSE_STORAGE_KEY)).toBeNull();
  });
});
