"use client";

import type { ReactNode } from "react";
import type { DraggableAttributes, DraggableSyntheticListeners } from "@dnd-kit/core";
import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import { ChevronDown, GripVertical, Plus } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";

/** What the section's sortable wrapper hands the section for its drag handle. */
export type SectionDragHandle = {
  attributes?: DraggableAttributes;
  listeners?: DraggableSyntheticListeners;
  setActivatorNodeRef?: (element: HTMLElement | null) => void;
};

const SECTION_TOGGLE_TRANSITION = { duration: 0.22, ease: [0.4, 0, 0.2, 1] } as const;

export function SectionDragHandleButton({ handle }: { handle?: SectionDragHandle }) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      ref={handle?.setActivatorNodeRef}
      aria-label={t.dragWidget}
      className="flex h-7 w-5 shrink-0 cursor-grab touch-none items-center justify-center rounded text-zinc-300 hover:text-zinc-500 active:cursor-grabbing dark:text-zinc-600 dark:hover:text-zinc-400"
      {...handle?.attributes}
      {...handle?.listeners}
    >
      <GripVertical size={14} />
    </button>
  );
}

export function SectionCollapseButton(props: { open: boolean; toggle?: () => void; collapseLabel: string; expandLabel: string }) {
  return (
    <button
      type="button"
      aria-expanded={props.open}
      aria-label={props.open ? props.collapseLabel : props.expandLabel}
      onClick={props.toggle}
      className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-zinc-400 hover:bg-zinc-100 hover:text-zinc-700 dark:hover:bg-zinc-800 dark:hover:text-zinc-200"
    >
      <ChevronDown size={16} className="transition-transform duration-200" style={{ transform: props.open ? "none" : "rotate(-90deg)" }} />
    </button>
  );
}

/** A board section's body that opens and closes by animating its height. */
export function SectionBody({ open, children }: { open: boolean; children: ReactNode }) {
  return (
    <AnimatePresence initial={false}>
      {open ? (
        <m.div
          key="body"
          initial={{ height: 0, opacity: 0 }}
          animate={{ height: "auto", opacity: 1 }}
          exit={{ height: 0, opacity: 0 }}
          transition={SECTION_TOGGLE_TRANSITION}
          style={{ overflow: "hidden" }}
        >
          {children}
        </m.div>
      ) : null}
    </AnimatePresence>
  );
}

/** A section's header as its still copy shows it while the section is dragged. */
export function SectionPreviewHeader(props: { addLabel: string; collapseLabel: string; expandLabel: string }) {
  return (
    <div className="flex items-center gap-1">
      <SectionDragHandleButton />
      <span className="flex h-8 flex-1 items-center gap-1.5 px-1.5 text-[14px] font-medium text-zinc-500">
        <Plus size={16} />
        {props.addLabel}
      </span>
      <SectionCollapseButton open collapseLabel={props.collapseLabel} expandLabel={props.expandLabel} />
    </div>
  );
}
