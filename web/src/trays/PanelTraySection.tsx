"use client";

import { getTraysForDateView } from "@/data/dateViews";
import type { SectionDragHandle } from "@/controls/BoardSectionFrame";
import TraySection, { TraySectionDragPreview } from "./TraySection";
import { useTraySync } from "./TraySyncProvider";

/** The tray section of the panel body for one date view, bound to the window's tray state. */
export function PanelTraySection({ dateKey, dragHandle }: { dateKey: string; dragHandle?: SectionDragHandle }) {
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
      onMoveTraysToDate={state.moveTraysToDate}
      onRemoveTrays={state.removeTrays}
      onRemoveTrayItems={state.removeTrayItems}
      onMoveTrayItemsToDate={state.moveTrayItemsToDate}
      onMoveTrayItemsPlusOneBySourceGroups={state.moveTrayItemsPlusOneBySourceGroups}
      onTogglePin={state.toggleTrayPinned}
      dragHandle={dragHandle}
    />
  );
}

/** The still picture of the section while the panel body drags it as a block. */
export function PanelTraySectionDragPreview({ dateKey }: { dateKey: string }) {
  const { trays } = useTraySync();
  return <TraySectionDragPreview trays={getTraysForDateView([...trays], dateKey)} />;
}
