"use client";

import { memo, type CSSProperties, type ReactNode } from "react";
import { useSortable } from "@dnd-kit/sortable";
import { useTheme } from "next-themes";
import { useBoardSectionReorderDrag } from "@/controls/sortable/BoardSectionReorderDrag";
import { SORTABLE_DRAG_DROP_SHADOW_MEMO, SORTABLE_DRAG_SHADOW_MEMO, sortableDragItemStyle } from "@/controls/sortable/sortableDrag";
import { mergeSortableDragLockStyle } from "@/controls/sortable/useSortableDragLock";
import { BULK_DELETE_EXIT_MS, BULK_DELETE_SCALE, BULK_MOVE_FADE_MS, BULK_MOVE_SLIDE_PX } from "@/controls/bulkAnimations";
import type { PostItWidget } from "@/data/widgetTypes";
import MemoCard from "./MemoCard";
import type { BulkExit } from "@/controls/selection/bulkExits";
import type { MemoOperations } from "./usePanelMemoOperations";

/** What a card does to its memo. */
export type MemoCardOperations = Pick<MemoOperations, "update" | "deleteOne" | "togglePin" | "changeColor">;

/** A column closes the gap a deleted card leaves; a grid cell only fades. */
function exitStyle(exit: BulkExit | undefined, layout: "column" | "grid"): CSSProperties {
  if (exit === "moving") {
    return { opacity: 0, transform: `translateX(${BULK_MOVE_SLIDE_PX}px)`, transition: `opacity ${BULK_MOVE_FADE_MS}ms ease-out, transform ${BULK_MOVE_FADE_MS}ms ease-out` };
  }
  if (exit === "deleting") {
    const fade = { opacity: 0, transform: `scale(${BULK_DELETE_SCALE})` };
    if (layout === "grid") return { ...fade, transition: `opacity ${BULK_DELETE_EXIT_MS}ms ease-out, transform ${BULK_DELETE_EXIT_MS}ms ease-out` };
    return {
      ...fade,
      maxHeight: 0,
      marginBottom: -12,
      overflow: "hidden",
      transition: `opacity ${BULK_DELETE_EXIT_MS}ms ease-out, transform ${BULK_DELETE_EXIT_MS}ms ease-out, max-height ${BULK_DELETE_EXIT_MS}ms ease-out, margin ${BULK_DELETE_EXIT_MS}ms ease-out`,
    };
  }
  return {};
}

export type SortableMemoCardProps = {
  memo: PostItWidget;
  exit?: BulkExit;
  lockHeight?: number;
  selected: boolean;
  operations: MemoCardOperations;
  onToggleSelect: (id: string) => void;
  /** The panel's column (default) or the board's grid, whose cards lift on hover. */
  layout?: "column" | "grid";
  /** The clamped, click-to-edit form with this many lines. */
  lineClamp?: number;
  /** Off where a list is not reordered by dragging. */
  sortable?: boolean;
  /** Below the card, such as the board's time label. */
  footer?: ReactNode;
};

/** One memo card in a sortable list, with the drag look and the bulk exits. */
export const SortableMemoCard = memo(function SortableMemoCard(props: SortableMemoCardProps) {
  const { memo, layout = "column" } = props;
  const reordering = useBoardSectionReorderDrag();
  const dark = useTheme().resolvedTheme === "dark";
  const sortable = useSortable({ id: memo.id, disabled: reordering || props.sortable === false });
  const shadow = props.lineClamp ? SORTABLE_DRAG_DROP_SHADOW_MEMO : SORTABLE_DRAG_SHADOW_MEMO;
  const look =
    sortable.isDragging || sortable.transform
      ? sortableDragItemStyle({ transform: sortable.transform, transition: sortable.transition, isDragging: sortable.isDragging, shadow, dark })
      : {};
  const style = mergeSortableDragLockStyle({ ...look, ...exitStyle(props.exit, layout), borderRadius: 12 }, props.lockHeight, undefined, sortable.isDragging);
  const lift = layout === "grid" && !sortable.isDragging ? "transition-transform duration-150 hover:-translate-y-0.5 hover:shadow-md rounded-xl" : "";
  return (
    <li ref={sortable.setNodeRef} style={style} data-memo-item={memo.id} className="list-none" {...sortable.attributes} {...sortable.listeners}>
      <div className={lift}>
        <MemoCard
          memo={memo}
          onUpdate={props.operations.update}
          onDelete={props.operations.deleteOne}
          onTogglePin={props.operations.togglePin}
          onColorChange={props.operations.changeColor}
          selected={props.selected}
          onToggleSelect={props.onToggleSelect}
          dragging={sortable.isDragging}
          lineClamp={props.lineClamp}
        />
      </div>
      {props.footer ? <div className="mt-1.5 text-right text-[12px] text-zinc-400 dark:text-zinc-500">{props.footer}</div> : null}
    </li>
  );
});
