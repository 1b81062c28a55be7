"use client";

import { memo, useCallback, useMemo, useRef, useState, type CSSProperties } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, arrayMove, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { AnimatePresence, motion } from "motion/react";
import { Plus } from "lucide-react";
import { useTheme } from "next-themes";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useExternalContentDrop } from "@/data/contentDrop/useExternalContentDrop";
import { INBOX_DATE_KEY, addDaysToDateKey, getDateKey, isCalendarDateKey } from "@/data/dateKeys";
import { beginMemoBulkDeleteFade } from "@/data/memoDeletes";
import { useIntegratedBoardSectionOpen } from "@/data/sectionCollapse";
import { useMultiSelect, useRegisterBulkHandlers } from "@/data/selection/MultiSelectProvider";
import type { BulkHandlers } from "@/data/selection/bulkHandlers";
import { useBoardSectionReorderDrag } from "@/data/sortable/BoardSectionReorderDrag";
import { SORTABLE_DRAG_SHADOW_MEMO, restrictToVerticalAxis, sortableDragItemStyle } from "@/data/sortable/sortableDrag";
import { mergeSortableDragLockStyle, sortableDragLockHeightFor } from "@/data/sortable/useSortableDragLock";
import { useSortableListDrag } from "@/data/sortable/useSortableListDrag";
import {
  BULK_DELETE_EXIT_MS,
  BULK_DELETE_SCALE,
  BULK_MOVE_FADE_MS,
  BULK_MOVE_SLIDE_PX,
} from "@/data/todoAnimations";
import type { PostItWidget } from "@/data/widgetTypes";
import { externalPayloadToNoteContent } from "@/trays/externalDrop";
import { SectionBody, SectionCollapseButton, SectionDragHandleButton, SectionPreviewHeader, type SectionDragHandle } from "../BoardSectionFrame";
import MemoCard from "./MemoCard";
import type { MemoOperations } from "./usePanelMemoOperations";

const DATE_SLIDE_PX = 26;
const DATE_SLIDE_TRANSITION = { duration: 0.23, ease: [0.4, 0, 0.2, 1] } as const;

type CardExit = "moving" | "deleting";

export type MemoSectionProps = {
  memos: readonly PostItWidget[];
  dateKey: string;
  operations: MemoOperations;
  dragHandle?: SectionDragHandle;
};

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function exitStyle(exit: CardExit | undefined): CSSProperties {
  if (exit === "moving") {
    return { opacity: 0, transform: `translateX(${BULK_MOVE_SLIDE_PX}px)`, transition: `opacity ${BULK_MOVE_FADE_MS}ms ease-out, transform ${BULK_MOVE_FADE_MS}ms ease-out` };
  }
  if (exit === "deleting") {
    return {
      opacity: 0,
      transform: `scale(${BULK_DELETE_SCALE})`,
      maxHeight: 0,
      marginBottom: -12,
      overflow: "hidden",
      transition: `opacity ${BULK_DELETE_EXIT_MS}ms ease-out, transform ${BULK_DELETE_EXIT_MS}ms ease-out, max-height ${BULK_DELETE_EXIT_MS}ms ease-out, margin ${BULK_DELETE_EXIT_MS}ms ease-out`,
    };
  }
  return {};
}

/**
 * The day's own memo order after a card is dropped on another; null when nothing moves. Pinned
 * memos of other days lead the view but keep their own days' order.
 */
export function dayOrderAfterDrop(view: readonly PostItWidget[], dateKey: string, dragged: string, target: string): string[] | null {
  const ids = view.map((memo) => memo.id);
  const from = ids.indexOf(dragged);
  const to = ids.indexOf(target);
  if (from < 0 || to < 0 || from === to) return null;
  const own = new Set(view.filter((memo) => memo.date === dateKey).map((memo) => memo.id));
  return arrayMove(ids, from, to).filter((id) => own.has(id));
}

const SortableMemo = memo(function SortableMemo(props: {
  memo: PostItWidget;
  exit?: CardExit;
  lockHeight?: number;
  selected: boolean;
  operations: MemoOperations;
  onToggleSelect: (id: string) => void;
}) {
  const { memo } = props;
  const reordering = useBoardSectionReorderDrag();
  const dark = useTheme().resolvedTheme === "dark";
  const sortable = useSortable({ id: memo.id, disabled: reordering });
  const look =
    sortable.isDragging || sortable.transform
      ? sortableDragItemStyle({ transform: sortable.transform, transition: sortable.transition, isDragging: sortable.isDragging, shadow: SORTABLE_DRAG_SHADOW_MEMO, dark })
      : {};
  const style = mergeSortableDragLockStyle({ ...look, ...exitStyle(props.exit), borderRadius: 12 }, props.lockHeight, undefined, sortable.isDragging);
  return (
    <li ref={sortable.setNodeRef} style={style} className="list-none" {...sortable.attributes} {...sortable.listeners}>
      <MemoCard
        memo={memo}
        onUpdate={props.operations.update}
        onDelete={props.operations.deleteOne}
        onTogglePin={props.operations.togglePin}
        onColorChange={props.operations.changeColor}
        selected={props.selected}
        onToggleSelect={props.onToggleSelect}
        dragging={sortable.isDragging}
      />
    </li>
  );
});

/** The panel's memo section: a header with "Add note" and the day's memos as sortable cards. */
function MemoSection({ memos, dateKey, operations, dragHandle }: MemoSectionProps) {
  const { t } = useTranslation();
  const reordering = useBoardSectionReorderDrag();
  const selection = useMultiSelect();
  const [open, setOpen] = useIntegratedBoardSectionOpen("ombrelute", "memo", true);
  const [exiting, setExiting] = useState<Record<string, CardExit>>({});

  // The side the list slides in from when the day changes.
  const previousKey = useRef(dateKey);
  const direction = dateKey === previousKey.current ? 0 : dateKey > previousKey.current ? 1 : -1;
  previousKey.current = dateKey;
  const lastDirection = useRef(1);
  if (direction !== 0) lastDirection.current = direction;

  const openSection = useCallback(() => {
    if (!open) setOpen(true);
  }, [open, setOpen]);

  const addDrop = useExternalContentDrop({
    enabled: !reordering,
    onCapture: (payload) => {
      const content = externalPayloadToNoteContent(payload);
      if (!content.trim()) return;
      openSection();
      operations.addWithContent(content);
    },
  });

  const ids = useMemo(() => memos.map((memo) => memo.id), [memos]);
  const latest = useRef({ memos, dateKey, operations });
  latest.current = { memos, dateKey, operations };

  const onDragEnd = useCallback((event: DragEndEvent) => {
    const { active, over } = event;
    if (!over) return;
    const order = dayOrderAfterDrop(latest.current.memos, latest.current.dateKey, String(active.id), String(over.id));
    if (order) latest.current.operations.reorder(order);
  }, []);
  const { dragLock, dndContextProps } = useSortableListDrag({ window: "panel", modifier: restrictToVerticalAxis, onDragEnd });

  const setExit = useCallback((list: readonly string[], exit: CardExit | null) => {
    setExiting((current) => {
      const next = { ...current };
      for (const id of list) {
        if (exit) next[id] = exit;
        else delete next[id];
      }
      return next;
    });
  }, []);

  const selectedRef = useRef(selection.selectedMemoIds);
  selectedRef.current = selection.selectedMemoIds;
  const handlers = useMemo<BulkHandlers>(() => {
    const shownSelected = () => latest.current.memos.filter((memo) => selectedRef.current.has(memo.id)).map((memo) => memo.id);
    const moveTo = (target: () => string | null) => async () => {
      const key = target();
      const selected = shownSelected();
      if (key === null || selected.length === 0) return;
      setExit(selected, "moving");
      await wait(BULK_MOVE_FADE_MS);
      latest.current.operations.moveToDate(selected, key);
      setExit(selected, null);
    };
    const today = () => getDateKey(new Date());
    return {
      runDeleteFade: async (list) => {
        beginMemoBulkDeleteFade(list);
        setExit(list, "deleting");
        await wait(BULK_DELETE_EXIT_MS);
        latest.current.operations.deleteMany(list);
        setExit(list, null);
      },
      runMoveFadeToToday: moveTo(today),
      runMoveFadeToTomorrow: moveTo(() => addDaysToDateKey(today(), 1)),
      runMoveFadeToDate: (key) => moveTo(() => key)(),
      runMoveFadeToInbox: moveTo(() => INBOX_DATE_KEY),
      runMoveFadePlusOne: moveTo(() => (isCalendarDateKey(latest.current.dateKey) ? addDaysToDateKey(latest.current.dateKey, 1) : null)),
      getMoveMenuSelectionItems: () => shownSelected().map(() => ({ dateKey: latest.current.dateKey })),
    };
  }, [setExit]);
  useRegisterBulkHandlers("memo", handlers);

  return (
    <section data-widget="memo" data-board-section="memo" aria-label={t.widgetToggleMemoLabel} className="flex flex-col">
      <div className="flex items-center gap-1">
        <SectionDragHandleButton handle={dragHandle} />
        <button
          type="button"
          data-memo-add=""
          aria-label={t.addPostIt}
          onClick={() => {
            openSection();
            operations.add();
          }}
          className={`flex h-8 min-w-0 flex-1 items-center gap-1.5 rounded-md px-1.5 text-left text-[14px] font-medium text-zinc-500 hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100 ${
            addDrop.isExternalDragOver ? "bg-zinc-100 dark:bg-zinc-800" : ""
          }`}
          {...addDrop.dropZoneProps}
        >
          <Plus size={16} />
          {t.widgetGhostMemoCta}
        </button>
        <SectionCollapseButton open={open} toggle={() => setOpen(!open)} collapseLabel={t.collapseMemoSection} expandLabel={t.expandMemoSection} />
      </div>
      <SectionBody open={open}>
        <AnimatePresence initial={false} mode="popLayout">
          <motion.div
            key={dateKey}
            initial={{ x: DATE_SLIDE_PX * lastDirection.current, opacity: 0 }}
            animate={{ x: 0, opacity: 1 }}
            transition={DATE_SLIDE_TRANSITION}
            className="pt-1"
          >
            <DndContext {...dndContextProps}>
              <SortableContext items={ids} strategy={verticalListSortingStrategy}>
                <ul className="flex flex-col gap-3">
                  {memos.map((memo) => (
                    <SortableMemo
                      key={memo.id}
                      memo={memo}
                      exit={exiting[memo.id]}
                      lockHeight={sortableDragLockHeightFor(dragLock, memo.id)}
                      selected={selection.selectedMemoIds.has(memo.id)}
                      operations={operations}
                      onToggleSelect={selection.toggleMemo}
                    />
                  ))}
                </ul>
              </SortableContext>
            </DndContext>
          </motion.div>
        </AnimatePresence>
      </SectionBody>
    </section>
  );
}

export default memo(MemoSection);

/** The section as shown while it is dragged as a whole: its header and the memos as still cards. */
export function MemoSectionDragPreview({ memos }: { memos: readonly PostItWidget[] }) {
  const { t } = useTranslation();
  return (
    <div className="pointer-events-none flex flex-col" aria-hidden>
      <SectionPreviewHeader addLabel={t.widgetGhostMemoCta} collapseLabel={t.collapseMemoSection} expandLabel={t.expandMemoSection} />
      <div className="flex flex-col gap-3 pt-1">
        {memos.map((memo) => (
          <MemoCard key={memo.id} memo={memo} onUpdate={() => {}} preview />
        ))}
      </div>
    </div>
  );
}
