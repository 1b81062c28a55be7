// Keeps scroll positions where the user left them while something changes the layout: record
// the offsets before, write them back (or hold one) after.

/** The panel's scroll container; the first match in the document is meant. */
export const OMBRELUTE_SCROLL_SELECTOR = ".ombrelute-scroll";
/** The integrated board's scroll container. */
export const INTEGRATED_BOARD_SCROLL_SELECTOR = "[data-integrated-board-scroll]";

export type ScrollSnapshotEntry = { element: Element; top: number; left: number };
/** Innermost scrollable element first, each element at most once. */
export type ScrollSnapshot = ScrollSnapshotEntry[];

const SCROLLING_OVERFLOW = new Set(["auto", "scroll", "overlay"]);

/** True when the element scrolls on either axis. */
export function isScrollableElement(element: Element): boolean {
  const style = window.getComputedStyle(element);
  const vertical = SCROLLING_OVERFLOW.has(style.overflowY) && element.scrollHeight - element.clientHeight > 0.5;
  const horizontal = SCROLLING_OVERFLOW.has(style.overflowX) && element.scrollWidth - element.clientWidth > 0.5;
  return vertical || horizontal;
}

function entryOf(element: Element): ScrollSnapshotEntry {
  return { element, top: element.scrollTop, left: element.scrollLeft };
}

/** The element and its scrollable ancestors, then the document's scrolling element. */
export function captureScrollableAncestors(element: Element | null): ScrollSnapshot {
  const snapshot: ScrollSnapshot = [];
  for (let node = element; node; node = node.parentElement) {
    if (isScrollableElement(node)) snapshot.push(entryOf(node));
  }
  const root = document.scrollingElement;
  if (root && !snapshot.some((entry) => entry.element === root)) snapshot.push(entryOf(root));
  return snapshot;
}

/** As `captureScrollableAncestors`, plus the panel's container when it is not among them. */
export function captureScrollSnapshotForFocus(element: Element | null): ScrollSnapshot {
  const snapshot = captureScrollableAncestors(element);
  const panel = document.querySelector(OMBRELUTE_SCROLL_SELECTOR);
  if (panel && !snapshot.some((entry) => entry.element === panel)) snapshot.push(entryOf(panel));
  return snapshot;
}

/** Writes the offsets back, outermost first. */
export function restoreScrollSnapshot(snapshot: ScrollSnapshot): void {
  for (let index = snapshot.length - 1; index >= 0; index -= 1) {
    const { element, top, left } = snapshot[index];
    element.scrollTop = top;
    element.scrollLeft = left;
  }
}

/** Writes back at once, in a microtask and in each of the next `frames` + 1 animation frames. */
export function restoreScrollSnapshotAggressive(snapshot: ScrollSnapshot, frames = 28): void {
  if (snapshot.length === 0) return;
  restoreScrollSnapshot(snapshot);
  queueMicrotask(() => restoreScrollSnapshot(snapshot));
  let left = frames + 1;
  const step = () => {
    restoreScrollSnapshot(snapshot);
    left -= 1;
    if (left > 0) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

/**
 * Holds the panel's scroll offset at a value (or a function giving it) for a while. The user's own
 * wheel or touch scrolling releases the hold at once. Answers the release, safe to call twice.
 */
export function pinOmbreluteScrollTop(value: number | (() => number), durationMs = 400): () => void {
  const container = document.querySelector<HTMLElement>(OMBRELUTE_SCROLL_SELECTOR);
  if (!container) return () => {};
  const write = () => {
    container.scrollTop = typeof value === "function" ? value() : value;
  };
  let touchStartY: number | null = null;
  const onWheel = (event: WheelEvent) => {
    if (Math.abs(event.deltaY) > 0.5 || Math.abs(event.deltaX) > 0.5) release();
  };
  const onTouchStart = (event: TouchEvent) => {
    touchStartY = event.touches.length === 1 ? event.touches[0].clientY : null;
  };
  const onTouchMove = (event: TouchEvent) => {
    if (touchStartY === null || event.touches.length !== 1) return;
    if (Math.abs(event.touches[0].clientY - touchStartY) > 16) release();
  };
  const options = { capture: true, passive: true } as const;
  container.addEventListener("wheel", onWheel, options);
  container.addEventListener("touchstart", onTouchStart, options);
  container.addEventListener("touchmove", onTouchMove, options);
  write();
  const interval = setInterval(write, 10);
  const timeout = setTimeout(() => release(), durationMs);
  let released = false;
  function release() {
    if (released) return;
    released = true;
    clearInterval(interval);
    clearTimeout(timeout);
    container!.removeEventListener("wheel", onWheel, options);
    container!.removeEventListener("touchstart", onTouchStart, options);
    container!.removeEventListener("touchmove", onTouchMove, options);
  }
  return release;
}
