// The trays and tray items being deleted in this window, and the short pause of tray reloads
// while a removal animates. Each is tombstoned before it is marked, so no merge, reload or shadow
// copy brings it back while it fades out.

import { recordDeletedTrayIds, recordDeletedTrayItemIds } from "@/data/tombstones";

const deletingTrays = new Set<string>();
const deletingItems = new Set<string>();
let suppressReloadUntil = 0;

export function markTraysDeleting(ids: readonly string[]): void {
  recordDeletedTrayIds(ids);
  for (const id of ids) deletingTrays.add(id);
}

export function markTrayItemsDeleting(ids: readonly string[]): void {
  recordDeletedTrayItemIds(ids);
  for (const id of ids) deletingItems.add(id);
}

export function beginTrayBulkDeleteFade(trayIds: readonly string[], itemIds: readonly string[]): void {
  markTraysDeleting(trayIds);
  markTrayItemsDeleting(itemIds);
}

export const isTrayDeleting = (id: string): boolean => deletingTrays.has(id);
export const isTrayItemDeleting = (id: string): boolean => deletingItems.has(id);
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
