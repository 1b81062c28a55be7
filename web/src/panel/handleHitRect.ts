// Where the handle takes the mouse while the panel is closed: its 32 × 132 CSS-pixel hit box at the
// window's right edge, in physical pixels from the window's outer top-left corner.

export const HANDLE_HIT_WIDTH = 32;
export const HANDLE_HIT_HEIGHT = 132;
const ASSUMED_PAGE_HEIGHT = 720;

export type Rect = { left: number; top: number; width: number; height: number };
export type Point = { x: number; y: number };

/**
 * handleTopPx is the handle's vertical centre in CSS pixels, null when unknown (then the page's
 * middle, 720 pixels assumed when the page height is unknown).
 */
export function handleHitRect(handleTopPx: number | null, pageHeight: number, windowWidth: number, ratio: number): Rect {
  const middle = handleTopPx ?? (pageHeight > 0 ? pageHeight : ASSUMED_PAGE_HEIGHT) / 2;
  const width = Math.round(HANDLE_HIT_WIDTH * ratio);
  return {
    left: windowWidth - width,
    top: Math.round((middle - HANDLE_HIT_HEIGHT / 2) * ratio),
    width,
    height: Math.round(HANDLE_HIT_HEIGHT * ratio),
  };
}

/** True when the cursor (screen pixels) lies on the rectangle; its right and bottom borders are outside. */
export function isCursorOnRect(cursor: Point, windowPosition: Point, rect: Rect): boolean {
  const left = windowPosition.x + rect.left;
  const top = windowPosition.y + rect.top;
  return left <= cursor.x && cursor.x < left + rect.width && top <= cursor.y && cursor.y < top + rect.height;
}

/** The distance in pixels from the cursor (screen pixels) to the rectangle; 0 on it. */
export function cursorDistanceToRect(cursor: Point, windowPosition: Point, rect: Rect): number {
  const left = windowPosition.x + rect.left;
  const top = windowPosition.y + rect.top;
  const dx = Math.max(left - cursor.x, 0, cursor.x - (left + rect.width - 1));
  const dy = Math.max(top - cursor.y, 0, cursor.y - (top + rect.height - 1));
  return Math.hypot(dx, dy);
}

// A quick flick of the pointer covers about 4 pixels a millisecond. A cursor far from the handle
// cannot reach it before the next look if that look comes no later than the time it needs: each
// cursor query is a round trip through the web view, so asking once a frame while the cursor is
// nowhere near would cost a noticeable share of a core for nothing.
const FAST_POINTER_PX_PER_MS = 4;
export const NEAR_POLL_MS = 16;
export const FAR_POLL_MS = 100;

/** How long the closed panel may wait before it asks for the cursor again. */
export function nextCursorPollDelayMs(distancePx: number): number {
  return Math.min(FAR_POLL_MS, Math.max(NEAR_POLL_MS, Math.floor(distancePx / FAST_POINTER_PX_PER_MS)));
}
