import { flushPendingFileBackups } from "@/data/snapshotQueue";
import { runAfterTrayDeletionGate } from "./trayDeletionGate";
import {
  deferClearTrayItemsDeleting,
  deferClearTraysDeleting,
  endTrayDeleteFade,
  markTrayItemsDeleting,
  markTraysDeleting,
  suppressTrayReloadBriefly,
} from "./trayDeletes";
import { droppedTrayIds } from "./trayListActions";
import { removeTrayItemsFromTrays } from "./trayRecords";
import type { SaveTraysOptions } from "./trayStore";
import type { Tray } from "./trayTypes";

/**
 * What the drop journal let go for a deletion: these trays and items may be removed without asking
 * it again. Their entries are cancelled; an entry the journal takes for such a tray afterwards (a
 * drop that lands during the fade) is dropped by the next start's recovery, since the removal
 * tombstones what it removes.
 */
export type TrayDeletionRelease = { readonly trayIds: ReadonlySet<string>; readonly itemIds: ReadonlySet<string> };

/**
 * The window's tray deletions, each behind the drop journal's gate: nothing is removed, marked or
 * tombstoned until the journal has let the trays and items go.
 */
export function trayDeletionActions(
  latest: { readonly current: readonly Tray[] },
  commit: (next: readonly Tray[], options?: SaveTraysOptions) => void,
) {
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
  return {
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
  };
}
