"use client";

import type { MouseEvent, ReactNode } from "react";
import { useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { mergeSortableDragLockStyle } from "@/controls/sortable/useSortableDragLock";
import type { Tray } from "./trayTypes";

/** How long a deleted tray's tile fades before the tray goes. */
export const TRAY_DELETE_FADE_MS = 150;

/**
 * One tile of the main panel's tray grid, which can be dragged to reorder and fades when it goes.
 * While dragged it keeps the width it had when the drag started (`lockWidth`).
 */
export function SortableTrayTile(props: {
  tray: Tray;
  fading: boolean;
  lockWidth: number | undefined;
  children: ReactNode;
  onClick: (event: MouseEvent<HTMLDivElement>) => void;
  tileRef: (element: HTMLElement | null) => void;
}) {
  const sortable = useSortable({ id: props.tray.id });
  return (
    <div
      ref={(element) => {
        sortable.setNodeRef(element);
        props.tileRef(element);
      }}
      data-tray-grid-item={props.tray.id}
      {...sortable.attributes}
      {...sortable.listeners}
      onClick={props.onClick}
      style={mergeSortableDragLockStyle(
        {
          transform: CSS.Translate.toString(sortable.transform),
          transition: [sortable.transition, `opacity ${TRAY_DELETE_FADE_MS}ms ease-out`].filter(Boolean).join(", "),
          opacity: props.fading ? 0 : sortable.isDragging ? 0.9 : 1,
          zIndex: sortable.isDragging ? 10 : undefined,
          position: "relative",
        },
        undefined,
        props.lockWidth,
        sortable.isDragging,
      )}
    >
      {props.children}
    </div>
  );
}
