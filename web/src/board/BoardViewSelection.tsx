"use client";

// Every board view has its own selection: a view's lists (todos, memos, trays, tray items) take
// the toggles from `useMultiSelect` and register their bulk handlers with `useRegisterBulkHandlers`
// inside it, and the floating bar, fixed right of the sidebar, drives them.

import { useCallback, type ReactNode } from "react";
import { addDays } from "date-fns";
import { showWarningToast } from "@/core/toasts/toastState";
import { getDateKey } from "@/data/dateKeys";
import MultiSelectFloatingBar from "@/controls/selection/MultiSelectFloatingBar";
import { MultiSelectProvider, useBulkHandlerRegistry, useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import MultiSelectDismissWatcher from "@/controls/selection/MultiSelectDismissWatcher";
import { runBulkMove } from "@/controls/selection/bulkHandlers";

/**
 * Moves every selected item of the view to a day with each list's own exit animation, then
 * clears the selection. Nothing happens with nothing selected. A move that cannot run for every
 * selected kind says so and keeps the selection.
 */
export function useMoveSelectionToDay(): (dayKey: string) => Promise<void> {
  const registry = useBulkHandlerRegistry();
  const selection = useMultiSelect();
  const { selectedTodoIds, selectedMemoIds, selectedTrayIds, selectedTrayItemIds, clearSelection } = selection;
  const empty = selectedTodoIds.size + selectedMemoIds.size + selectedTrayIds.size + selectedTrayItemIds.size === 0;
  return useCallback(
    async (dayKey: string) => {
      if (empty) return;
      const today = new Date();
      const moved = await runBulkMove(selection, registry, { dateKey: dayKey }, { today: getDateKey(today), tomorrow: getDateKey(addDays(today, 1)) });
      if (!moved) {
        showWarningToast({ key: "moveRefused" });
        return;
      }
      clearSelection();
    },
    [empty, selection, registry, clearSelection],
  );
}

/** The bar's calendar moves the selection to the picked day. */
function BoardBulkBar({ hideMove }: { hideMove: boolean }) {
  const moveSelectionToDay = useMoveSelectionToDay();
  const pickDate = useCallback((date: Date) => moveSelectionToDay(getDateKey(date)), [moveSelectionToDay]);
  return <MultiSelectFloatingBar fixed hideMove={hideMove} onPickDate={pickDate} />;
}

export type BoardViewSelectionProps = {
  /** The done view offers only Delete. */
  hideMove?: boolean;
  children: ReactNode;
};

/** One view's selection, its dismisser and its floating bar. Key it by the view. */
export function BoardViewSelection({ hideMove = false, children }: BoardViewSelectionProps) {
  return (
    <MultiSelectProvider>
      <MultiSelectDismissWatcher />
      {children}
      <BoardBulkBar hideMove={hideMove} />
    </MultiSelectProvider>
  );
}
