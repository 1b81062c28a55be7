// Loading and saving the trays domain ("om_trays_v1"). Both windows write the same key, so a save
// never writes a window's list as it is: it merges it with the stored list, applies every known
// deletion, guards stored leaves, writes only a changed text, keeps the shadow copy and the
// snapshot in step, announces the change, and retries in the background when storage refuses it.
// A load repairs what it reads: a lost list comes back from the shadow copy or the old flat key,
// trays without a day are dated today, and a leaf held by several trays is split.

import { reportStorageError } from "@/core/storage/storage";
import { getDateKey } from "@/data/dateKeys";
import { createDomainStore, type PreparedSave } from "@/data/domainStore";
import { TRAYS_STORAGE_KEY, readBackupRaw, readDomainText } from "@/data/shadowCopies";
import { hasTrayDeleteTombstones, unionDeletedTrayIds, unionDeletedTrayItemIds } from "@/data/tombstones";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { getPendingDeleteTrayIds, getPendingDeleteTrayItemIds } from "./trayDeletes";
import { guardTraysForSave } from "./trayGuard";
import { mergeTraysForSave } from "./trayMerge";
import {
  collectTrayLeafNodes,
  findTrayLeaf,
  newTrayId,
  normalizeTrayLeaf,
  normalizeTrayList,
  normalizeTrayRecords,
  prependTrayLeaves,
  removeTrayItemsFromTrays,
  trayDuplicateItemId,
  trayLeafContentEqual,
  trayLeafIds,
  updateTrayLeaf,
} from "./trayRecords";
import type { Tray } from "./trayTypes";

export { TRAYS_STORAGE_KEY };
export const LEGACY_TRAY_ITEMS_KEY = "om_tray_items";

export type SaveTraysOptions = {
  deletedTrayIds?: readonly string[];
  deletedTrayItemIds?: readonly string[];
  movedOutTrayIds?: readonly string[];
};

/** Told of the list a save wrote (or found already stored, or keeps for a retry). */
export type TraysSaved = (result: readonly Tray[]) => void;

type SaveJob = { trays: readonly Tray[]; options: SaveTraysOptions; onSaved?: TraysSaved };
type PreparedTrays = PreparedSave & { result: Tray[] };
/** The trays of refused writes, merged, with their options, until a retry finds nothing of them missing. */
type RefusedTrays = { trays: Tray[]; options: SaveTraysOptions };

function parseList(text: string | null): unknown[] | null {
  if (text === null) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/** The stored trays text as a list, or null when it is missing, does not parse or is not a list. */
export const parseTrayListText = parseList;

/** A stored text that does not parse, is not a list, or is an empty list. */
export function isTraysTextEmpty(text: string): boolean {
  const list = parseList(text);
  return list === null || list.length === 0;
}

function deletedTrays(extra?: readonly string[]): Set<string> {
  return unionDeletedTrayIds(extra, getPendingDeleteTrayIds());
}

function deletedTrayItems(extra?: readonly string[]): Set<string> {
  return unionDeletedTrayItemIds(extra, getPendingDeleteTrayItemIds());
}

/** The list without tombstoned or deleting trays and leaves. */
function withDeletionsApplied(trays: Tray[]): Tray[] {
  const trayIds = deletedTrays();
  const itemIds = deletedTrayItems();
  if (trayIds.size === 0 && itemIds.size === 0) return trays;
  const kept = trayIds.size === 0 ? trays : trays.filter((tray) => !trayIds.has(tray.id));
  return removeTrayItemsFromTrays(kept, itemIds);
}

/** Trays without a day get today's; answers whether any did. */
function redate(trays: Tray[], today: string): boolean {
  let changed = false;
  for (let i = 0; i < trays.length; i += 1) {
    if (trays[i].dateKey) continue;
    trays[i] = { ...trays[i], dateKey: today };
    changed = true;
  }
  return changed;
}

function freshnessOf(raw: unknown): number {
  const record = typeof raw === "object" && raw !== null ? (raw as Record<string, unknown>) : {};
  for (const value of [record.updatedAt, record.createdAt]) {
    if (typeof value === "number" && Number.isFinite(value) && value > 0) return Math.floor(value);
  }
  return 0;
}

/**
 * A leaf id held by several trays stays in the freshest of them (the first on a tie); in every
 * other tray it takes that tray's own derived id. Answers the number of leaves renamed.
 */
function splitDuplicateItems(records: Array<{ tray: Tray; raw: unknown }>): number {
  const holders = new Map<string, number[]>();
  records.forEach(({ tray }, index) => {
    for (const id of trayLeafIds(tray.items)) holders.set(id, [...(holders.get(id) ?? []), index]);
  });
  let duplicated = 0;
  let copies = 0;
  for (const [id, indexes] of holders) {
    if (indexes.length < 2) continue;
    duplicated += 1;
    let keeper = indexes[0];
    for (const index of indexes) if (freshnessOf(records[index].raw) > freshnessOf(records[keeper].raw)) keeper = index;
    for (const index of indexes) {
      if (index === keeper) continue;
      const tray = records[index].tray;
      const splitId = trayDuplicateItemId(id, tray.id);
      if (findTrayLeaf(tray.items, splitId)) continue;
      records[index].tray = { ...tray, items: updateTrayLeaf(tray.items, id, (leaf) => ({ ...leaf, id: splitId })) };
      copies += 1;
    }
  }
  if (copies > 0) perfLogLine(`tray-dup-split ids=${duplicated} copies=${copies}`);
  return copies;
}

/** The shadow copy's trays, repaired and written back; null when it holds none. */
function restoreFromShadow(today: string): Tray[] | null {
  try {
    const list = parseList(readBackupRaw(TRAYS_STORAGE_KEY));
    if (!list || list.length === 0) return null;
    const trays = normalizeTrayList(list);
    redate(trays, today);
    const restored = withDeletionsApplied(trays);
    if (restored.length === 0) return null;
    saveTrays(restored);
    return restored;
  } catch {
    return null;
  }
}

/** The old flat item list, one tray per item dated today, written as the trays list. */
function migrateLegacyItems(today: string): Tray[] {
  const list = parseList(window.localStorage.getItem(LEGACY_TRAY_ITEMS_KEY)) ?? [];
  const seen = new Set<string>();
  const trays: Tray[] = [];
  list.forEach((item, index) => {
    const leaf = normalizeTrayLeaf(item, index);
    if (seen.has(leaf.id)) return;
    seen.add(leaf.id);
    trays.push({ id: newTrayId(), items: [leaf], createdAt: leaf.timestamp, updatedAt: leaf.timestamp, dateKey: today });
  });
  if (trays.length === 0) return [];
  saveTrays(trays);
  return withDeletionsApplied(trays);
}

/** The stored trays, repaired; never throws. May save the repaired list. */
export function loadTrays(): Tray[] {
  const today = getDateKey(new Date());
  let list: unknown[] | null = null;
  try {
    list = parseList(readDomainText(TRAYS_STORAGE_KEY));
  } catch {
    list = null;
  }
  try {
    if (list && list.length === 0) {
      if (hasTrayDeleteTombstones()) return [];
      return restoreFromShadow(today) ?? [];
    }
    if (list) {
      const records = normalizeTrayRecords(list);
      const split = splitDuplicateItems(records);
      const trays = records.map((record) => record.tray);
      // Normalised nodes need no second pass: normalising is idempotent, so only the day can change.
      if (redate(trays, today) || split > 0) saveTrays(trays);
      return withDeletionsApplied(trays);
    }
    const restored = restoreFromShadow(today);
    if (restored) return restored;
    return migrateLegacyItems(today);
  } catch (error) {
    reportStorageError("load-trays", error);
    return [];
  }
}

// ---- Saving ------------------------------------------------------------------------------------

function union(...lists: Array<readonly string[] | undefined>): string[] {
  return [...new Set(lists.flatMap((list) => list ?? []))];
}

const store = createDomainStore<SaveJob, PreparedTrays, RefusedTrays>({
  domain: "trays",
  isTextEmpty: isTraysTextEmpty,
  prepare({ trays, options }, current) {
    const trayIds = deletedTrays(options.deletedTrayIds);
    const itemIds = deletedTrayItems(options.deletedTrayItemIds);
    const raw = parseList(current) ?? [];
    const stored = normalizeTrayList(raw);
    const merged = mergeTraysForSave(trays, stored, {
      deletedTrayIds: new Set([...trayIds, ...(options.movedOutTrayIds ?? [])]),
      deletedTrayItemIds: itemIds,
    });
    const guarded = guardTraysForSave({ merged, stored, raw, deletedTrayIds: trayIds, deletedTrayItemIds: itemIds });
    return {
      text: JSON.stringify(guarded.trays),
      result: guarded.trays,
      // An emptying save keeps no shadow of what it deleted: a later load must not restore it.
      forgetShadow: guarded.trays.length === 0 && (trayIds.size > 0 || itemIds.size > 0),
      // A list the guard changed is reloaded by every listener, not patched.
      notice: guarded.changed
        ? undefined
        : { deletedTrayIds: options.deletedTrayIds && [...options.deletedTrayIds], deletedTrayItemIds: options.deletedTrayItemIds && [...options.deletedTrayItemIds] },
    };
  },
  settled: ({ onSaved }, { result }) => onSaved?.(result),
  keepRefused: ({ trays, options }, _prepared, kept) => ({
    trays: kept ? mergeTraysForSave(trays, kept.trays) : [...trays],
    options: {
      deletedTrayIds: union(kept?.options.deletedTrayIds, options.deletedTrayIds),
      deletedTrayItemIds: union(kept?.options.deletedTrayItemIds, options.deletedTrayItemIds),
      movedOutTrayIds: union(kept?.options.movedOutTrayIds, options.movedOutTrayIds),
    },
  }),
  outstanding(kept) {
    const work = missingWork(kept.trays);
    return work.length > 0 ? { save: { trays: work, options: kept.options } } : "caught-up";
  },
});

/**
 * Saves the window's trays, after any save already running. `onSaved` hears the merged list,
 * which holds what the other window stored meanwhile.
 */
export function saveTrays(trays: readonly Tray[], options: SaveTraysOptions = {}, onSaved?: TraysSaved): void {
  store.save({ trays, options, onSaved });
}

function sameTrayFields(a: Tray, b: Tray): boolean {
  return (a.caption ?? "") === (b.caption ?? "") && (a.pinned ?? false) === (b.pinned ?? false) && a.dateKey === b.dateKey;
}

/** What of the refused saves the stored list still lacks, as trays to save again. */
function missingWork(pending: readonly Tray[]): Tray[] {
  const stored = normalizeTrayList(parseList(readDomainText(TRAYS_STORAGE_KEY)) ?? []);
  const trayIds = deletedTrays();
  const itemIds = deletedTrayItems();
  const storedById = new Map(stored.map((tray) => [tray.id, tray]));
  const storedLeaves = new Map(stored.flatMap((tray) => collectTrayLeafNodes(tray.items).map((leaf) => [leaf.id, leaf] as const)));
  const now = Date.now();
  const work: Tray[] = [];
  for (const tray of pending) {
    if (trayIds.has(tray.id)) continue;
    const leaves = collectTrayLeafNodes(tray.items).filter((leaf) => !itemIds.has(leaf.id));
    const absent = leaves.filter((leaf) => !storedLeaves.has(leaf.id));
    const storedTray = storedById.get(tray.id);
    if (!storedTray) {
      if (absent.length > 0) work.push(tray);
    } else if (tray.updatedAt > storedTray.updatedAt) {
      const edited = leaves.some((leaf) => {
        const other = storedLeaves.get(leaf.id);
        return other !== undefined && !trayLeafContentEqual(leaf, other);
      });
      if (absent.length > 0 || !sameTrayFields(tray, storedTray) || edited) work.push(tray);
    } else if (absent.length > 0) {
      work.push({ ...storedTray, items: prependTrayLeaves(storedTray.items, absent), updatedAt: Math.max(now, storedTray.updatedAt + 1) });
    }
  }
  return work;
}
