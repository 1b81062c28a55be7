// Where the handle takes the mouse while the panel is closed: its 32 × 132 CSS-pixel hit box at the
// window's right edge, in physical pixels from the window's outer top-left corner. A point on its
// right or bottom border lies outside it.

export const HANDLE_HIT_WIDTH = 32;
export const HANDLE_HIT_HEIGHT = 132;
const ASSUMED_PAGE_HEIGHT = 720;

export type Rect = { left: number; top: number; width: number; height: number };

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
