"use client";

import { getTraysForDateView } from "@/data/dateViews";
import type { SectionDragHandle } from "@/controls/BoardSectionFrame";
import TraySection, { TraySectionDragPreview } from "./TraySection";
import { useTraySync } from "./TraySyncProvider";

export type PanelTraySectionProps = {
  dateKey: string;
  /** The trays and items fading out, from the page's tray bulk handlers. */
  fading: ReadonlySet<string>;
  dragHandle?: SectionDragHandle;
};

/** The tray section of the panel body for one date view, bound to the window's tray state. */
export function PanelTraySection({ dateKey, fading, dragHandle }: PanelTraySectionProps) {
  const state = useTraySync();
  return (
    <TraySection
      trays={getTraysForDateView([...state.trays], dateKey)}
      dateKey={dateKey}
      onAddTray={state.addTrayForDate}
      onAddItem={state.addTrayItem}
      onUpdateTrayItems={state.updateTrayItems}
      onUpdateTrayCaption={state.updateTrayCaption}
      onReorderTrays={state.reorderTraysForDate}
      onTogglePin={state.toggleTrayPinned}
      fading={fading}
      dragHandle={dragHandle}
    />
  );
}

/** The still picture of the section while the panel body drags it as a block. */
export function PanelTraySectionDragPreview({ dateKey }: { dateKey: string }) {
  const { trays } = useTraySync();
  return <TraySectionDragPreview trays={getTraysForDateView([...trays], dateKey)} />;
}
