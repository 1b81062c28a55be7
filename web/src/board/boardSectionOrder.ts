// The order of the todo, memo and tray sections, as the main panel stores it; the planner reads
// it once when it opens.

export const BOARD_SECTION_ORDER_STORAGE_KEY = "om_board_section_order";

export type BoardSectionKind = "todo" | "memo" | "tray";

const DEFAULT_ORDER: readonly BoardSectionKind[] = ["todo", "memo", "tray"];
const isKind = (value: unknown): value is BoardSectionKind => value === "todo" || value === "memo" || value === "tray";

/** Keeps the three kinds once each; anything that does not name all three is the default order. */
export function parseBoardSectionOrder(text: string | null): BoardSectionKind[] {
  let parsed: unknown = null;
  try {
    parsed = text === null ? null : JSON.parse(text);
  } catch {
    parsed = null;
  }
  if (!Array.isArray(parsed)) return [...DEFAULT_ORDER];
  const order = [...new Set(parsed.filter(isKind))];
  return order.length === DEFAULT_ORDER.length ? order : [...DEFAULT_ORDER];
}

export function loadBoardSectionOrder(): BoardSectionKind[] {
  try {
    return parseBoardSectionOrder(localStorage.getItem(BOARD_SECTION_ORDER_STORAGE_KEY));
  } catch {
    return [...DEFAULT_ORDER];
  }
}
