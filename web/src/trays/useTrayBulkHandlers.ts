"use client";

// The tray and tray item kinds' bulk handlers of a page: they act on the selected trays and items
// of the window's tray list, whether or not a grid draws them (a tray unpinned away from the shown
// day, a collapsed section, another day shown). A delete first lets the drop journal release what
// it deletes, before any kind fades, so that a refusal leaves every kind as it was; the removal
// then takes that release and is not refused.

import { useMemo, useRef } from "react";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import { exitThen, useBulkExits, useExitIds, waitMs, type MarkExit } from "@/controls/selection/bulkExits";
import {
  fixedDayMoves,
  groupBySourceDate,
  movesNothing,
  scopeNextDay,
  type BulkHandlers,
  type BulkScope,
} from "@/controls/selection/bulkHandlers";
import { useMultiSelect, useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";
import { INBOX_DATE_KEY } from "@/data/dateKeys";
import { TRAY_DELETE_FADE_MS } from "./SortableTrayTile";
import type { TrayDeletionRelease } from "./trayDeletionActions";
import { useTraySync, type TraySyncValue } from "./TraySyncProvider";
import { beginTrayBulkDeleteFade } from "./trayDeletes";
import { buildTrayItemParentMap } from "./trayRecords";

export type TrayBulkStore = Pick<
  TraySyncValue,
  | "trays"
  | "moveTraysToDate"
  | "moveTraysPlusOneBySourceGroups"
  | "releaseForDeletion"
  | "removeTrays"
  | "removeTrayItems"
  | "moveTrayItemsToDate"
  | "moveTrayItemsPlusOneBySourceGroups"
>;

export type TrayBulkDeps = {
  scope: () => BulkScope;
  store: () => TrayBulkStore;
  selectedTrayIds: () => ReadonlySet<string>;
  selectedItemIds: () => ReadonlySet<string>;
  mark: MarkExit;
  wait: (ms: number) => Promise<void>;
  today?: () => string;
};

export function trayBulkHandlers(deps: TrayBulkDeps): { trays: BulkHandlers; items: BulkHandlers } {
  const { mark, wait } = deps;
  const trayDates = () => new Map(deps.store().trays.map((tray) => [tray.id, tray.dateKey]));
  const slideThen = async (ids: readonly string[], change: () => void) => {
    if (ids.length > 0) await exitThen(mark, wait, ids, "moving", BULK_MOVE_FADE_MS, change);
  };

  // ---- Trays ----
  const selectedTrays = () => {
    const ids = deps.selectedTrayIds();
    return deps.store().trays.filter((tray) => ids.has(tray.id)).map((tray) => tray.id);
  };
  const moveTrays = (target: () => string) => () => {
    const key = target();
    const ids = selectedTrays();
    return slideThen(ids, () => {
      if (!movesNothing(deps.scope(), key)) deps.store().moveTraysToDate(ids, key);
    });
  };
  const deleteTrays = (ids: string[], release?: TrayDeletionRelease) => {
    beginTrayBulkDeleteFade(ids, []);
    return exitThen(mark, wait, ids, "deleting", TRAY_DELETE_FADE_MS, () => deps.store().removeTrays(ids, release));
  };
  const trays: BulkHandlers = {
    prepareDelete: async (ids) => {
      const release = await deps.store().releaseForDeletion(ids, []);
      return release ? () => deleteTrays(ids, release) : false;
    },
    runDeleteFade: (ids) => deleteTrays(ids),
    ...fixedDayMoves(moveTrays, deps.today),
    runMoveFadePlusOne: () => {
      const scope = deps.scope();
      const ids = selectedTrays();
      const next = scopeNextDay(scope);
      if (next !== null) return slideThen(ids, () => deps.store().moveTraysToDate(ids, next));
      if (scope.kind !== "across-days") return;
      const dates = trayDates();
      const groups = groupBySourceDate(ids, (id) => dates.get(id));
      return slideThen([...groups.values()].flat(), () => deps.store().moveTraysPlusOneBySourceGroups(groups));
    },
    getMoveMenuSelectionItems: () => {
      const dates = trayDates();
      return [...deps.selectedTrayIds()].map((id) => ({ dateKey: dates.get(id) ?? INBOX_DATE_KEY }));
    },
  };

  // ---- Items: those whose tray is not itself selected (they go with their tray) ----
  // Each item's tray's date key, read once for a run.
  const itemTrayKeys = () => {
    const parents = buildTrayItemParentMap(deps.store().trays);
    const dates = trayDates();
    return (id: string) => {
      const parent = parents.get(id);
      return parent === undefined ? undefined : dates.get(parent);
    };
  };
  const effectiveItems = () => {
    const parents = buildTrayItemParentMap(deps.store().trays);
    const selected = deps.selectedTrayIds();
    return [...deps.selectedItemIds()].filter((id) => {
      const parent = parents.get(id);
      return parent !== undefined && !selected.has(parent);
    });
  };
  const keptTrays = () => [...deps.selectedTrayIds()];
  const moveItems = (target: () => string) => () => {
    const key = target();
    const ids = effectiveItems();
    return slideThen(ids, () => {
      if (!movesNothing(deps.scope(), key)) deps.store().moveTrayItemsToDate(ids, key, keptTrays());
    });
  };
  const deleteItems = (ids: string[], release?: TrayDeletionRelease) => {
    beginTrayBulkDeleteFade([], ids);
    return exitThen(mark, wait, ids, "deleting", BULK_DELETE_EXIT_MS, () => deps.store().removeTrayItems(ids, keptTrays(), release));
  };
  const items: BulkHandlers = {
    prepareDelete: async (ids) => {
      const release = await deps.store().releaseForDeletion([], ids);
      return release ? () => deleteItems(ids, release) : false;
    },
    runDeleteFade: (ids) => deleteItems(ids),
    ...fixedDayMoves(moveItems, deps.today),
    runMoveFadePlusOne: () => {
      if (deps.scope().kind === "inbox") return;
      // Each item goes to the day after its own tray's day; items of inbox trays stay.
      const groups = groupBySourceDate(effectiveItems(), itemTrayKeys());
      return slideThen([...groups.values()].flat(), () => deps.store().moveTrayItemsPlusOneBySourceGroups(groups, keptTrays()));
    },
    getMoveMenuSelectionItems: () => {
      const keyOf = itemTrayKeys();
      return effectiveItems().map((id) => ({ dateKey: keyOf(id) ?? INBOX_DATE_KEY }));
    },
    getEffectiveSelectedItemIds: effectiveItems,
  };

  return { trays, items };
}

/** Registers the page's tray and tray item handlers; answers the trays and items fading out. */
export function useTrayBulkHandlers(scope: BulkScope): ReadonlySet<string> {
  const store = useTraySync();
  const { selectedTrayIds, selectedTrayItemIds } = useMultiSelect();
  const [exits, mark] = useBulkExits();
  const latest = useRef({ scope, store, selectedTrayIds, selectedTrayItemIds });
  latest.current = { scope, store, selectedTrayIds, selectedTrayItemIds };
  const handlers = useMemo(
    () =>
      trayBulkHandlers({
        scope: () => latest.current.scope,
        store: () => latest.current.store,
        selectedTrayIds: () => latest.current.selectedTrayIds,
        selectedItemIds: () => latest.current.selectedTrayItemIds,
        mark,
        wait: waitMs,
      }),
    [mark],
  );
  useRegisterBulkHandlers("tray", handlers.trays);
  useRegisterBulkHandlers("trayItem", handlers.items);
  return useExitIds(exits);
}
