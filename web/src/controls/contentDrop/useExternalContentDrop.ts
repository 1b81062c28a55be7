"use client";

import { useCallback, useEffect, useRef, useState, type DragEvent } from "react";
import { hasReadableExternalDropTypes, parseExternalDrop, type ExternalDropPayload } from "./externalDrop";

/**
 * A todo row, memo card or add button that takes text, links and page selections dragged from
 * other programs. Drag-over is seen in the capture phase, so a drop target inside an item still
 * highlights the item; a drag that carries only files is not taken.
 */
export function useExternalContentDrop({
  onCapture,
  enabled = true,
}: {
  onCapture: (payload: ExternalDropPayload, event: DragEvent<HTMLElement>) => void;
  enabled?: boolean;
}) {
  const [isExternalDragOver, setOver] = useState(false);
  const onCaptureRef = useRef(onCapture);
  useEffect(() => {
    onCaptureRef.current = onCapture;
  }, [onCapture]);

  const onDragOverCapture = useCallback(
    (event: DragEvent<HTMLElement>) => {
      if (!enabled || !hasReadableExternalDropTypes(event.dataTransfer)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
      setOver(true);
    },
    [enabled],
  );

  const onDragLeave = useCallback(
    (event: DragEvent<HTMLElement>) => {
      if (!enabled) return;
      const next = event.relatedTarget as Node | null;
      if (next && event.currentTarget.contains(next)) return;
      setOver(false);
    },
    [enabled],
  );

  const onDrop = useCallback(
    (event: DragEvent<HTMLElement>) => {
      setOver(false);
      if (!enabled) return;
      event.preventDefault();
      event.stopPropagation();
      const payload = parseExternalDrop(event.dataTransfer);
      if (payload) onCaptureRef.current(payload, event);
    },
    [enabled],
  );

  return { dropZoneProps: { onDragOverCapture, onDragLeave, onDrop }, isExternalDragOver };
}
