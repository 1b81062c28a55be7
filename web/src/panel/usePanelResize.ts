"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { clamp, MAX_PANEL_WIDTH, MIN_PANEL_HEIGHT, MIN_PANEL_WIDTH, type PanelDimensions } from "./panelDimensions";

export type ResizeEdge = "left" | "top" | "bottom";

/** Gap between the strip's left edge and the body box. */
export const BODY_INSET = 8;

type Drag = { edge: ResizeEdge; startX: number; startY: number; start: PanelDimensions };

/** The box one pointer position gives for a drag of an edge, in a page of the given size. */
export function resizedDimensions(
  drag: Drag,
  pointer: { x: number; y: number },
  page: { width: number; height: number },
): PanelDimensions {
  const { start } = drag;
  if (drag.edge === "left") {
    return { ...start, width: clamp(page.width - BODY_INSET - pointer.x, MIN_PANEL_WIDTH, MAX_PANEL_WIDTH) };
  }
  const dy = pointer.y - drag.startY;
  if (drag.edge === "top") {
    const newTop = clamp(start.top + dy, 0, page.height - MIN_PANEL_HEIGHT);
    const height = clamp(start.top + start.height - newTop, MIN_PANEL_HEIGHT, page.height - newTop);
    return { width: start.width, height, top: start.top + start.height - height };
  }
  return { ...start, height: clamp(start.height + dy, MIN_PANEL_HEIGHT, page.height - start.top) };
}

const EDGE_CURSOR: Record<ResizeEdge, string> = { left: "ew-resize", top: "ns-resize", bottom: "ns-resize" };

/**
 * Edge resizing of the panel body: a press on a grip starts the drag, moves anywhere in the page
 * apply at most once a frame, the release ends it with the live box.
 */
export function usePanelResize(options: {
  dimensions: PanelDimensions;
  onResizeStart: () => void;
  onResize: (width: number, height: number, top: number) => void;
  onResizeEnd: (box: PanelDimensions, event: MouseEvent) => void;
}) {
  const [drag, setDrag] = useState<Drag | null>(null);
  const [live, setLive] = useState<PanelDimensions | null>(null);
  const latest = useRef(options);
  latest.current = options;

  const startResize = useCallback((edge: ResizeEdge, event: React.MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    latest.current.onResizeStart();
    const { width, height, top } = latest.current.dimensions;
    setDrag({ edge, startX: event.clientX, startY: event.clientY, start: { width, height, top } });
    setLive({ width, height, top });
  }, []);

  useEffect(() => {
    if (!drag) return;
    let frame = 0;
    let pointer: { x: number; y: number } | null = null;
    let box = drag.start;
    const apply = () => {
      frame = 0;
      if (!pointer) return;
      box = resizedDimensions(drag, pointer, { width: window.innerWidth, height: window.innerHeight });
      setLive(box);
      latest.current.onResize(box.width, box.height, box.top);
    };
    const onMove = (event: MouseEvent) => {
      pointer = { x: event.clientX, y: event.clientY };
      if (!frame) frame = requestAnimationFrame(apply);
    };
    const onUp = (event: MouseEvent) => {
      if (frame) cancelAnimationFrame(frame);
      setDrag(null);
      setLive(null);
      latest.current.onResizeEnd(box, event);
    };
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = EDGE_CURSOR[drag.edge];
    body.userSelect = "none";
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      body.cursor = saved.cursor;
      body.userSelect = saved.userSelect;
    };
  }, [drag]);

  return { drag, live, startResize };
}
