"use client";

import { createContext, useContext, useEffect, useMemo, type ReactNode } from "react";
import { INBOX_DATE_KEY, addDaysToDateKey } from "@/data/dateKeys";
import { keepUnchangedRecords } from "@/data/unchangedRecords";
import { useDomainState, type DomainStateOptions, type DomainWindowStore } from "@/data/useDomainState";
import { trackAddTray, trackAddTrayItem, trackPinToggle } from "@/diagnostics/analytics/analyticsEvents";
import { startDropJournalMirror } from "./dropJournalClient";
import { acceptTrayAdd } from "./trayAddDuplicateFilter";
import { trayDeletionActions, type TrayDeletionRelease } from "./trayDeletionActions";
import { isTrayDeleting, shouldSuppressTrayReload, suppressTrayReloadBriefly } from "./trayDeletes";
import {
  addItemToTray,
  allTrayLeaves,
  droppedTrayIds,
  moveTraysPlusOne,
  moveTraysToDate as moveTraysToDateIn,
  newTray,
  reorderTraysForDate as reorderTraysForDateIn,
  replaceTrayItems,
  setTrayCaption,
  toggleTrayPinned as toggleTrayPinnedIn,
  type NewTrayItem,
} from "./trayListActions";
import { syncTraysStateFromPayload } from "./trayMerge";
import { moveTrayItemsToDate as moveTrayItemsToDateIn, newTrayId } from "./trayRecords";
import { TRAYS_STORAGE_KEY, loadTrays, saveTrays, type SaveTraysOptions } from "./trayStore";
import type { Tray, TrayLeafNode, TrayNode } from "./trayTypes";

export type { NewTrayItem };

/** Source date key → ids: each group moves to the day after its own date. */
export type SourceDateGroups = ReadonlyMap<string, readonly string[]>;

export type TraySyncValue = {
  trays: readonly Tray[];
  trayItems: readonly TrayLeafNode[];
  inboxTrays: readonly Tray[];
  setTrays: (trays: readonly Tray[]) => void;
  addTrayToInbox: () => string;
  addTrayForDate: (dateKey: string) => string;
  addTrayItem: (trayId: string, item: NewTrayItem, options?: { skipDedup?: boolean }) => void;
  updateTrayItems: (trayId: string, nodes: TrayNode[]) => void;
  updateTrayCaption: (trayId: string, text: string) => void;
  reorderTraysForDate: (dateKey: string, orderedIds: readonly string[]) => void;
  moveTraysToDate: (trayIds: readonly string[], dateKey: string) => void;
  scheduleInboxTrays: (trayIds: readonly string[], dateKey: string) => void;
  moveTraysPlusOneBySourceGroups: (groups: SourceDateGroups) => void;
  toggleTrayPinned: (trayId: string) => void;
  /**
   * The deletion gate alone, deleting nothing: resolves to the release once the drop journal has
   * let these trays and items go (at once when it holds none of them), null when it refused (and
   * the user was told). A bulk delete asks it before anything fades and hands the release to the
   * removal, which then cannot be refused.
   */
  releaseForDeletion: (trayIds: readonly string[], itemIds: readonly string[]) => Promise<TrayDeletionRelease | null>;
  /**
   * Resolves true once the trays are deleted, false when the drop journal refused (the user was
   * told). With a release that covers them the journal is not asked again.
   */
  removeTrays: (trayIds: readonly string[], release?: TrayDeletionRelease) => Promise<boolean>;
  /** As `removeTrays`, for items. */
  removeTrayItems: (itemIds: readonly string[], keptTrayIds?: readonly string[], release?: TrayDeletionRelease) => Promise<boolean>;
  moveTrayItemsToDate: (itemIds: readonly string[], dateKey: string, keptTrayIds?: readonly string[]) => void;
  moveTrayItemsPlusOneBySourceGroups: (groups: SourceDateGroups, keptTrayIds?: readonly string[]) => void;
};

const TraySyncContext = createContext<TraySyncValue | null>(null);

const trayWindowStore: DomainWindowStore<readonly Tray[], SaveTraysOptions> = {
  domain: "trays",
  storageKey: TRAYS_STORAGE_KEY,
  empty: [],
  load: loadTrays,
  save: saveTrays,
  keepUnchanged: keepUnchangedRecords,
  // Deletions are applied in place; anything else reloads.
  applyNotice: syncTraysStateFromPayload,
};

// A deletion or a pin toggle pauses the reloads from storage briefly; notices still apply, the
// last of a frame only. Reloads on focus and on showing are timed.
const trayStateOptions: DomainStateOptions = {
  reloadsPaused: shouldSuppressTrayReload,
  pauseStorageEvents: true,
  noticesPerFrame: true,
  timedAs: "reload-trays",
};

function useTrayActions(latest: { readonly current: readonly Tray[] }, commit: (next: readonly Tray[], options?: SaveTraysOptions) => void) {
  return useMemo(() => {
    const now = () => Date.now();
    const commitIf = (next: Tray[] | null) => {
      if (next) commit(next);
    };
    const addTray = (dateKey: string): string => {
      const id = newTrayId();
      const next = [newTray(id, dateKey, now()), ...latest.current];
      commit(next);
      trackAddTray(undefined, { trayCountAfter: next.length });
      return id;
    };
    const moveItems = (groups: Array<[string, readonly string[]]>, keptTrayIds: readonly string[]) => {
      const before = latest.current;
      let next: Tray[] = [...before];
      for (const [dateKey, ids] of groups) next = moveTrayItemsToDateIn(next, ids, dateKey, keptTrayIds);
      const movedOut = droppedTrayIds(before, next);
      commit(next, movedOut.length > 0 ? { movedOutTrayIds: movedOut } : {});
    };
    return {
      addTrayToInbox: () => addTray(INBOX_DATE_KEY),
      addTrayForDate: (dateKey: string) => addTray(dateKey),
      addTrayItem: (trayId: string, item: NewTrayItem, options?: { skipDedup?: boolean }) => {
        if (!options?.skipDedup && !acceptTrayAdd(trayId, item)) return;
        commit(addItemToTray(latest.current, trayId, item, now()));
        trackAddTrayItem(item.type);
      },
      updateTrayItems: (trayId: string, nodes: TrayNode[]) => commitIf(replaceTrayItems(latest.current, trayId, nodes, now())),
      updateTrayCaption: (trayId: string, text: string) => commitIf(setTrayCaption(latest.current, trayId, text, now())),
      reorderTraysForDate: (dateKey: string, orderedIds: readonly string[]) =>
        commitIf(reorderTraysForDateIn(latest.current, dateKey, orderedIds)),
      moveTraysToDate: (trayIds: readonly string[], dateKey: string) => commit(moveTraysToDateIn(latest.current, trayIds, dateKey, now())),
      scheduleInboxTrays: (trayIds: readonly string[], dateKey: string) => {
        if (dateKey !== INBOX_DATE_KEY) commit(moveTraysToDateIn(latest.current, trayIds, dateKey, now()));
      },
      moveTraysPlusOneBySourceGroups: (groups: SourceDateGroups) => {
        if (groups.size > 0) commit(moveTraysPlusOne(latest.current, groups, now()));
      },
      toggleTrayPinned: (trayId: string) => {
        const tray = latest.current.find((candidate) => candidate.id === trayId);
        if (!tray || isTrayDeleting(trayId)) return;
        suppressTrayReloadBriefly();
        commit(toggleTrayPinnedIn(latest.current, trayId, now()));
        trackPinToggle("tray", tray.pinned === true ? "unpin" : "pin");
      },
      ...trayDeletionActions(latest, commit),
      moveTrayItemsToDate: (itemIds: readonly string[], dateKey: string, keptTrayIds: readonly string[] = []) => {
        if (itemIds.length > 0) moveItems([[dateKey, itemIds]], keptTrayIds);
      },
      moveTrayItemsPlusOneBySourceGroups: (groups: SourceDateGroups, keptTrayIds: readonly string[] = []) => {
        const moves = [...groups].filter(([, ids]) => ids.length > 0).map(([key, ids]): [string, readonly string[]] => [addDaysToDateKey(key, 1), ids]);
        if (moves.length > 0) moveItems(moves, keptTrayIds);
      },
    };
  }, [latest, commit]);
}

/** Holds the window's tray list and offers every tray action to the components below it. */
export function TraySyncProvider({ children }: { children: ReactNode }) {
  const { value: trays, latest, show, commit } = useDomainState(trayWindowStore, trayStateOptions);
  useEffect(() => startDropJournalMirror(), []);
  const actions = useTrayActions(latest, commit);
  const value = useMemo<TraySyncValue>(
    () => ({
      trays,
      trayItems: allTrayLeaves(trays),
      inboxTrays: trays.filter((tray) => tray.dateKey === INBOX_DATE_KEY),
      setTrays: show,
      ...actions,
    }),
    [trays, show, actions],
  );
  return <TraySyncContext.Provider value={value}>{children}</TraySyncContext.Provider>;
}

export function useTraySync(): TraySyncValue {
  const value = useContext(TraySyncContext);
  if (!value) throw new Error("useTraySync must be used within TraySyncProvider");
  return value;
}
