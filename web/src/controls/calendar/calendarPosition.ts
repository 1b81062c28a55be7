// Where the calendar popover stands next to its anchor, kept inside the window.

export type CalendarPlacement = "below-center" | "beside-end-bottom";

export const CALENDAR_WIDTH = 280;
/** The height counted until the popover has been measured. */
export const CALENDAR_DEFAULT_HEIGHT = 300;

const EDGE = 8;
const GAP = 6;
const MIN_TOP = 40;

type Rect = { left: number; top: number; right: number; bottom: number; width: number };

function clamp(value: number, min: number, max: number): number {
  return Math.max(min, Math.min(value, max));
}

export function calendarPosition(
  placement: CalendarPlacement,
  anchor: Rect,
  viewport: { width: number; height: number },
  height: number = CALENDAR_DEFAULT_HEIGHT,
): { left: number; top: number } {
  const maxLeft = viewport.width - CALENDAR_WIDTH - EDGE;
  if (placement === "beside-end-bottom") {
    let left = anchor.right + EDGE;
    if (left + CALENDAR_WIDTH > viewport.width - EDGE) left = anchor.left - EDGE - CALENDAR_WIDTH;
    const top = clamp(anchor.bottom - height, MIN_TOP, viewport.height - height - EDGE);
    return { left: clamp(left, EDGE, maxLeft), top: Math.max(top, MIN_TOP) };
  }
  const left = clamp(anchor.left + anchor.width / 2 - CALENDAR_WIDTH / 2, EDGE, maxLeft);
  let top = anchor.bottom + GAP;
  if (top + height > viewport.height - EDGE) {
    const above = anchor.top - GAP - height;
    if (above >= MIN_TOP) top = above;
  }
  return { left, top: Math.max(top, MIN_TOP) };
}
