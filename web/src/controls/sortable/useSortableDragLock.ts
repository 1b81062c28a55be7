"use client";

import { useCallback, useState, type CSSProperties } from "react";
import type { DragStartEvent, UniqueIdentifier } from "@dnd-kit/core";

export type SortableDragLock = { id: UniqueIdentifier; height: number; width?: number };

type Size = { height: number; width?: number };

/**
 * The size of the sortable item around the press that started the drag. The drag library measures
 * the item only after its start event, so the lock measures the element itself: the nearest one
 * carrying the sortable's attributes, as every item of our lists does.
 */
function pressedItemSize(event: DragStartEvent): Size | null {
  const target = event.activatorEvent?.target;
  const item = target instanceof Element ? target.closest('[aria-roledescription="sortable"]') : null;
  return item ? item.getBoundingClientRect() : null;
}

/**
 * Holds the dragged item's size from the start of the drag to its end, so the item does not
 * change shape while the list moves under it. The lock is set in the start handler itself, so the
 * item's next render already carries it.
 */
export function useSortableDragLock(options: {
  widthOnly?: boolean;
  measureLock?: (id: UniqueIdentifier) => Size | null | undefined;
} = {}) {
  const { widthOnly = false, measureLock } = options;
  const [dragLock, setDragLock] = useState<SortableDragLock | null>(null);

  const onDragStart = useCallback(
    (event: DragStartEvent) => {
      const id = event.active.id;
      const measured = measureLock?.(id) ?? pressedItemSize(event);
      if (!measured) return;
      setDragLock({ id, height: widthOnly ? 0 : measured.height, width: measured.width });
    },
    [measureLock, widthOnly],
  );
  const clearDragLock = useCallback(() => setDragLock(null), []);

  return { dragLock, onDragStart, onDragCancel: clearDragLock, clearDragLock };
}

function positive(value: number | undefined): number | undefined {
  return value !== undefined && Number.isFinite(value) && value > 0 ? value : undefined;
}

export function sortableDragLockHeightFor(lock: SortableDragLock | null, id: UniqueIdentifier): number | undefined {
  return lock && lock.id === id ? positive(lock.height) : undefined;
}

export function sortableDragLockWidthFor(lock: SortableDragLock | null, id: UniqueIdentifier): number | undefined {
  return lock && lock.id === id ? positive(lock.width) : undefined;
}

export function mergeSortableDragLockStyle(
  style: CSSProperties,
  height: number | undefined,
  width: number | undefined,
  dragging: boolean,
): CSSProperties {
  const merged: CSSProperties = { ...style, boxSizing: "border-box" };
  if (height !== undefined) Object.assign(merged, { height, minHeight: height, maxHeight: height });
  if (width !== undefined) Object.assign(merged, { width, minWidth: width, maxWidth: width });
  if (dragging) Object.assign(merged, { flexShrink: 0, overflow: "hidden" });
  return merged;
}
