"use client";

import { useCallback, useRef, type CSSProperties, type RefObject } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, arrayMove, rectSortingStrategy } from "@dnd-kit/sortable";
import { anyDirection } from "@/controls/sortable/sortableDrag";
import { sortableDragLockWidthFor } from "@/controls/sortable/useSortableDragLock";
import { useSortableListDrag } from "@/controls/sortable/useSortableListDrag";
import { EXPANSION_TILE_PX, TrayExpansionTile } from "./TrayExpansionTile";
import type { ExternalDropPayload } from "@/controls/contentDrop/externalDrop";
import type { TrayLeafNode } from "./trayTypes";

export const EXPANSION_GAP_PX = 16;

/** An expansion panel's tiles in rows of 120 px, reordered by dragging; shifted up in focus mode. */
export function TrayExpansionGrid(props: {
  trayId: string;
  /** The window the panel stands in, whose sideways scroll a drag resets. */
  dragWindow: "panel" | "board";
  items: readonly TrayLeafNode[];
  focusedId: string | null;
  gridRef: RefObject<HTMLDivElement | null>;
  shift: number;
  fadingIds?: ReadonlySet<string>;
  selectedIds?: ReadonlySet<string>;
  traySelected?: boolean;
  onToggleItemSelection?: (itemId: string) => void;
  onTileClick: (leaf: TrayLeafNode) => void;
  onAppendToTextItem?: (trayId: string, itemId: string, payload: ExternalDropPayload) => void;
  onReorderItems?: (trayId: string, orderedIds: string[]) => void;
}) {
  const { trayId, items } = props;
  const latest = useRef({ items, onReorderItems: props.onReorderItems });
  latest.current = { items, onReorderItems: props.onReorderItems };
  const onDragEnd = useCallback(
    (event: DragEndEvent) => {
      const { active, over } = event;
      if (!over || active.id === over.id) return;
      const ids = latest.current.items.map((item) => item.id);
      const moved = arrayMove(ids, ids.indexOf(String(active.id)), ids.indexOf(String(over.id)));
      latest.current.onReorderItems?.(trayId, moved);
    },
    [trayId],
  );
  const { dragLock, dndContextProps } = useSortableListDrag({ window: props.dragWindow, modifier: anyDirection, onDragEnd, widthOnly: true });
  const gridStyle: CSSProperties = {
    gridTemplateColumns: `repeat(auto-fill, ${EXPANSION_TILE_PX}px)`,
    gap: EXPANSION_GAP_PX,
    transform: `translateY(${-props.shift}px)`,
    transition: "transform 200ms ease",
  };
  return (
    <DndContext {...dndContextProps}>
      <SortableContext items={items.map((item) => item.id)} strategy={rectSortingStrategy}>
        <div ref={props.gridRef} className="grid justify-center" style={gridStyle}>
          {items.map((leaf) => (
            <TrayExpansionTile
              key={leaf.id}
              leaf={leaf}
              focused={props.focusedId === leaf.id}
              lockWidth={sortableDragLockWidthFor(dragLock, leaf.id)}
              fading={props.fadingIds?.has(leaf.id) ?? false}
              selected={props.selectedIds?.has(leaf.id) ?? false}
              selectionDisabled={props.traySelected ?? false}
              onToggleSelection={props.onToggleItemSelection ? () => props.onToggleItemSelection?.(leaf.id) : undefined}
              onClick={() => props.onTileClick(leaf)}
              onAppend={props.onAppendToTextItem ? (payload) => props.onAppendToTextItem?.(trayId, leaf.id, payload) : undefined}
            />
          ))}
        </div>
      </SortableContext>
    </DndContext>
  );
}
