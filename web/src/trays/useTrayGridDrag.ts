"use client";

import { useCallback, useMemo, useRef, type RefObject } from "react";
import type { DragEndEvent } from "@dnd-kit/core";
import { arrayMove } from "@dnd-kit/sortable";
import { createRestrictToTrayGridHorizontalBounds, trayGridRectRegistry } from "@/controls/sortable/sortableDrag";
import { useSortableListDrag } from "@/controls/sortable/useSortableListDrag";
import type { Tray } from "./trayTypes";

type GridDragSource = {
  trays: readonly Tray[];
  dateKey: string;
  onReorderTrays: (dateKey: string, orderedIds: readonly string[]) => void;
};

/**
 * Reordering the main panel's tray grid by dragging a tile, kept inside the grid's width and
 * locked to its own (`dragLock`). The tiles register their elements in `tileElements`;
 * `endedDragJustNow` tells a click that ends a drag from a click on a tile.
 */
export function useTrayGridDrag(latest: RefObject<GridDragSource>) {
  const gridRef = useRef<HTMLDivElement>(null);
  const tileElements = useRef(new Map<string, HTMLElement>());
  const lastDragEnd = useRef(0);
  const restrict = useMemo(() => createRestrictToTrayGridHorizontalBounds(trayGridRectRegistry(tileElements, gridRef)), []);
  const onDragEnd = useCallback(
    (event: DragEndEvent) => {
      lastDragEnd.current = performance.now();
      const { active, over } = event;
      if (!over || active.id === over.id) return;
      const ids = latest.current.trays.filter((tray) => tray.dateKey === latest.current.dateKey).map((tray) => tray.id);
      const from = ids.indexOf(String(active.id));
      const to = ids.indexOf(String(over.id));
      if (from < 0 || to < 0) return;
      latest.current.onReorderTrays(latest.current.dateKey, arrayMove(ids, from, to));
    },
    [latest],
  );
  const { dragLock, dndContextProps } = useSortableListDrag({ window: "panel", modifier: restrict, onDragEnd, widthOnly: true });
  const endedDragJustNow = () => performance.now() - lastDragEnd.current < 20;
  return { gridRef, tileElements, dragLock, dndContextProps, endedDragJustNow };
}
