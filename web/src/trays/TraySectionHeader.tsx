"use client";

import { Plus } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { SectionCollapseButton, SectionDragHandleButton, type SectionDragHandle } from "@/controls/BoardSectionFrame";

/** The tray section's header row: its drag handle, "add a tray" and the collapse button. */
export function TraySectionHeader(props: { dragHandle?: SectionDragHandle; open: boolean; onToggleOpen: () => void; onAddTray: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center gap-1">
      <SectionDragHandleButton handle={props.dragHandle} />
      <button
        type="button"
        data-tray-add=""
        onClick={props.onAddTray}
        className="flex h-8 min-w-0 flex-1 items-center gap-1.5 rounded-md px-1.5 text-left text-[14px] font-medium text-zinc-500 hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
      >
        <Plus size={16} />
        {t.addTrayAction}
      </button>
      <SectionCollapseButton open={props.open} toggle={props.onToggleOpen} collapseLabel={t.collapseTraySection} expandLabel={t.expandTraySection} />
    </div>
  );
}
