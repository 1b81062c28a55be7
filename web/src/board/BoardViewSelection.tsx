"use client";

// Every board view has its own selection: a view's lists take the toggles from `useMultiSelect`,
// the view mounts one bulk handler hook per kind it shows, and the floating bar, fixed right of
// the sidebar, drives them.

import { useCallback, type ReactNode } from "react";
import { getDateKey } from "@/data/dateKeys";
import MultiSelectFloatingBar from "@/controls/selection/MultiSelectFloatingBar";
import { MultiSelectProvider, selectionSize, useBulkHandlerRegistry, useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import MultiSelectDismissWatcher from "@/controls/selection/MultiSelectDismissWatcher";
import { moveSelection } from "@/controls/selection/bulkHandlers";

/**
 * Moves every selected item of the view to a day with each kind's own exit, then clears the
 * selection. A move that is refused says so and keeps the selection. Answers whether the
 * selection moved (false also when nothing was selected).
 */
export function useMoveSelectionToDay(): (dayKey: string) => Promise<boolean> {
  const registry = useBulkHandlerRegistry();
  const selection = useMultiSelect();
  return useCallback(
    async (dayKey: string) => selectionSize(selection) > 0 && moveSelection(selection, registry, { dateKey: dayKey }),
    [selection, registry],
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
