"use client";

import { useRef, type MouseEvent } from "react";
import { Circle, CircleCheck } from "lucide-react";
import { useBoardSectionReorderDrag } from "@/controls/sortable/BoardSectionReorderDrag";
import {
  OMBRELUTE_SCROLL_SELECTOR,
  captureScrollSnapshotForFocus,
  pinOmbreluteScrollTop,
  restoreScrollSnapshotAggressive,
} from "../scrollPreservation";

/**
 * The round toggle in an item's top right corner. It shows while the item (a Tailwind `group`)
 * is hovered or while the item is selected. Toggling keeps the panel and the item's scrolling
 * ancestors where they were, though the item's layout changes with the selection.
 */
export default function SelectionToggle({ selected, toggle }: { selected: boolean; toggle: () => void }) {
  const reordering = useBoardSectionReorderDrag();
  const ref = useRef<HTMLButtonElement>(null);
  if (reordering) return null;

  const onClick = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const snapshot = captureScrollSnapshotForFocus(ref.current);
    const panel = document.querySelector(OMBRELUTE_SCROLL_SELECTOR);
    if (panel) pinOmbreluteScrollTop(panel.scrollTop);
    toggle();
    restoreScrollSnapshotAggressive(snapshot);
  };

  // `data-layer-motion`: a fade the native side cuts where the compositor runs on an emulated GPU.
  return (
    <button
      ref={ref}
      type="button"
      aria-label={selected ? "선택 해제" : "선택"}
      aria-pressed={selected}
      data-selection-toggle=""
      data-layer-motion=""
      className={`absolute right-[9px] top-[6px] z-[2] flex h-8 w-8 items-center justify-center rounded-full transition-opacity ${
        selected
          ? "text-[#1D4ED8] opacity-100 dark:text-blue-300"
          : "text-zinc-400 opacity-0 hover:text-zinc-600 focus-visible:opacity-100 group-hover:opacity-100 dark:text-zinc-500"
      }`}
      onClick={onClick}
      onPointerDown={(event) => event.stopPropagation()}
    >
      {selected ? <CircleCheck size={18} /> : <Circle size={18} />}
    </button>
  );
}
