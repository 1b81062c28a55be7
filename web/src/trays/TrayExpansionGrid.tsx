"use client";

import type { CSSProperties, RefObject } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, arrayMove, rectSortingStrategy } from "@dnd-kit/sortable";
import { sortableCollisionDetection, useSortableItemSensors } from "@/controls/sortable/sortableDrag";
import { EXPANSION_TILE_PX, TrayExpansionTile } from "./TrayExpansionTile";
import type { ExternalDropPayload } from "@/controls/contentDrop/externalDrop";
import type { TrayLeafNode } from "./trayTypes";

export const EXPANSION_GAP_PX = 16;

/** An expansion panel's tiles in rows of 120 px, reordered by dragging; shifted up in focus mode. */
export function TrayExpansionGrid(props: {
  trayId: string;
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
  const sensors = useSortableItemSensors();
  const onDragEnd = (event: DragEndEvent) => {
    const { active, over } = event;
    if (!over || active.id === over.id) return;
    const ids = items.map((item) => item.id);
    const moved = arrayMove(ids, ids.indexOf(String(active.id)), ids.indexOf(String(over.id)));
    props.onReorderItems?.(trayId, moved);
  };
  const gridStyle: CSSProperties = {
    gridTemplateColumns: `repeat(auto-fill, ${EXPANSION_TILE_PX}px)`,
    gap: EXPANSION_GAP_PX,
    transform: `translateY(${-props.shift}px)`,
    transition: "transform 200ms ease",
  };
  return (
    <DndContext sensors={sensors} collisionDetection={sortableCollisionDetection} onDragEnd={onDragEnd}>
      <SortableContext items={items.map((item) => item.id)} strategy={rectSortingStrategy}>
        <div ref={props.gridRef} className="grid justify-center" style={gridStyle}>
          {items.map((leaf) => (
            <TrayExpansionTile
              key={leaf.id}
              leaf={leaf}
              focused={props.focusedId === leaf.id}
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
