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

/** A snapshot of everything a layout change may move: the focus snapshot, the board's container, the window. */
function captureLayoutScrollSnapshot(element: Element | null): ScrollSnapshot {
  const snapshot = captureScrollSnapshotForFocus(element);
  const board = document.querySelector(INTEGRATED_BOARD_SCROLL_SELECTOR);
  if (board && !snapshot.some((entry) => entry.element === board)) snapshot.push(entryOf(board));
  const root = document.scrollingElement;
  if (root) {
    const windowEntry = { element: root, top: window.scrollY, left: window.scrollX };
    const at = snapshot.findIndex((entry) => entry.element === root);
    if (at === -1) snapshot.push(windowEntry);
    else snapshot[at] = windowEntry;
  }
  return snapshot;
}

export type TrayToggleScrollAnchor = { viewportTop: number; snapshots: ScrollSnapshot };

/** Where `element` sits in the viewport now, and the layout snapshot of `container`. */
export function captureTrayToggleScrollAnchor(
  element: Element | null,
  container: Element | null = element,
): TrayToggleScrollAnchor {
  return {
    viewportTop: element ? element.getBoundingClientRect().top : 0,
    snapshots: captureLayoutScrollSnapshot(container),
  };
}

/** Runs `work` with smooth scrolling off on `elements`, then puts their scroll behaviour back a frame later. */
function withInstantScrolling(elements: Element[], work: () => void): void {
  const styled = elements.filter((element): element is HTMLElement => element instanceof HTMLElement);
  const before = styled.map((element) => element.style.scrollBehavior);
  for (const element of styled) element.style.scrollBehavior = "auto";
  work();
  requestAnimationFrame(() => styled.forEach((element, index) => (element.style.scrollBehavior = before[index])));
}

/** Writes the snapshot back for 17 frames with smooth scrolling off. */
export function restoreLayoutScrollSnapshot(snapshot: ScrollSnapshot): void {
  withInstantScrolling(
    snapshot.map((entry) => entry.element),
    () => restoreScrollSnapshotAggressive(snapshot, 16),
  );
}

/** Scrolls `container` so that `element` is back at `viewportTop`: at once, in a microtask and in the next frame. */
export function alignScrollContainerToViewportAnchor(container: Element, element: Element, viewportTop: number): void {
  const align = () => {
    const offset = element.getBoundingClientRect().top - viewportTop;
    if (Math.abs(offset) > 0.5) container.scrollTop += offset;
  };
  withInstantScrolling([container], () => {
    align();
    queueMicrotask(align);
    requestAnimationFrame(align);
  });
}

/** Runs `change` and keeps every scroll position around `element` where it was. */
export function runWithPreservedScrollPosition(element: Element | null, change: () => void): void {
  const snapshot = captureLayoutScrollSnapshot(element);
  change();
  restoreLayoutScrollSnapshot(snapshot);
}

export type TopInsetRecord = { container: HTMLElement; beforeTop: number; beforeHeight: number };

/** Records the panel container's offset and height before content goes in above what the user sees. */
export function beginTopInsetScrollPreserve(): TopInsetRecord | null {
  const container = document.querySelector<HTMLElement>(OMBRELUTE_SCROLL_SELECTOR);
  if (!container) return null;
  return { container, beforeTop: container.scrollTop, beforeHeight: container.scrollHeight };
}

/**
 * After the insertion, moves the panel down by what was inserted so the same items stay in view, and
 * holds that for 150 ms. Answers the hold's release.
 */
export function applyTopInsetScrollPreserveAfterLayout(record: TopInsetRecord): () => void {
  const { container, beforeTop, beforeHeight } = record;
  const target = () => {
    const growth = container.scrollHeight - beforeHeight;
    return beforeTop + (Math.abs(growth) < 0.5 ? 0 : growth);
  };
  const write = () => {
    container.scrollTop = target();
  };
  let release = () => {};
  withInstantScrolling([container], () => {
    write();
    release = pinOmbreluteScrollTop(target, 150);
    queueMicrotask(write);
    requestAnimationFrame(() => {
      write();
      requestAnimationFrame(write);
    });
  });
  return release;
}
