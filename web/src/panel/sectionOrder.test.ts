// The stored section order and visibility read back to safe values, and a drop keeps a hidden
// section's place among the others.

import { describe, expect, it } from "vitest";
import { moveBoardSection, parseBoardSectionOrder, parseWidgetVisibility, shownSections, type BoardSectionId } from "./sectionOrder";

describe("stored section order", () => {
  it.each<[string | null, BoardSectionId[]]>([
    [null, ["todo", "memo", "tray"]],
    ['["tray","todo","memo"]', ["tray", "todo", "memo"]],
    ['["tray","tray","memo"]', ["todo", "memo", "tray"]], // a repeat leaves one missing
    ['["memo","paper","tray","todo"]', ["memo", "tray", "todo"]], // unknown members dropped
    ['["memo","memo","tray","todo"]', ["memo", "tray", "todo"]], // repeats dropped
    ['["todo","memo"]', ["todo", "memo", "tray"]],
    ['{"0":"tray"}', ["todo", "memo", "tray"]],
    ["not json", ["todo", "memo", "tray"]],
  ])("%s", (text, order) => {
    expect(parseBoardSectionOrder(text)).toEqual(order);
  });
});

describe("stored visibility", () => {
  it.each([
    [null, { todo: true, memo: true, tray: true }],
    ["[false]", { todo: true, memo: true, tray: true }],
    ["{broken", { todo: true, memo: true, tray: true }],
    ['{"memo":false,"tray":0,"todo":"false"}', { todo: true, memo: false, tray: true }],
  ])("%s", (text, visibility) => {
    expect(parseWidgetVisibility(text)).toEqual(visibility);
  });
});

describe("moving a section", () => {
  const order: BoardSectionId[] = ["todo", "memo", "tray"];

  it("with the memo section off, the tray section dropped on the todo section goes first and the memo section stays after", () => {
    expect(shownSections(order, { todo: true, memo: false, tray: true })).toEqual(["todo", "tray"]);
    expect(moveBoardSection(order, "tray", "todo")).toEqual(["tray", "todo", "memo"]);
  });

  it.each<[BoardSectionId, BoardSectionId, BoardSectionId[]]>([
    ["todo", "tray", ["memo", "tray", "todo"]],
    ["memo", "todo", ["memo", "todo", "tray"]],
  ])("%s dropped on %s", (dragged, target, next) => {
    expect(moveBoardSection(order, dragged, target)).toEqual(next);
  });

  it("a drop on itself changes nothing", () => {
    expect(moveBoardSection(order, "memo", "memo")).toBe(order);
  });
});
