"use client";

import { useCallback, useMemo } from "react";
import type { DragEndEvent, DragStartEvent, Modifier, UniqueIdentifier } from "@dnd-kit/core";
import {
  finalizeIntegratedBoardItemDragScroll,
  finalizeSortableItemDragScroll,
  resetIntegratedBoardScrollLeft,
  resetOmbreluteScrollLeft,
  sortableCollisionDetection,
  sortableItemAutoScroll,
  useSortableItemSensors,
} from "./sortableDrag";
import { useSortableDragLock } from "./useSortableDragLock";

/**
 * Everything a sortable list hands its drag-and-drop context: the 8 px pointer sensor, closest
 * centre, its modifier, no auto-scroll, and around the list's own end handler the drag lock and
 * the horizontal scroll resets of the window it lives in.
 */
export function useSortableListDrag(options: {
  window: "panel" | "board";
  modifier: Modifier;
  onDragEnd: (event: DragEndEvent) => void;
  widthOnly?: boolean;
  measureLock?: (id: UniqueIdentifier) => { height: number; width?: number } | null | undefined;
}) {
  const { window: where, modifier, onDragEnd: listDragEnd, widthOnly, measureLock } = options;
  const sensors = useSortableItemSensors();
  const { dragLock, onDragStart: lockOnStart, clearDragLock } = useSortableDragLock({ widthOnly, measureLock });
  const reset = where === "board" ? resetIntegratedBoardScrollLeft : resetOmbreluteScrollLeft;
  const finalize = where === "board" ? finalizeIntegratedBoardItemDragScroll : finalizeSortableItemDragScroll;

  const onDragStart = useCallback(
    (event: DragStartEvent) => {
      reset();
      lockOnStart(event);
    },
    [reset, lockOnStart],
  );
  const onDragEnd = useCallback(
    (event: DragEndEvent) => {
      clearDragLock();
      listDragEnd(event);
      finalize();
    },
    [clearDragLock, listDragEnd, finalize],
  );
  const onDragCancel = useCallback(() => {
    clearDragLock();
    finalize();
  }, [clearDragLock, finalize]);

  const dndContextProps = useMemo(
    () => ({
      sensors,
      collisionDetection: sortableCollisionDetection,
      modifiers: [modifier],
      autoScroll: sortableItemAutoScroll,
      onDragStart,
      onDragEnd,
      onDragCancel,
    }),
    [sensors, modifier, onDragStart, onDragEnd, onDragCancel],
  );
  return { dragLock, dndContextProps };
}
