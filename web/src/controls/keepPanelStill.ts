import {
  OMBRELUTE_SCROLL_SELECTOR,
  captureScrollSnapshotForFocus,
  pinOmbreluteScrollTop,
  restoreScrollSnapshotAggressive,
} from "@/controls/scrollPreservation";

/**
 * Keeps the panel and the scrolling parents of an element where they are while the element takes
 * the focus or changes its size (an editor opens, a drop goes in).
 */
export function keepPanelStill(element: Element | null): void {
  const snapshot = captureScrollSnapshotForFocus(element);
  const panel = document.querySelector(OMBRELUTE_SCROLL_SELECTOR);
  if (panel) pinOmbreluteScrollTop(panel.scrollTop);
  restoreScrollSnapshotAggressive(snapshot);
}
