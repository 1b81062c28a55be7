// What the bulk bar asks of each kind (todos, memos, trays, tray items): one handler object per
// kind, registered once per page by that kind's hook, which acts on the selected ids in the store
// whether or not a list draws them. The bar decides what to offer, runs the handlers, and only
// when every kind has done its part records the action and clears the selection.

import { addDays } from "date-fns";
import { showWarningToast } from "@/core/toasts/toastState";
import {
  buildBulkSelectionCounts,
  trackBulkDelete,
  trackBulkMove,
  type BulkMoveDestination,
  type BulkSelectionCounts,
} from "@/diagnostics/analytics/analyticsEvents";
import { INBOX_DATE_KEY, addDaysToDateKey, getDateKey, isCalendarDateKey } from "@/data/dateKeys";
import type { BulkHandlerRegistry, MultiSelectState, SelectedIds } from "./MultiSelectProvider";

export type BulkItemKind = "todo" | "memo" | "tray" | "trayItem";

/**
 * What a run answers: nothing or true when it is done, false when it was refused. A kind that
 * refuses has changed nothing and has told the user why.
 */
export type BulkRun = void | boolean | Promise<void | boolean>;

/** A kind's delete made ready by its preparation: it animates the items out and deletes them. */
export type PreparedDelete = () => BulkRun;

export type BulkHandlers = {
  /** Animates the named items out and deletes them. */
  runDeleteFade?: (ids: string[]) => BulkRun;
  /**
   * For a kind whose delete can be refused: runs before any kind's delete starts and gets what
   * deleting these ids needs. Answers the delete that uses it, which then runs in place of
   * `runDeleteFade` and is not refused, or false, which stops the whole delete while nothing has
   * changed yet.
   */
  prepareDelete?: (ids: string[]) => Promise<PreparedDelete | false>;
  /** Each moves this kind's selected items, animated; resolves when done. */
  runMoveFadeToToday?: () => BulkRun;
  runMoveFadeToTomorrow?: () => BulkRun;
  runMoveFadePlusOne?: () => BulkRun;
  runMoveFadeToInbox?: () => BulkRun;
  runMoveFadeToDate?: (dateKey: string) => BulkRun;
  runPostponeSlide?: (ids: string[]) => BulkRun;
  getCanPostpone?: () => boolean;
  /** One entry per selected item of this kind: the key it is stored under. */
  getMoveMenuSelectionItems?: () => Array<{ dateKey: string }>;
  /** Tray items only: the item ids the selection really covers. */
  getEffectiveSelectedItemIds?: () => string[];
};

/**
 * Where a page's handlers act: the board's inbox, one day (the panel's shown day, the planner's),
 * or lists across days. It decides "+1 day" and whether moving to the inbox changes anything.
 */
export type BulkScope = { kind: "inbox" } | { kind: "day"; key: string } | { kind: "across-days" };

/** The day "+1 day" takes a whole selection to in a one-day scope; null where it goes elsewhere or nowhere. */
export function scopeNextDay(scope: BulkScope): string | null {
  return scope.kind === "day" && isCalendarDateKey(scope.key) ? addDaysToDateKey(scope.key, 1) : null;
}

/** In the inbox, moving inbox items to the inbox only plays the exit. */
export function movesNothing(scope: BulkScope, target: string): boolean {
  return scope.kind === "inbox" && target === INBOX_DATE_KEY;
}

/** Ids grouped by their calendar date key; ids under the inbox, another key or none stay out. */
export function groupBySourceDate(ids: readonly string[], keyOf: (id: string) => string | undefined): Map<string, string[]> {
  const groups = new Map<string, string[]>();
  for (const id of ids) {
    const key = keyOf(id);
    if (!key || !isCalendarDateKey(key)) continue;
    groups.set(key, [...(groups.get(key) ?? []), id]);
  }
  return groups;
}

type FixedDayMoves = Pick<BulkHandlers, "runMoveFadeToToday" | "runMoveFadeToTomorrow" | "runMoveFadeToDate" | "runMoveFadeToInbox">;

/**
 * A kind's moves to today, tomorrow, a picked day and the inbox, made from its one function that
 * moves the selected items to the key `target` answers when the move runs (so "today" is the day
 * of the move, not of the render that made the handlers).
 */
export function fixedDayMoves(
  moveTo: (target: () => string) => () => BulkRun,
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

/** The stored keys of every selected item. */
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

/** The tray item ids a delete or a count covers: the kind's own answer when it gives one. */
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

function moveRunner(handlers: BulkHandlers, destination: BulkMoveTarget, keys: { today: string; tomorrow: string }): (() => BulkRun) | null {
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
 * The kinds that have selected items but no handler able to run the action (no hook of that kind
 * on the page, or one without that operation). Then nothing runs.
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

/**
 * How a bulk action ended. `told`: a kind that refused has already shown why; otherwise the
 * refusal is the bar's to show, and trying again would not help (a kind that cannot act, a run
 * that failed).
 */
export type BulkOutcome = { done: true } | { done: false; told: boolean };

const DONE: BulkOutcome = { done: true };

async function settleAll(runs: Array<() => BulkRun>): Promise<BulkOutcome> {
  const results = await Promise.allSettled(runs.map((run) => Promise.resolve().then(run)));
  if (results.some((result) => result.status === "rejected")) return { done: false, told: false };
  if (results.some((result) => result.status === "fulfilled" && result.value === false)) return { done: false, told: true };
  return DONE;
}

/** Asks every kind with selected items to move them to a destination; resolves when all are done. */
export async function runBulkMove(
  state: MultiSelectState,
  registry: BulkHandlerRegistry,
  destination: BulkMoveTarget,
  keys: { today: string; tomorrow: string },
): Promise<BulkOutcome> {
  if (unhandledKinds(state, registry, { move: destination }, keys).length > 0) return { done: false, told: false };
  const ids = selectedIdsByKind(state, registry);
  const runs = KINDS.flatMap((kind) => {
    const handlers = handlersOf(registry, kind);
    const run = ids[kind].length > 0 && handlers ? moveRunner(handlers, destination, keys) : null;
    return run ? [run] : [];
  });
  return settleAll(runs);
}

/**
 * Asks every kind to delete its selected items; resolves when all are done. Every kind's
 * preparation runs first, and a prepared kind then deletes what it was granted without asking
 * again, so that a refusal leaves every kind's items as they were and none comes after another
 * kind has acted.
 */
export async function runBulkDelete(state: MultiSelectState, registry: BulkHandlerRegistry): Promise<BulkOutcome> {
  if (unhandledKinds(state, registry, { delete: true }).length > 0) return { done: false, told: false };
  const ids = selectedIdsByKind(state, registry);
  const runs: Array<() => BulkRun> = [];
  for (const kind of KINDS.filter((selected) => ids[selected].length > 0)) {
    const handlers = handlersOf(registry, kind);
    const run = handlers?.runDeleteFade;
    if (!run) continue;
    if (!handlers.prepareDelete) {
      runs.push(() => run(ids[kind]));
      continue;
    }
    try {
      const prepared = await handlers.prepareDelete(ids[kind]);
      if (!prepared) return { done: false, told: true };
      runs.push(prepared);
    } catch {
      return { done: false, told: false };
    }
  }
  return settleAll(runs);
}

/**
 * What an action starting now covers. Its end deselects only these: on a busy machine it can come
 * after the user has selected something else, which stays selected, with its menu open.
 */
function selectedNow(state: MultiSelectState): SelectedIds {
  return { todo: state.selectedTodoIds, memo: state.selectedMemoIds, tray: state.selectedTrayIds, trayItem: state.selectedTrayItemIds };
}

// A page's bulk action still running: the bar's buttons do nothing until it ends.
const running = new WeakSet<BulkHandlerRegistry>();

async function exclusively(registry: BulkHandlerRegistry, action: () => Promise<BulkOutcome>): Promise<BulkOutcome | null> {
  if (running.has(registry)) return null;
  running.add(registry);
  try {
    return await action();
  } finally {
    running.delete(registry);
  }
}

/**
 * Moves the selection to a destination. Done: records `bulk_move` under `record` (when given)
 * and clears the selection. Refused: shows why unless the refusing kind has, records nothing and
 * keeps the selection. Answers whether it moved; false also while another action runs.
 */
export async function moveSelection(
  state: MultiSelectState,
  registry: BulkHandlerRegistry,
  destination: BulkMoveTarget,
  record?: BulkMoveDestination,
): Promise<boolean> {
  const counts = bulkSelectionCounts(state, registry);
  const covered = selectedNow(state);
  const now = new Date();
  const keys = { today: getDateKey(now), tomorrow: getDateKey(addDays(now, 1)) };
  const outcome = await exclusively(registry, () => runBulkMove(state, registry, destination, keys));
  if (!outcome) return false;
  if (!outcome.done) {
    if (!outcome.told) showWarningToast({ key: "moveRefused", canRetry: false });
    return false;
  }
  if (record) trackBulkMove(record, counts);
  state.clearSelected(covered);
  return true;
}

/** Deletes the selection, with the same outcomes as `moveSelection` and `bulk_delete`. */
export async function deleteSelection(state: MultiSelectState, registry: BulkHandlerRegistry): Promise<boolean> {
  const counts = bulkSelectionCounts(state, registry);
  const covered = selectedNow(state);
  const outcome = await exclusively(registry, () => runBulkDelete(state, registry));
  if (!outcome) return false;
  if (!outcome.done) {
    if (!outcome.told) showWarningToast({ key: "deleteRefused", canRetry: false });
    return false;
  }
  trackBulkDelete(counts);
  state.clearSelected(covered);
  return true;
}
