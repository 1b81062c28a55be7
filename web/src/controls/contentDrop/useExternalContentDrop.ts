"use client";

import { useCallback, useEffect, useRef, type DragEvent } from "react";
import { hasReadableExternalDropTypes, parseExternalDrop, type ExternalDropPayload } from "./externalDrop";
import { refusedWhileImporting } from "./importHold";
import { useDragInside } from "./useDragInside";

/**
 * A todo row, memo card or add button that takes text, links and page selections dragged from
 * other programs. Drag-enter and drag-over are seen in the capture phase, so a drop target inside
 * an item still highlights the item; a drag that carries only files is not taken. The enter is
 * taken as the over is: the web view sends no drag-over to an element that let the drag-enter
 * pass, so a drag whose last move enters a new element would otherwise be refused at the drop.
 */
export function useExternalContentDrop({
  onCapture,
  enabled = true,
}: {
  onCapture: (payload: ExternalDropPayload, event: DragEvent<HTMLElement>) => void;
  enabled?: boolean;
}) {
  const drag = useDragInside();
  const { enter, leave } = drag;
  const onCaptureRef = useRef(onCapture);
  useEffect(() => {
    onCaptureRef.current = onCapture;
  }, [onCapture]);

  const accept = useCallback(
    (event: DragEvent<HTMLElement>) => {
      if (!enabled || !hasReadableExternalDropTypes(event.dataTransfer)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
      enter(event);
    },
    [enabled, enter],
  );

  const onDrop = useCallback(
    (event: DragEvent<HTMLElement>) => {
      leave();
      if (!enabled) return;
      // Only a drop that brings something is taken: one of files only is left to the zones around,
      // and when none takes it its source is told it was refused. Nothing is taken while a backup
      // import changes the data it would go into.
      const payload = parseExternalDrop(event.dataTransfer);
      if (!payload || refusedWhileImporting(event.nativeEvent, "content")) return;
      event.preventDefault();
      event.stopPropagation();
      onCaptureRef.current(payload, event);
    },
    [enabled, leave],
  );

  return {
    dropZoneProps: { onDragEnterCapture: accept, onDragOverCapture: accept, onDrop },
    isExternalDragOver: drag.inside,
  };
}
