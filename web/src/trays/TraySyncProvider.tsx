"use client";

import { createContext, useContext, useEffect, useMemo, type ReactNode } from "react";
import { INBOX_DATE_KEY, addDaysToDateKey } from "@/data/dateKeys";
import { flushPendingFileBackups } from "@/data/snapshotQueue";
import { keepUnchangedRecords } from "@/data/unchangedRecords";
import { useDomainState, type DomainStateOptions, type DomainWindowStore } from "@/data/useDomainState";
import { trackAddTray, trackAddTrayItem, trackPinToggle } from "@/diagnostics/analytics/analyticsEvents";
import { startDropJournalMirror } from "./dropJournalClient";
import { acceptTrayAdd } from "./trayAddDuplicateFilter";
import { runAfterTrayDeletionGate } from "./trayDeletionGate";
import {
  deferClearTrayItemsDeleting,
  deferClearTraysDeleting,
  endTrayDeleteFade,
  isTrayDeleting,
  markTrayItemsDeleting,
  markTraysDeleting,
  shouldSuppressTrayReload,
  suppressTrayReloadBriefly,
} from "./trayDeletes";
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
import { moveTrayItemsToDate as moveTrayItemsToDateIn, newTrayId, removeTrayItemsFromTrays } from "./trayRecords";
import { TRAYS_STORAGE_KEY, loadTrays, saveTrays, type SaveTraysOptions } from "./trayStore";
import type { Tray, TrayLeafNode, TrayNode } from "./trayTypes";

export type { NewTrayItem };

/**
 * What the drop journal let go for a deletion: these trays and items may be removed without asking
 * it again. Their entries are cancelled; an entry the journal takes for such a tray afterwards (a
 * drop that lands during the fade) is dropped by the next start's recovery, since the removal
 * tombstones what it removes.
 */
export type TrayDeletionRelease = { readonly trayIds: ReadonlySet<string>; readonly itemIds: ReadonlySet<string> };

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
    // Resolves true once `proceed` ran, false once `refused` did. A release that covers the ids
    // proceeds at once: the journal already let them go.
    const afterDeletionGate = (
      itemIds: string[],
      trayIds: string[],
      release: TrayDeletionRelease | undefined,
      proceed: () => void,
      refused: () => void = () => undefined,
    ) =>
      new Promise<boolean>((resolve, reject) => {
        const settle = (run: () => void, done: boolean) => () => {
          try {
            run();
            resolve(done);
          } catch (error) {
            reject(error);
          }
        };
        if (release && itemIds.every((id) => release.itemIds.has(id)) && trayIds.every((id) => release.trayIds.has(id))) {
          settle(proceed, true)();
          return;
        }
        runAfterTrayDeletionGate(latest.current, itemIds, trayIds, settle(proceed, true), settle(refused, false));
      });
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
      releaseForDeletion: async (trayIds: readonly string[], itemIds: readonly string[]) => {
        const release: TrayDeletionRelease = { trayIds: new Set(trayIds), itemIds: new Set(itemIds) };
        return (await afterDeletionGate([...itemIds], [...trayIds], undefined, () => undefined)) ? release : null;
      },
      removeTrays: (trayIds: readonly string[], release?: TrayDeletionRelease) => {
        if (trayIds.length === 0) return Promise.resolve(true);
        const ids = [...trayIds];
        // Tombstones and deleting marks come only once the journal let the trays go: a refused
        // deletion must leave nothing that a later save would act on.
        const refused = () => endTrayDeleteFade(ids, []);
        return afterDeletionGate([], ids, release, () => {
          endTrayDeleteFade(ids, []);
          markTraysDeleting(ids);
          suppressTrayReloadBriefly();
          const gone = new Set(ids);
          commit(
            latest.current.filter((tray) => !gone.has(tray.id)),
            { deletedTrayIds: ids },
          );
          flushPendingFileBackups();
          deferClearTraysDeleting(ids);
        }, refused);
      },
      removeTrayItems: (itemIds: readonly string[], keptTrayIds: readonly string[] = [], release?: TrayDeletionRelease) => {
        if (itemIds.length === 0) return Promise.resolve(true);
        const ids = [...itemIds];
        const refused = () => endTrayDeleteFade([], ids);
        return afterDeletionGate(ids, [], release, () => {
          endTrayDeleteFade([], ids);
          markTrayItemsDeleting(ids);
          suppressTrayReloadBriefly();
          const before = latest.current;
          const next = removeTrayItemsFromTrays(before, ids, keptTrayIds);
          const droppedTrays = droppedTrayIds(before, next);
          commit(next, droppedTrays.length > 0 ? { deletedTrayItemIds: ids, deletedTrayIds: droppedTrays } : { deletedTrayItemIds: ids });
          flushPendingFileBackups();
          deferClearTrayItemsDeleting(ids);
        }, refused);
      },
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
