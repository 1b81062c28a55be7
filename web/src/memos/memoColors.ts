// The memo colours and the utility classes that draw them. Every class is written out in full
// below, because the style sheet is built from the class names found in the sources.

import { MEMO_COLORS, type MemoColor } from "@/data/widgetTypes";

export { MEMO_COLORS, type MemoColor };

/** "pink" and "blue" are kept; anything else is yellow. */
export function normalizeMemoColor(value: unknown): MemoColor {
  return value === "pink" || value === "blue" ? value : "yellow";
}

export type MemoColorStyle = { surface: string; hover: string; darkAccent: string };

/** The colours each memo colour is drawn with; the classes below spell out the same values. */
export const MEMO_COLOR_STYLE: Readonly<Record<MemoColor, MemoColorStyle>> = {
  yellow: { surface: "#FFF9D0", hover: "#F9F3C5", darkAccent: "#D9CE78" },
  pink: { surface: "#FAE4E8", hover: "#F8DDE3", darkAccent: "#D998A8" },
  blue: { surface: "#D9EBF7", hover: "#D0E5F4", darkAccent: "#7AB8D8" },
};

type MemoColorClasses = {
  chip: string;
  darkBorder: string;
  gradient: string;
  selected: string;
  reorder: string;
  dropOver: string;
  idle: string;
};

// Focus inside a card keeps its surface colour in every state: hover and drop-over do not tint a
// card the user is typing in.
const CLASSES: Readonly<Record<MemoColor, MemoColorClasses>> = {
  yellow: {
    chip: "bg-[#FFF9D0] dark:bg-[#D9CE78]",
    darkBorder: "dark:border-l-[#D9CE78]",
    gradient: "from-[#FFF9D0] group-hover:from-[#F9F3C5] dark:from-zinc-800 dark:group-hover:from-[#333338]",
    selected: "bg-[#FFF9D0] focus-within:bg-[#FFF9D0] dark:bg-zinc-700 dark:focus-within:bg-zinc-700",
    reorder: "bg-[#FFF9D0] focus-within:bg-[#FFF9D0] dark:bg-zinc-800 dark:focus-within:bg-zinc-800",
    dropOver: "bg-[#F9F3C5] focus-within:bg-[#FFF9D0] dark:bg-[#333338] dark:focus-within:bg-zinc-800",
    idle: "bg-[#FFF9D0] hover:bg-[#F9F3C5] focus-within:bg-[#FFF9D0] dark:bg-zinc-800 dark:hover:bg-[#333338] dark:focus-within:bg-zinc-800",
  },
  pink: {
    chip: "bg-[#FAE4E8] dark:bg-[#D998A8]",
    darkBorder: "dark:border-l-[#D998A8]",
    gradient: "from-[#FAE4E8] group-hover:from-[#F8DDE3] dark:from-zinc-800 dark:group-hover:from-[#333338]",
    selected: "bg-[#FAE4E8] focus-within:bg-[#FAE4E8] dark:bg-zinc-700 dark:focus-within:bg-zinc-700",
    reorder: "bg-[#FAE4E8] focus-within:bg-[#FAE4E8] dark:bg-zinc-800 dark:focus-within:bg-zinc-800",
    dropOver: "bg-[#F8DDE3] focus-within:bg-[#FAE4E8] dark:bg-[#333338] dark:focus-within:bg-zinc-800",
    idle: "bg-[#FAE4E8] hover:bg-[#F8DDE3] focus-within:bg-[#FAE4E8] dark:bg-zinc-800 dark:hover:bg-[#333338] dark:focus-within:bg-zinc-800",
  },
  blue: {
    chip: "bg-[#D9EBF7] dark:bg-[#7AB8D8]",
    darkBorder: "dark:border-l-[#7AB8D8]",
    gradient: "from-[#D9EBF7] group-hover:from-[#D0E5F4] dark:from-zinc-800 dark:group-hover:from-[#333338]",
    selected: "bg-[#D9EBF7] focus-within:bg-[#D9EBF7] dark:bg-zinc-700 dark:focus-within:bg-zinc-700",
    reorder: "bg-[#D9EBF7] focus-within:bg-[#D9EBF7] dark:bg-zinc-800 dark:focus-within:bg-zinc-800",
    dropOver: "bg-[#D0E5F4] focus-within:bg-[#D9EBF7] dark:bg-[#333338] dark:focus-within:bg-zinc-800",
    idle: "bg-[#D9EBF7] hover:bg-[#D0E5F4] focus-within:bg-[#D9EBF7] dark:bg-zinc-800 dark:hover:bg-[#333338] dark:focus-within:bg-zinc-800",
  },
};

/** The colour chip: the surface colour in light mode, the dark accent in dark mode. */
export function getMemoChipClass(color: unknown): string {
  return CLASSES[normalizeMemoColor(color)].chip;
}

/** The card's left border colour in dark mode. */
export function getMemoDarkBorderClass(color: unknown): string {
  return CLASSES[normalizeMemoColor(color)].darkBorder;
}

/** The fade at the foot of a clamped card: from the surface colour, from the hover colour while hovered. */
export function getMemoGradientClasses(color: unknown): string {
  return CLASSES[normalizeMemoColor(color)].gradient;
}

export type MemoSurfaceState = { selectionSelected?: boolean; boardReorder?: boolean; isExternalDragOver?: boolean };

/** The card's background for its state; the first state that holds wins, in the order of the fields. */
export function getMemoSurfaceClasses(color: unknown, state: MemoSurfaceState = {}): string {
  const classes = CLASSES[normalizeMemoColor(color)];
  if (state.selectionSelected) return classes.selected;
  if (state.boardReorder) return classes.reorder;
  if (state.isExternalDragOver) return classes.dropOver;
  return classes.idle;
}
