// The trays and tray items being deleted in this window, and the short pause of tray reloads
// while a removal animates. A bulk delete first only fades its trays and items: they stay stored
// and untouched until the drop journal has let them go, because a refused deletion must leave
// them exactly as they were. Once the deletion goes ahead each is tombstoned before it is marked,
// so no merge, reload or shadow copy brings it back.

import { recordDeletedTrayIds, recordDeletedTrayItemIds } from "@/data/tombstones";

const deletingTrays = new Set<string>();
const deletingItems = new Set<string>();
// Fading out while the deletion waits for its journal cancel: no edits, but not yet deleted.
const fadingTrays = new Set<string>();
const fadingItems = new Set<string>();
let suppressReloadUntil = 0;

export function markTraysDeleting(ids: readonly string[]): void {
  recordDeletedTrayIds(ids);
  for (const id of ids) deletingTrays.add(id);
}

export function markTrayItemsDeleting(ids: readonly string[]): void {
  recordDeletedTrayItemIds(ids);
  for (const id of ids) deletingItems.add(id);
}

/** The fade of a bulk delete: edits of these trays and items are ignored until it ends. */
export function beginTrayBulkDeleteFade(trayIds: readonly string[], itemIds: readonly string[]): void {
  for (const id of trayIds) fadingTrays.add(id);
  for (const id of itemIds) fadingItems.add(id);
}

/** Ends the fade, whether the deletion went ahead or was refused. */
export function endTrayDeleteFade(trayIds: readonly string[], itemIds: readonly string[]): void {
  for (const id of trayIds) fadingTrays.delete(id);
  for (const id of itemIds) fadingItems.delete(id);
}

export const isTrayDeleting = (id: string): boolean => deletingTrays.has(id) || fadingTrays.has(id);
export const isTrayItemDeleting = (id: string): boolean => deletingItems.has(id) || fadingItems.has(id);
/** Only what is truly being deleted: saves drop these. */
export const getPendingDeleteTrayIds = (): ReadonlySet<string> => deletingTrays;
export const getPendingDeleteTrayItemIds = (): ReadonlySet<string> => deletingItems;

/** Clears the marks on the next turn of the event loop, after the save that removed them. */
function deferClear(set: Set<string>, ids: readonly string[]): void {
  if (ids.length === 0) return;
  const cleared = [...ids];
  setTimeout(() => {
    for (const id of cleared) set.delete(id);
  }, 0);
}

export const deferClearTraysDeleting = (ids: readonly string[]): void => deferClear(deletingTrays, ids);
export const deferClearTrayItemsDeleting = (ids: readonly string[]): void => deferClear(deletingItems, ids);

/** Skips tray reloads from storage for `ms`, so a reload does not bring back an item mid-removal. */
export function suppressTrayReloadBriefly(ms = 400): void {
  suppressReloadUntil = Date.now() + ms;
}

export function shouldSuppressTrayReload(): boolean {
  return Date.now() < suppressReloadUntil;
}
