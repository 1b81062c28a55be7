// What the bulk bar asks of the lists: each list registers one handler object for its kind and
// does the moving and deleting itself, with its own exit animations.

import {
  buildBulkSelectionCounts,
  type BulkMoveDestination,
  type BulkSelectionCounts,
} from "@/diagnostics/analytics/analyticsEvents";
import { INBOX_DATE_KEY, addDaysToDateKey, getDateKey, isCalendarDateKey } from "@/data/dateKeys";
import type { BulkHandlerRegistry, MultiSelectState } from "./MultiSelectProvider";

export type BulkItemKind = "todo" | "memo" | "tray" | "trayItem";

export type BulkHandlers = {
  /** Animates the named items out and deletes them. */
  runDeleteFade?: (ids: string[]) => void | Promise<void>;
  /** Each moves this kind's selected items, animated; resolves when done. */
  runMoveFadeToToday?: () => void | Promise<void>;
  runMoveFadeToTomorrow?: () => void | Promise<void>;
  runMoveFadePlusOne?: () => void | Promise<void>;
  runMoveFadeToInbox?: () => void | Promise<void>;
  runMoveFadeToDate?: (dateKey: string) => void | Promise<void>;
  runPostponeSlide?: (ids: string[]) => void | Promise<void>;
  getCanPostpone?: () => boolean;
  /** One entry per selected item of this kind that the list shows: the key it is stored under. */
  getMoveMenuSelectionItems?: () => Array<{ dateKey: string }>;
  /** Tray items only: the item ids the selection really covers. */
  getEffectiveSelectedItemIds?: () => string[];
};

type FixedDayMoves = Pick<BulkHandlers, "runMoveFadeToToday" | "runMoveFadeToTomorrow" | "runMoveFadeToDate" | "runMoveFadeToInbox">;

/**
 * A list's moves to today, tomorrow, a picked day and the inbox, made from its one function that
 * moves the selected items to the key `target` answers when the move runs (so "today" is the day
 * of the move, not of the render that made the handlers).
 */
export function fixedDayMoves(
  moveTo: (target: () => string) => () => void | Promise<void>,
  today: () => string = () => getDateKey(new Date()),
): FixedDayMoves {
  return {
    runMoveFadeToToday: moveTo(today),
    runMoveFadeToTomorrow: moveTo(() => addDaysToDateKey(today(), 1)),
    runMoveFadeToDate: (key) => moveTo(() => key)(),
    runMoveFadeToInbox: moveTo(() => INBOX_DATE_KEY),
  };
}

export type MoveMenuEntry = "today" | "tomorrow" | "plus_one" | "inbox" | "calendar_pick";

function allHandlers(registry: BulkHandlerRegistry): Array<BulkHandlers | null> {
  return [
    registry.todoBulkHandlersRef.current,
    registry.memoBulkHandlersRef.current,
    registry.trayBulkHandlersRef.current,
    registry.trayItemBulkHandlersRef.current,
  ];
}

/** The stored keys of every selected item that a list shows. */
export function moveMenuSelectionKeys(registry: BulkHandlerRegistry): string[] {
  return allHandlers(registry).flatMap((handlers) =>
    (handlers?.getMoveMenuSelectionItems?.() ?? []).map((item) => item.dateKey),
  );
}

/** The move menu's entries for items stored under these keys. */
export function moveMenuEntries(keys: string[], todayKey: string, tomorrowKey: string): MoveMenuEntry[] {
  const everyUnder = (key: string) => keys.every((itemKey) => itemKey === key);
  const entries: MoveMenuEntry[] = [];
  if (!everyUnder(todayKey)) entries.push("today");
  if (!everyUnder(tomorrowKey)) entries.push("tomorrow");
  if (keys.every(isCalendarDateKey) && !keys.includes(INBOX_DATE_KEY) && !everyUnder(todayKey)) entries.push("plus_one");
  if (!everyUnder(INBOX_DATE_KEY)) entries.push("inbox");
  entries.push("calendar_pick");
  return entries;
}

/** The tray item ids a delete or a count covers: the list's own answer when it gives one. */
export function effectiveTrayItemIds(state: MultiSelectState, registry: BulkHandlerRegistry): string[] {
  return registry.trayItemBulkHandlersRef.current?.getEffectiveSelectedItemIds?.() ?? [...state.selectedTrayItemIds];
}

export function bulkSelectionCounts(state: MultiSelectState, registry: BulkHandlerRegistry): BulkSelectionCounts {
  return buildBulkSelectionCounts(
    state.selectedTodoIds.size,
    state.selectedMemoIds.size,
    state.selectedTrayIds.size,
    effectiveTrayItemIds(state, registry).length,
  );
}

/** Asks every kind to move its selected items to a destination; resolves when all are done. */
export async function runBulkMove(
  registry: BulkHandlerRegistry,
  destination: Exclude<BulkMoveDestination, "calendar_pick"> | { dateKey: string },
  keys: { today: string; tomorrow: string },
): Promise<void> {
  const run = (handlers: BulkHandlers | null) => {
    if (!handlers) return undefined;
    if (typeof destination === "object") return handlers.runMoveFadeToDate?.(destination.dateKey);
    switch (destination) {
      case "today":
        return handlers.runMoveFadeToToday ? handlers.runMoveFadeToToday() : handlers.runMoveFadeToDate?.(keys.today);
      case "tomorrow":
        return handlers.runMoveFadeToTomorrow
          ? handlers.runMoveFadeToTomorrow()
          : handlers.runMoveFadeToDate?.(keys.tomorrow);
      case "plus_one":
        return handlers.runMoveFadePlusOne?.();
      case "inbox":
        return handlers.runMoveFadeToInbox
          ? handlers.runMoveFadeToInbox()
          : handlers.runMoveFadeToDate?.(INBOX_DATE_KEY);
    }
  };
  await Promise.all(allHandlers(registry).map(run));
}

/** Asks every kind to delete its selected items. */
export function runBulkDelete(state: MultiSelectState, registry: BulkHandlerRegistry): void {
  const ids = [
    [...state.selectedTodoIds],
    [...state.selectedMemoIds],
    [...state.selectedTrayIds],
    effectiveTrayItemIds(state, registry),
  ];
  allHandlers(registry).forEach((handlers, index) => {
    if (ids[index].length === 0 || !handlers?.runDeleteFade) return;
    // A list that fails to delete keeps its items; the bar has nothing more to do about it.
    Promise.resolve(handlers.runDeleteFade(ids[index])).catch(() => {});
  });
}
