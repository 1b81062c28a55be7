"use client";

import { useCallback, useMemo, useRef, useState, type RefObject } from "react";
import { addDaysToDateKey, isCalendarDateKey } from "@/data/dateKeys";
import { useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";
import { fixedDayMoves, type BulkHandlers } from "@/controls/selection/bulkHandlers";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import { TRAY_DELETE_FADE_MS } from "./SortableTrayTile";
import type { SourceDateGroups } from "./TraySyncProvider";
import { beginTrayBulkDeleteFade } from "./trayDeletes";
import { buildTrayItemParentMap } from "./trayRecords";
import type { Tray } from "./trayTypes";

type BulkSource = {
  trays: readonly Tray[];
  dateKey: string;
  onMoveTraysToDate: (trayIds: readonly string[], dateKey: string) => void;
  onRemoveTrays: (trayIds: readonly string[]) => void;
  onRemoveTrayItems: (itemIds: readonly string[], keptTrayIds?: readonly string[]) => void;
  onMoveTrayItemsToDate: (itemIds: readonly string[], dateKey: string, keptTrayIds?: readonly string[]) => void;
  onMoveTrayItemsPlusOneBySourceGroups?: (groups: SourceDateGroups, keptTrayIds?: readonly string[]) => void;
};

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The bulk bar's delete and moves for the selected trays and tray items of the main panel: what
 * goes fades out first. Answers the ids fading now.
 */
export function useTraySectionBulkHandlers(
  latest: RefObject<BulkSource>,
  selectedTrayIds: ReadonlySet<string>,
  selectedTrayItemIds: ReadonlySet<string>,
): ReadonlySet<string> {
  const [fading, setFading] = useState<ReadonlySet<string>>(new Set());
  const selectedTrays = useRef(selectedTrayIds);
  selectedTrays.current = selectedTrayIds;
  const selectedItems = useRef(selectedTrayItemIds);
  selectedItems.current = selectedTrayItemIds;
  const setFade = useCallback((ids: readonly string[], on: boolean) => {
    setFading((current) => {
      const next = new Set(current);
      for (const id of ids) {
        if (on) next.add(id);
        else next.delete(id);
      }
      return next;
    });
  }, []);
  const trayHandlers = useMemo<BulkHandlers>(() => {
    const shown = () => latest.current.trays.filter((tray) => selectedTrays.current.has(tray.id)).map((tray) => tray.id);
    const moveTo = (target: () => string | null) => async () => {
      const key = target();
      const ids = shown();
      if (key === null || ids.length === 0) return;
      setFade(ids, true);
      await wait(BULK_MOVE_FADE_MS);
      latest.current.onMoveTraysToDate(ids, key);
      setFade(ids, false);
    };
    return {
      runDeleteFade: async (ids) => {
        beginTrayBulkDeleteFade(ids, []);
        setFade(ids, true);
        await wait(TRAY_DELETE_FADE_MS);
        latest.current.onRemoveTrays(ids);
        setFade(ids, false);
      },
      ...fixedDayMoves(moveTo),
      runMoveFadePlusOne: moveTo(() => (isCalendarDateKey(latest.current.dateKey) ? addDaysToDateKey(latest.current.dateKey, 1) : null)),
      getMoveMenuSelectionItems: () => shown().map(() => ({ dateKey: latest.current.dateKey })),
    };
  }, [latest, setFade]);
  useRegisterBulkHandlers("tray", trayHandlers);

  const itemHandlers = useMemo<BulkHandlers>(() => {
    // Items of a selected tray go with their tray, not on their own.
    const effective = () => {
      const parents = buildTrayItemParentMap(latest.current.trays);
      return [...selectedItems.current].filter((id) => parents.has(id) && !selectedTrays.current.has(parents.get(id)!));
    };
    const keptTrays = () => [...selectedTrays.current];
    const moveTo = (target: () => string | null) => async () => {
      const key = target();
      const ids = effective();
      if (key === null || ids.length === 0) return;
      setFade(ids, true);
      await wait(BULK_MOVE_FADE_MS);
      latest.current.onMoveTrayItemsToDate(ids, key, keptTrays());
      setFade(ids, false);
    };
    return {
      runDeleteFade: async (ids) => {
        beginTrayBulkDeleteFade([], ids);
        setFade(ids, true);
        await wait(BULK_DELETE_EXIT_MS);
        latest.current.onRemoveTrayItems(ids, keptTrays());
        setFade(ids, false);
      },
      ...fixedDayMoves(moveTo),
      runMoveFadePlusOne: async () => {
        const ids = effective();
        if (ids.length === 0) return;
        const parents = buildTrayItemParentMap(latest.current.trays);
        const groups = new Map<string, string[]>();
        for (const id of ids) {
          const tray = latest.current.trays.find((candidate) => candidate.id === parents.get(id));
          if (!tray || !isCalendarDateKey(tray.dateKey)) continue;
          groups.set(tray.dateKey, [...(groups.get(tray.dateKey) ?? []), id]);
        }
        setFade(ids, true);
        await wait(BULK_MOVE_FADE_MS);
        if (latest.current.onMoveTrayItemsPlusOneBySourceGroups) latest.current.onMoveTrayItemsPlusOneBySourceGroups(groups, keptTrays());
        else for (const [key, group] of groups) latest.current.onMoveTrayItemsToDate(group, addDaysToDateKey(key, 1), keptTrays());
        setFade(ids, false);
      },
      getMoveMenuSelectionItems: () => effective().map(() => ({ dateKey: latest.current.dateKey })),
      getEffectiveSelectedItemIds: effective,
    };
  }, [latest, setFade]);
  useRegisterBulkHandlers("trayItem", itemHandlers);
  return fading;
}
