"use client";

// Long board lists are drawn a slice at a time: the first slice at once, the next one each time
// the end of what is drawn comes near the visible part of the scroll area. Until then the rest is
// a blank block of about its height, so the scroll bar hardly moves as slices arrive. A user who
// scrolls sees the same list; only what is far below the fold is drawn later.

import { useEffect, useRef, useState, useTransition, type ReactNode } from "react";

/** How far below the visible part (px) the next slice is drawn. */
const LOOKAHEAD_PX = 800;

/** About how tall a todo row is with its gap, a day's label over its rows, and a day section's header with the gap under it. */
export const TODO_ROW_ESTIMATE_PX = 38;
export const DAY_LABEL_ESTIMATE_PX = 24;
export const DAY_SECTION_ESTIMATE_PX = 76;

/** Memo cards come in rows of up to five; a clamped card with its label and the gap is about 190 px. */
export const MEMO_CARDS_SLICE = 30;
export const estimateMemoCardsPx = (rest: readonly unknown[]) => Math.ceil(rest.length / 4) * 190;

/** Tray tiles stand in rows of three or more; a tile with its label and the gap is about 210 px. */
export const TRAY_TILES_SLICE = 18;
export const estimateTrayTilesPx = (rest: readonly unknown[]) => Math.ceil(rest.length / 3) * 210;

export type ProgressiveSliceProps<T> = {
  items: readonly T[];
  /** How many are drawn at first, and how many more each time. */
  slice: number;
  /** About how tall (px) the items not drawn yet are, for the space held for them. */
  estimatePx: (rest: readonly T[]) => number;
  children: (shown: readonly T[]) => ReactNode;
};

/** The number of items to draw: grows by a slice whenever the end marker nears the view. */
export function useProgressiveCount(total: number, slice: number): [number, (marker: HTMLElement | null) => void] {
  const [count, setCount] = useState(slice);
  const [, startTransition] = useTransition();
  const [marker, setMarker] = useState<HTMLElement | null>(null);
  const more = total > count;
  useEffect(() => {
    if (!marker || !more) return;
    // Without an observer (tests, old engines) everything is drawn.
    if (typeof IntersectionObserver === "undefined") {
      setCount(total);
      return;
    }
    const root = marker.closest(".ombrelute-scroll");
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) startTransition(() => setCount((current) => current + slice));
      },
      { root, rootMargin: `0px 0px ${LOOKAHEAD_PX}px 0px` },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [marker, more, total, slice, count]);
  return [Math.min(count, total), setMarker];
}

/** Draws `children` over a growing first part of `items`, then holds the space of the rest. */
export function ProgressiveSlice<T>({ items, slice, estimatePx, children }: ProgressiveSliceProps<T>) {
  const [count, markerRef] = useProgressiveCount(items.length, slice);
  const shown = useRef<{ items: readonly T[]; count: number; slice: readonly T[] } | null>(null);
  // The same slice object while nothing changed, so memoised children do not redraw.
  if (!shown.current || shown.current.items !== items || shown.current.count !== count) {
    shown.current = { items, count, slice: count >= items.length ? items : items.slice(0, count) };
  }
  const rest = count < items.length ? items.slice(count) : null;
  return (
    <>
      {children(shown.current.slice)}
      {rest ? <div ref={markerRef} aria-hidden data-board-rest={rest.length} style={{ height: estimatePx(rest) }} /> : null}
    </>
  );
}
