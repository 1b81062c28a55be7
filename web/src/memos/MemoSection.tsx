"use client";

import { memo, useCallback, useMemo, useRef } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, arrayMove, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import { Plus } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useExternalContentDrop } from "@/controls/contentDrop/useExternalContentDrop";
import { useIntegratedBoardSectionOpen } from "@/data/sectionCollapse";
import { useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import type { BulkExit } from "@/controls/selection/bulkExits";
import { useBoardSectionReorderDrag } from "@/controls/sortable/BoardSectionReorderDrag";
import { restrictToVerticalAxis } from "@/controls/sortable/sortableDrag";
import { sortableDragLockHeightFor } from "@/controls/sortable/useSortableDragLock";
import { useSortableListDrag } from "@/controls/sortable/useSortableListDrag";
import type { PostItWidget } from "@/data/widgetTypes";
import { externalPayloadToNoteContent } from "@/controls/contentDrop/externalDrop";
import { SectionBody, SectionCollapseButton, SectionDragHandleButton, SectionPreviewHeader, type SectionDragHandle } from "@/controls/BoardSectionFrame";
import MemoCard from "./MemoCard";
import { SortableMemoCard } from "./SortableMemoCard";
import type { MemoOperations } from "./usePanelMemoOperations";

const DATE_SLIDE_PX = 26;
const DATE_SLIDE_TRANSITION = { duration: 0.23, ease: [0.4, 0, 0.2, 1] } as const;

export type MemoSectionProps = {
  memos: readonly PostItWidget[];
  dateKey: string;
  operations: MemoOperations;
  /** The cards leaving, from the page's memo bulk handlers. */
  exiting: Readonly<Record<string, BulkExit>>;
  dragHandle?: SectionDragHandle;
};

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

/** The panel's memo section: a header with "Add note" and the day's memos as sortable cards. */
function MemoSection({ memos, dateKey, operations, exiting, dragHandle }: MemoSectionProps) {
  const { t } = useTranslation();
  const reordering = useBoardSectionReorderDrag();
  const selection = useMultiSelect();
  const [open, setOpen] = useIntegratedBoardSectionOpen("ombrelute", "memo", true);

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
          <m.div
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
                    <SortableMemoCard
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
          </m.div>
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
