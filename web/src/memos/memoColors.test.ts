// The memo colours: the three in their order, any other value read as yellow, and every class of
// every state drawn with the colour table's values.

import { describe, expect, it } from "vitest";
import {
  MEMO_COLORS,
  MEMO_COLOR_STYLE,
  getMemoChipClass,
  getMemoDarkBorderClass,
  getMemoGradientClasses,
  getMemoSurfaceClasses,
  normalizeMemoColor,
} from "./memoColors";

describe("memo colours", () => {
  it("are yellow, pink and blue; anything else reads as yellow", () => {
    expect(MEMO_COLORS).toEqual(["yellow", "pink", "blue"]);
    expect(["pink", "blue", "yellow", "green", "Pink", undefined, 3].map(normalizeMemoColor)).toEqual([
      "pink",
      "blue",
      "yellow",
      "yellow",
      "yellow",
      "yellow",
      "yellow",
    ]);
  });

  it("gives each colour its surface, hover and dark accent", () => {
    expect(MEMO_COLOR_STYLE).toEqual({
      yellow: { surface: "#FFF9D0", hover: "#F9F3C5", darkAccent: "#D9CE78" },
      pink: { surface: "#FAE4E8", hover: "#F8DDE3", darkAccent: "#D998A8" },
      blue: { surface: "#D9EBF7", hover: "#D0E5F4", darkAccent: "#7AB8D8" },
    });
  });

  it.each(MEMO_COLORS)("%s draws with its table values in every state", (color) => {
    const { surface, hover, darkAccent } = MEMO_COLOR_STYLE[color];
    const words = (classes: string) => classes.split(" ");
    expect(words(getMemoChipClass(color))).toEqual([`bg-[${surface}]`, `dark:bg-[${darkAccent}]`]);
    expect(getMemoDarkBorderClass(color)).toBe(`dark:border-l-[${darkAccent}]`);
    expect(words(getMemoGradientClasses(color))).toEqual(expect.arrayContaining([`from-[${surface}]`, `group-hover:from-[${hover}]`]));

    const idle = words(getMemoSurfaceClasses(color));
    expect(idle).toEqual(expect.arrayContaining([`bg-[${surface}]`, `hover:bg-[${hover}]`, "dark:bg-zinc-800", "dark:hover:bg-[#333338]"]));
    const selected = words(getMemoSurfaceClasses(color, { selectionSelected: true, boardReorder: true, isExternalDragOver: true }));
    expect(selected).toEqual(expect.arrayContaining([`bg-[${surface}]`, "dark:bg-zinc-700"]));
    const reorder = words(getMemoSurfaceClasses(color, { boardReorder: true, isExternalDragOver: true }));
    expect(reorder).toEqual(expect.arrayContaining([`bg-[${surface}]`, "dark:bg-zinc-800"]));
    expect(reorder.some((word) => word.includes("hover:"))).toBe(false);
    const dropOver = words(getMemoSurfaceClasses(color, { isExternalDragOver: true }));
    expect(dropOver).toEqual(expect.arrayContaining([`bg-[${hover}]`, "dark:bg-[#333338]"]));
    for (const state of [idle, selected, reorder, dropOver]) expect(state).toContain(`focus-within:bg-[${surface}]`);
  });

  it("draws an unknown colour as yellow", () => {
    expect(getMemoSurfaceClasses("green")).toBe(getMemoSurfaceClasses("yellow"));
  });
});
