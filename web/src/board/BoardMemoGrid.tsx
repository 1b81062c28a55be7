"use client";

import { useCallback, useMemo, useRef, type ReactNode } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, rectSortingStrategy } from "@dnd-kit/sortable";
import { useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import { anyDirection } from "@/controls/sortable/sortableDrag";
import { sortableDragLockHeightFor } from "@/controls/sortable/useSortableDragLock";
import { useSortableListDrag } from "@/controls/sortable/useSortableListDrag";
import type { PostItWidget } from "@/data/widgetTypes";
import { dayOrderAfterDrop } from "@/memos/MemoSection";
import { SortableMemoCard, type MemoCardOperations } from "@/memos/SortableMemoCard";
import type { BulkExit } from "@/controls/selection/bulkExits";
import { useWidgetSync } from "./WidgetSyncProvider";

/** The number of lines a board card shows until it is clicked. */
const BOARD_MEMO_LINES = 6;

export type BoardMemoGridProps = {
  memos: readonly PostItWidget[];
  /** The cards leaving, from the view's memo bulk handlers. */
  exiting: Readonly<Record<string, BulkExit>>;
  /** The day whose memo order a drop changes; without it the cards are not dragged. */
  reorderKey?: string;
  footerOf?: (memo: PostItWidget) => ReactNode;
};

/** Memo cards in 2 to 5 columns by the window's width, 24 px apart. */
export function BoardMemoGrid({ memos, exiting, reorderKey, footerOf }: BoardMemoGridProps) {
  const { updatePostItContent, deletePostIt, togglePostItPinned, updatePostItColor, reorderPostItsForDate } = useWidgetSync();
  const selection = useMultiSelect();
  const operations = useMemo<MemoCardOperations>(
    () => ({ update: updatePostItContent, deleteOne: deletePostIt, togglePin: togglePostItPinned, changeColor: updatePostItColor }),
    [updatePostItContent, deletePostIt, togglePostItPinned, updatePostItColor],
  );

  const latest = useRef({ memos, reorderKey, reorderPostItsForDate });
  latest.current = { memos, reorderKey, reorderPostItsForDate };
  const onDragEnd = useCallback((event: DragEndEvent) => {
    const { memos: shown, reorderKey: key, reorderPostItsForDate: reorder } = latest.current;
    if (!event.over || key === undefined) return;
    const order = dayOrderAfterDrop(shown, key, String(event.active.id), String(event.over.id));
    if (order) reorder(key, order);
  }, []);
  const { dragLock, dndContextProps } = useSortableListDrag({ window: "board", modifier: anyDirection, onDragEnd });
  const ids = useMemo(() => memos.map((memo) => memo.id), [memos]);

  if (memos.length === 0) return null;
  return (
    <div data-widget="memo">
      <DndContext {...dndContextProps}>
        <SortableContext items={ids} strategy={rectSortingStrategy}>
          <ul data-board-memo-grid className="grid grid-cols-2 gap-6 lg:grid-cols-3 xl:grid-cols-4 2xl:grid-cols-5">
            {memos.map((memo) => (
              <SortableMemoCard
                key={memo.id}
                memo={memo}
                layout="grid"
                lineClamp={BOARD_MEMO_LINES}
                sortable={reorderKey !== undefined}
                exit={exiting[memo.id]}
                lockHeight={sortableDragLockHeightFor(dragLock, memo.id)}
                selected={selection.selectedMemoIds.has(memo.id)}
                operations={operations}
                onToggleSelect={selection.toggleMemo}
                footer={footerOf?.(memo)}
              />
            ))}
          </ul>
        </SortableContext>
      </DndContext>
    </div>
  );
}
