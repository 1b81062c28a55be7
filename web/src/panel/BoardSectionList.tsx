"use client";

import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import {
  DndContext,
  DragOverlay,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import { SortableContext, useSortable } from "@dnd-kit/sortable";
import { LayoutGroup } from "motion/react";
import * as m from "motion/react-m";
import { BoardSectionReorderDragProvider } from "@/controls/sortable/BoardSectionReorderDrag";
import { finalizeSortableItemDragScroll, useSortableItemSensors } from "@/controls/sortable/sortableDrag";
import type { SectionDragHandle } from "@/controls/BoardSectionFrame";
import { boardSectionCollision } from "./sectionCollision";
import { isBoardSectionId, type BoardSectionId } from "./sectionOrder";

// While dragging, the other sections stay where they are: only the line shows the landing place.
const stayPut = () => null;

function SortableSection(props: {
  id: BoardSectionId;
  dragging: boolean;
  markedAbove: boolean;
  render: (id: BoardSectionId, handle: SectionDragHandle) => ReactNode;
}) {
  const sortable = useSortable({ id: props.id, animateLayoutChanges: () => false });
  const { attributes, listeners, setActivatorNodeRef } = sortable;
  const handle = useMemo<SectionDragHandle>(() => ({ attributes, listeners, setActivatorNodeRef }), [attributes, listeners, setActivatorNodeRef]);
  return (
    <m.div
      layout="position"
      layoutId={`board-section-${props.id}`}
      ref={sortable.setNodeRef}
      data-section-slot={props.id}
      className="relative"
      style={{ opacity: props.dragging ? 0.3 : 1 }}
    >
      {props.markedAbove ? <div data-section-drop-line="" className="absolute -top-[11px] left-0 right-0 h-0.5 rounded bg-zinc-400 dark:bg-zinc-500" /> : null}
      {props.render(props.id, handle)}
    </m.div>
  );
}

/**
 * The shown board sections in order, each draggable by its handle. A drop on another section hands
 * the pair to `onMove`; a still copy of the dragged section follows the pointer above everything.
 */
export function BoardSectionList(props: {
  sections: readonly BoardSectionId[];
  width: number;
  onMove: (dragged: BoardSectionId, target: BoardSectionId) => void;
  render: (id: BoardSectionId, handle: SectionDragHandle) => ReactNode;
  renderPreview: (id: BoardSectionId) => ReactNode;
}) {
  const sensors = useSortableItemSensors();
  const [active, setActive] = useState<BoardSectionId | null>(null);
  const [over, setOver] = useState<BoardSectionId | null>(null);
  const items = useMemo(() => [...props.sections], [props.sections]);
  const onMove = useRef(props.onMove);
  onMove.current = props.onMove;

  const onDragStart = useCallback((event: DragStartEvent) => {
    if (isBoardSectionId(event.active.id)) setActive(event.active.id);
  }, []);
  const onDragOver = useCallback((event: DragOverEvent) => {
    const id = event.over?.id;
    setOver(isBoardSectionId(id) ? id : null);
  }, []);
  const end = useCallback(() => {
    setActive(null);
    setOver(null);
    finalizeSortableItemDragScroll();
  }, []);
  const onDragEnd = useCallback(
    (event: DragEndEvent) => {
      const dragged = event.active.id;
      const target = event.over?.id;
      end();
      if (isBoardSectionId(dragged) && isBoardSectionId(target) && dragged !== target) onMove.current(dragged, target);
    },
    [end],
  );

  return (
    <BoardSectionReorderDragProvider active={active !== null}>
      <DndContext sensors={sensors} collisionDetection={boardSectionCollision} onDragStart={onDragStart} onDragOver={onDragOver} onDragEnd={onDragEnd} onDragCancel={end} autoScroll={false}>
        <SortableContext items={items} strategy={stayPut}>
          <LayoutGroup id="board-section-order">
            {props.sections.map((id) => (
              <SortableSection key={id} id={id} dragging={active === id} markedAbove={active !== null && over === id && over !== active} render={props.render} />
            ))}
          </LayoutGroup>
        </SortableContext>
        <DragOverlay zIndex={99999}>
          {active ? (
            <m.div
              initial={{ scale: 1 }}
              animate={{ scale: 0.98 }}
              transition={{ duration: 0.12 }}
              className="pointer-events-none rounded-xl border border-zinc-200 bg-white p-3 shadow-2xl dark:border-zinc-700 dark:bg-[#121212]"
              style={{ width: Math.max(0, props.width - 51) }}
            >
              {props.renderPreview(active)}
            </m.div>
          ) : null}
        </DragOverlay>
      </DndContext>
    </BoardSectionReorderDragProvider>
  );
}
