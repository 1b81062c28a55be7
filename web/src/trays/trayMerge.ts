// How a window's tray list meets the stored one: the merge that keeps the newer side of each tray
// and every tray the window does not know, and the applying of another window's change notice.

import type { DataStorageChange } from "@/data/storageChangeBus";
import { removeTrayItemsFromTrays } from "./trayRecords";
import type { Tray } from "./trayTypes";

export type TrayMergeDeletions = { deletedTrayIds?: ReadonlySet<string>; deletedTrayItemIds?: ReadonlySet<string> };

/**
 * The window's trays, each replaced by the stored one when that is newer, then the stored trays
 * the window does not know; deleted trays and leaves left out. A tray leaves the stored list only
 * by deletion or by losing all its leaves.
 */
export function mergeTraysForSave(next: readonly Tray[], stored: readonly Tray[], deletions: TrayMergeDeletions = {}): Tray[] {
  const deletedTrays = deletions.deletedTrayIds ?? new Set<string>();
  const deletedItems = deletions.deletedTrayItemIds ?? new Set<string>();
  const storedById = new Map(stored.map((tray) => [tray.id, tray]));
  const nextIds = new Set(next.map((tray) => tray.id));
  let result = next.map((tray) => {
    const other = storedById.get(tray.id);
    return other && (other.updatedAt ?? 0) > (tray.updatedAt ?? 0) ? other : tray;
  });
  for (const tray of stored) {
    if (nextIds.has(tray.id) || deletedTrays.has(tray.id)) continue;
    if (deletedItems.size === 0) result.push(tray);
    else result.push(...removeTrayItemsFromTrays([tray], deletedItems));
  }
  if (deletedItems.size > 0) result = removeTrayItemsFromTrays(result, deletedItems);
  if (deletedTrays.size > 0) result = result.filter((tray) => !deletedTrays.has(tray.id));
  return result;
}

/** Another window's notice applied to this window's list: its deletions, or a reload when it has none. */
export function syncTraysStateFromPayload(current: readonly Tray[], notice: DataStorageChange, reload: () => readonly Tray[]): readonly Tray[] {
  const deletedTrays = notice.deletedTrayIds?.length ? new Set(notice.deletedTrayIds) : null;
  const deletedItems = notice.deletedTrayItemIds?.length ? notice.deletedTrayItemIds : null;
  if (!deletedTrays && !deletedItems) return reload();
  const kept = deletedTrays ? current.filter((tray) => !deletedTrays.has(tray.id)) : [...current];
  return deletedItems ? removeTrayItemsFromTrays(kept, deletedItems) : kept;
}
