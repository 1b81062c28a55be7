"use client";

import { useEffect, useRef, type DragEvent, type RefObject } from "react";
import { hasReadableExternalDropTypes } from "@/controls/contentDrop/externalDrop";
import { useDragInside } from "@/controls/contentDrop/useDragInside";
import type { PanelShellState } from "./panelShellState";

const FILE_DRAG_OPEN_DELAY_MS = 150;

/** Files or readable content dragged over the closed panel's handle open it after a short hold. */
export function useFileDragOpen(state: RefObject<PanelShellState>, open: (why: string) => void) {
  const fileDragTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stopTimer = () => {
    if (fileDragTimer.current) clearTimeout(fileDragTimer.current);
    fileDragTimer.current = null;
  };
  // A drag that left the handle (its button inside is still the handle), ended or was dropped
  // opens nothing.
  const drag = useDragInside(stopTimer);
  const cancelFileDragOpen = drag.leave;
  const onHitDragEnter = (event: DragEvent) => {
    const types = event.dataTransfer?.types ?? [];
    if (!hasReadableExternalDropTypes(event.dataTransfer) && !Array.from(types).includes("Files")) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    drag.enter(event);
    if (state.current.isOpen || fileDragTimer.current) return;
    fileDragTimer.current = setTimeout(() => {
      fileDragTimer.current = null;
      if (!state.current.isOpen && !state.current.pinned) open("file-drag");
    }, FILE_DRAG_OPEN_DELAY_MS);
  };
  useEffect(() => stopTimer, []);

  return { onHitDragEnter, cancelFileDragOpen };
}
