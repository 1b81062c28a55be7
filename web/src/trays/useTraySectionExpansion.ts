"use client";

import { useEffect, useRef, useState, type MouseEvent, type RefObject } from "react";
import { requestSecondFrame } from "@/core/frames";
import { useTrayPanelClosing } from "./trayPanelClosing";
import type { Tray } from "./trayTypes";

const SCROLL_MARGIN_PX = 16;

const isInteractiveTarget = (target: EventTarget | null) =>
  target instanceof Element && !!target.closest("button, input, textarea, select, a, [contenteditable='true']");

/**
 * The one tray of the main panel's grid whose items are shown in a panel under its row: a click on
 * a tile opens or closes it, a press outside it closes it, and an opened panel is scrolled into view
 * with its arrow under its tile.
 */
export function useTraySectionExpansion(
  trays: readonly Tray[],
  grid: { tileElements: RefObject<Map<string, HTMLElement>>; endedDragJustNow: () => boolean },
) {
  const { tileElements, endedDragJustNow } = grid;
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const expanded = trays.find((tray) => tray.id === expandedId) ?? null;
  const close = () => setExpandedId(null);
  // An empty tray's panel opens (showing the empty-tray text); it closes when its tray loses its last item.
  useTrayPanelClosing("panel", expandedId, expanded, close);
  const panelRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!expandedId) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (!target) return;
      if (tileElements.current.get(expandedId)?.contains(target) || panelRef.current?.contains(target)) return;
      if (target.closest("[data-panel-handle], [data-multiselect-no-dismiss], [data-multi-select-bar]")) return;
      setExpandedId(null);
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    return () => document.removeEventListener("pointerdown", onPointerDown, true);
  }, [expandedId, tileElements]);
  useEffect(() => {
    if (!expandedId) return;
    // Bring the opened panel into view once it has its height.
    return requestSecondFrame(() => {
      const panel = panelRef.current;
      const area = panel?.closest(".ombrelute-scroll");
      if (!panel || !area) return;
      const overflow = panel.getBoundingClientRect().bottom - area.getBoundingClientRect().bottom;
      if (overflow > 0) area.scrollBy({ top: overflow + SCROLL_MARGIN_PX, behavior: "smooth" });
    });
  }, [expandedId]);
  const onTileClick = (trayId: string) => (event: MouseEvent<HTMLDivElement>) => {
    // A click that ends a drag is not a click on the tile.
    if (endedDragJustNow() || isInteractiveTarget(event.target)) return;
    setExpandedId((current) => (current === trayId ? null : trayId));
  };
  return { expandedId, expanded, close, panelRef, onTileClick };
}

/** Where the open panel's arrow stands: under the middle of its tray's tile, from the grid's left. */
export function useExpansionArrowLeft(
  expandedId: string | null,
  trays: readonly Tray[],
  grid: { gridRef: RefObject<HTMLDivElement | null>; tileElements: RefObject<Map<string, HTMLElement>> },
): number {
  const { gridRef, tileElements } = grid;
  const [arrowLeft, setArrowLeft] = useState(0);
  useEffect(() => {
    if (!expandedId) return;
    const tile = tileElements.current.get(expandedId);
    const area = gridRef.current;
    if (tile && area) setArrowLeft(tile.getBoundingClientRect().left - area.getBoundingClientRect().left + tile.offsetWidth / 2);
  }, [expandedId, trays, gridRef, tileElements]);
  return arrowLeft;
}
