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

export type BulkMoveTarget = Exclude<BulkMoveDestination, "calendar_pick"> | { dateKey: string };

const KINDS: readonly BulkItemKind[] = ["todo", "memo", "tray", "trayItem"];

function selectedIdsByKind(state: MultiSelectState, registry: BulkHandlerRegistry): Record<BulkItemKind, string[]> {
  return {
    todo: [...state.selectedTodoIds],
    memo: [...state.selectedMemoIds],
    tray: [...state.selectedTrayIds],
    trayItem: effectiveTrayItemIds(state, registry),
  };
}

function handlersOf(registry: BulkHandlerRegistry, kind: BulkItemKind): BulkHandlers | null {
  return allHandlers(registry)[KINDS.indexOf(kind)];
}

function moveRunner(handlers: BulkHandlers, destination: BulkMoveTarget, keys: { today: string; tomorrow: string }): (() => void | Promise<void>) | null {
  const toDate = handlers.runMoveFadeToDate;
  const onDate = (key: string) => (toDate ? () => toDate(key) : null);
  if (typeof destination === "object") return onDate(destination.dateKey);
  switch (destination) {
    case "today":
      return handlers.runMoveFadeToToday ?? onDate(keys.today);
    case "tomorrow":
      return handlers.runMoveFadeToTomorrow ?? onDate(keys.tomorrow);
    case "plus_one":
      return handlers.runMoveFadePlusOne ?? null;
    case "inbox":
      return handlers.runMoveFadeToInbox ?? onDate(INBOX_DATE_KEY);
  }
}

/**
 * The kinds that have selected items but no handler able to run the action (no list of that kind
 * registered, or one without that operation). The bar then does nothing and keeps the selection.
 */
export function unhandledKinds(
  state: MultiSelectState,
  registry: BulkHandlerRegistry,
  action: { delete: true } | { move: BulkMoveTarget },
  keys: { today: string; tomorrow: string } = { today: "", tomorrow: "" },
): BulkItemKind[] {
  const ids = selectedIdsByKind(state, registry);
  return KINDS.filter((kind) => {
    if (ids[kind].length === 0) return false;
    const handlers = handlersOf(registry, kind);
    if (!handlers) return true;
    return "delete" in action ? !handlers.runDeleteFade : moveRunner(handlers, action.move, keys) === null;
  });
}

async function settleAll(runs: Array<() => void | Promise<void>>): Promise<boolean> {
  const results = await Promise.allSettled(runs.map((run) => Promise.resolve().then(run)));
  return results.every((result) => result.status === "fulfilled");
}

/**
 * Asks every kind with selected items to move them to a destination; resolves when all are done.
 * False when a selected kind cannot be moved (then nothing runs) or a kind's move failed.
 */
export async function runBulkMove(
  state: MultiSelectState,
  registry: BulkHandlerRegistry,
  destination: BulkMoveTarget,
  keys: { today: string; tomorrow: string },
): Promise<boolean> {
  if (unhandledKinds(state, registry, { move: destination }, keys).length > 0) return false;
  const ids = selectedIdsByKind(state, registry);
  const runs = KINDS.flatMap((kind) => {
    const handlers = handlersOf(registry, kind);
    const run = ids[kind].length > 0 && handlers ? moveRunner(handlers, destination, keys) : null;
    return run ? [run] : [];
  });
  return settleAll(runs);
}

/**
 * Asks every kind to delete its selected items; resolves when all are done. False when a selected
 * kind cannot be deleted (then nothing runs) or a kind's delete failed.
 */
export async function runBulkDelete(state: MultiSelectState, registry: BulkHandlerRegistry): Promise<boolean> {
  if (unhandledKinds(state, registry, { delete: true }).length > 0) return false;
  const ids = selectedIdsByKind(state, registry);
  const runs = KINDS.flatMap((kind) => {
    const run = handlersOf(registry, kind)?.runDeleteFade;
    return ids[kind].length > 0 && run ? [() => run(ids[kind])] : [];
  });
  return settleAll(runs);
}
