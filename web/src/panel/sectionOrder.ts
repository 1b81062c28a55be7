// Which board sections the panel shows and in which order. Both values live in local storage;
// reads fall back to the defaults and writes that fail are ignored (the layout is a preference).

import { arrayMove } from "@dnd-kit/sortable";

export type BoardSectionId = "todo" | "memo" | "tray";
export type WidgetVisibility = Record<BoardSectionId, boolean>;

export const BOARD_SECTION_IDS: readonly BoardSectionId[] = ["todo", "memo", "tray"];
export const SECTION_ORDER_STORAGE_KEY = "om_board_section_order";
export const WIDGET_VISIBILITY_STORAGE_KEY = "om_board_widget_visibility";

export function isBoardSectionId(value: unknown): value is BoardSectionId {
  return value === "todo" || value === "memo" || value === "tray";
}

/** A stored order: the three ids once each, else the default order. */
export function parseBoardSectionOrder(text: string | null): BoardSectionId[] {
  let value: unknown;
  try {
    value = text === null ? null : JSON.parse(text);
  } catch {
    value = null;
  }
  if (!Array.isArray(value)) return [...BOARD_SECTION_IDS];
  const order: BoardSectionId[] = [];
  for (const member of value) if (isBoardSectionId(member) && !order.includes(member)) order.push(member);
  return order.length === BOARD_SECTION_IDS.length ? order : [...BOARD_SECTION_IDS];
}

/** Stored visibility: every section shown unless its member is exactly false. */
export function parseWidgetVisibility(text: string | null): WidgetVisibility {
  let value: unknown;
  try {
    value = text === null ? null : JSON.parse(text);
  } catch {
    value = null;
  }
  const record = value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  return { todo: record.todo !== false, memo: record.memo !== false, tray: record.tray !== false };
}

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: unknown): void {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // A layout preference that cannot be kept is not worth a warning.
  }
}

export const loadBoardSectionOrder = (): BoardSectionId[] => parseBoardSectionOrder(read(SECTION_ORDER_STORAGE_KEY));
export const saveBoardSectionOrder = (order: readonly BoardSectionId[]): void => write(SECTION_ORDER_STORAGE_KEY, order);
export const loadWidgetVisibility = (): WidgetVisibility => parseWidgetVisibility(read(WIDGET_VISIBILITY_STORAGE_KEY));
export const saveWidgetVisibility = (visibility: WidgetVisibility): void => write(WIDGET_VISIBILITY_STORAGE_KEY, visibility);

export function shownSections(order: readonly BoardSectionId[], visibility: WidgetVisibility): BoardSectionId[] {
  return order.filter((id) => visibility[id]);
}

/**
 * The order after dropping one section on another: the dragged id takes the target's index in the
 * whole order and the others shift by one, so a hidden section keeps its place among them.
 */
export function moveBoardSection(
  order: readonly BoardSectionId[],
  dragged: BoardSectionId,
  target: BoardSectionId,
): readonly BoardSectionId[] {
  const from = order.indexOf(dragged);
  const to = order.indexOf(target);
  if (from < 0 || to < 0 || from === to) return order;
  return arrayMove([...order], from, to);
}
