"use client";

import { type DragEvent } from "react";
import { useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import SelectionToggle from "@/controls/selection/SelectionToggle";
import { mergeSortableDragLockStyle } from "@/controls/sortable/useSortableDragLock";
import { TrayLeafPaperCard } from "./TrayLeafPaperCard";
import { parseExternalDrop, type ExternalDropPayload } from "@/controls/contentDrop/externalDrop";
import { useDragInside } from "@/controls/contentDrop/useDragInside";
import { refusedWhileImporting } from "@/controls/contentDrop/importHold";
import { isLinkOnlyExternalPayload } from "./trayDropItems";
import type { TrayLeafNode } from "./trayTypes";

export const EXPANSION_TILE_PX = 120;

/** Plain text dragged onto a note tile is appended to that note; a bare link is not. */
function useNoteAppendDrop(leaf: TrayLeafNode, onAppend: ((payload: ExternalDropPayload) => void) | undefined) {
  const drag = useDragInside();
  const accepts = (event: DragEvent) =>
    Boolean(onAppend) && leaf.type === "text" && [...(event.dataTransfer?.types ?? [])].includes("text/plain") && !(event.dataTransfer?.types ?? []).includes("Files");
  // Taken on enter as on over: the web view sends no drag-over to an element that let the enter pass.
  const take = (event: DragEvent<HTMLElement>) => {
    if (!accepts(event)) return;
    event.preventDefault();
    event.stopPropagation();
    drag.enter(event);
  };
  return {
    over: drag.inside,
    handlers: {
      onDragEnter: take,
      onDragOver: take,
      onDrop: (event: DragEvent<HTMLElement>) => {
        drag.leave();
        if (!accepts(event)) return;
        const payload = parseExternalDrop(event.dataTransfer);
        if (!payload || isLinkOnlyExternalPayload(payload) || refusedWhileImporting(event.nativeEvent, "content")) return;
        event.preventDefault();
        event.stopPropagation();
        onAppend?.(payload);
      },
    },
  };
}

/** One item of an expansion panel: a 120 px tile that can be reordered, selected, focused and dropped onto. */
export function TrayExpansionTile(props: {
  leaf: TrayLeafNode;
  focused: boolean;
  /** The width the tile keeps while it is dragged. */
  lockWidth: number | undefined;
  fading: boolean;
  selected: boolean;
  selectionDisabled: boolean;
  onToggleSelection?: () => void;
  onClick: () => void;
  onAppend?: (payload: ExternalDropPayload) => void;
}) {
  const { leaf } = props;
  const sortable = useSortable({ id: leaf.id });
  const append = useNoteAppendDrop(leaf, props.onAppend);
  return (
    <div
      ref={sortable.setNodeRef}
      data-tray-expansion-item={leaf.id}
      data-focused={props.focused ? "" : undefined}
      data-drag-over={append.over ? "" : undefined}
      {...sortable.attributes}
      {...sortable.listeners}
      {...append.handlers}
      onClick={props.onClick}
      className={`group relative flex items-center justify-center rounded-lg transition-[opacity,transform,box-shadow] hover:bg-black/5 dark:hover:bg-white/5 ${
        props.focused ? "ring-2 ring-[#1D4ED8]" : ""
      } ${append.over ? "-translate-y-0.5 shadow-[0_0_0_3px_rgba(29,78,216,0.45)]" : ""}`}
      style={mergeSortableDragLockStyle(
        {
          width: EXPANSION_TILE_PX,
          height: EXPANSION_TILE_PX,
          transform: CSS.Transform.toString(sortable.transform),
          transition: sortable.transition,
          opacity: props.fading ? 0 : 1,
        },
        undefined,
        props.lockWidth,
        sortable.isDragging,
      )}
    >
      <TrayLeafPaperCard leaf={leaf} />
      {props.onToggleSelection && !props.selectionDisabled ? <SelectionToggle selected={props.selected} toggle={props.onToggleSelection} /> : null}
    </div>
  );
}
