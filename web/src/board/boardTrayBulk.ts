// What the bulk bar does with the trays and tray items selected in one board view. The inbox,
// the planner and the tray lists differ in where "+1 day" goes, in what the "Inbox" move does and
// in which stored key each selected item reports to the move menu.

import { INBOX_DATE_KEY, addDaysToDateKey, getDateKey, isCalendarDateKey } from "@/data/dateKeys";
import { fixedDayMoves, type BulkHandlers } from "@/controls/selection/bulkHandlers";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import type { TraySyncValue } from "@/trays/TraySyncProvider";
import { beginTrayBulkDeleteFade } from "@/trays/trayDeletes";
import { buildTrayItemParentMap } from "@/trays/trayRecords";
import type { Tray } from "@/trays/trayTypes";

export const TRAY_DELETE_FADE_MS = 150;

/**
 * Which view the trays are shown in: the inbox, the planner on a day, or the list views (recent
 * and history), where trays of many days stand side by side.
 */
export type BoardTrayScope = { kind: "inbox" } | { kind: "planner"; dayKey: string } | { kind: "lists" };

export type BoardTrayActions = Pick<
  TraySyncValue,
  | "moveTraysToDate"
  | "scheduleInboxTrays"
  | "moveTraysPlusOneBySourceGroups"
  | "removeTrays"
  | "removeTrayItems"
  | "moveTrayItemsToDate"
  | "moveTrayItemsPlusOneBySourceGroups"
>;

export type BoardTrayBulkDeps = {
  scope: BoardTrayScope;
  /** The window's whole tray list, now. */
  allTrays: () => readonly Tray[];
  /** The ids of the trays the view shows, now. */
  shownTrayIds: () => ReadonlySet<string>;
  selectedTrayIds: () => ReadonlySet<string>;
  selectedItemIds: () => ReadonlySet<string>;
  actions: BoardTrayActions;
  /** Marks ids as fading out (true) or back (false). */
  setFading: (ids: readonly string[], on: boolean) => void;
  wait: (ms: number) => Promise<void>;
  todayKey?: () => string;
};

/** Groups ids by a calendar date key; ids under the inbox or another non-calendar key stay out. */
function bySourceDate(ids: readonly string[], keyOf: (id: string) => string | undefined): Map<string, string[]> {
  const groups = new Map<string, string[]>();
  for (const id of ids) {
    const key = keyOf(id);
    if (!key || !isCalendarDateKey(key)) continue;
    groups.set(key, [...(groups.get(key) ?? []), id]);
  }
  return groups;
}

export function boardTrayBulkHandlers(deps: BoardTrayBulkDeps): { trays: BulkHandlers; items: BulkHandlers } {
  const { scope, actions, setFading, wait } = deps;
  const today = deps.todayKey ?? (() => getDateKey(new Date()));
  const inInbox = scope.kind === "inbox";
  const trayById = () => new Map(deps.allTrays().map((tray) => [tray.id, tray]));

  // ---- Trays ----
  const selectedTrays = () => {
    const shown = deps.shownTrayIds();
    return [...deps.selectedTrayIds()].filter((id) => shown.has(id));
  };
  /** Fades the trays out, runs the change, and lets them back (they are gone or elsewhere by then). */
  const faded = async (ids: string[], ms: number, change: () => void) => {
    setFading(ids, true);
    await wait(ms);
    change();
    setFading(ids, false);
  };
  const moveTrays = (key: () => string) => async () => {
    const ids = selectedTrays();
    if (ids.length === 0) return;
    const target = key();
    await faded(ids, BULK_MOVE_FADE_MS, () => {
      // In the inbox, "Inbox" only plays the fade.
      if (!inInbox) actions.moveTraysToDate(ids, target);
      else if (target !== INBOX_DATE_KEY) actions.scheduleInboxTrays(ids, target);
    });
  };
  const trayHandlers: BulkHandlers = {
    runDeleteFade: async (ids) => {
      beginTrayBulkDeleteFade(ids, []);
      await faded(ids, TRAY_DELETE_FADE_MS, () => actions.removeTrays(ids));
    },
    ...fixedDayMoves(moveTrays, today),
    runMoveFadePlusOne: async () => {
      const ids = selectedTrays();
      if (ids.length === 0 || scope.kind === "inbox") return;
      if (scope.kind === "planner") {
        await faded(ids, BULK_MOVE_FADE_MS, () => actions.moveTraysToDate(ids, addDaysToDateKey(scope.dayKey, 1)));
        return;
      }
      const trays = trayById();
      const groups = bySourceDate(ids, (id) => trays.get(id)?.dateKey);
      await faded(ids, BULK_MOVE_FADE_MS, () => actions.moveTraysPlusOneBySourceGroups(groups));
    },
    getMoveMenuSelectionItems: () => {
      const trays = trayById();
      return selectedTrays().map((id) => ({
        dateKey: scope.kind === "inbox" ? INBOX_DATE_KEY : scope.kind === "planner" ? scope.dayKey : (trays.get(id)?.dateKey ?? INBOX_DATE_KEY),
      }));
    },
  };

  // ---- Items: those whose tray is not itself selected ----
  const effectiveItems = () => {
    const parents = buildTrayItemParentMap(deps.allTrays());
    const shown = deps.shownTrayIds();
    const trays = deps.selectedTrayIds();
    return [...deps.selectedItemIds()].filter((id) => {
      const parent = parents.get(id);
      return parent !== undefined && shown.has(parent) && !trays.has(parent);
    });
  };
  const keptTrays = () => [...deps.selectedTrayIds()];
  const itemTrayKey = (id: string) => {
    const parent = buildTrayItemParentMap(deps.allTrays()).get(id);
    return parent === undefined ? undefined : trayById().get(parent)?.dateKey;
  };
  const moveItems = (key: () => string) => async () => {
    const ids = effectiveItems();
    if (ids.length === 0) return;
    const target = key();
    await faded(ids, BULK_MOVE_FADE_MS, () => {
      if (!(inInbox && target === INBOX_DATE_KEY)) actions.moveTrayItemsToDate(ids, target, keptTrays());
    });
  };
  const itemHandlers: BulkHandlers = {
    runDeleteFade: async (ids) => {
      beginTrayBulkDeleteFade([], ids);
      await faded(ids, BULK_DELETE_EXIT_MS, () => actions.removeTrayItems(ids, keptTrays()));
    },
    ...fixedDayMoves(moveItems, today),
    runMoveFadePlusOne: async () => {
      const ids = effectiveItems();
      if (ids.length === 0 || inInbox) return;
      // Each item goes to the day after its own tray's day; items of inbox trays stay.
      const groups = bySourceDate(ids, itemTrayKey);
      await faded(ids, BULK_MOVE_FADE_MS, () => actions.moveTrayItemsPlusOneBySourceGroups(groups, keptTrays()));
    },
    getMoveMenuSelectionItems: () =>
      effectiveItems().map((id) => ({ dateKey: inInbox ? INBOX_DATE_KEY : (itemTrayKey(id) ?? INBOX_DATE_KEY) })),
    getEffectiveSelectedItemIds: effectiveItems,
  };

  return { trays: trayHandlers, items: itemHandlers };
}
