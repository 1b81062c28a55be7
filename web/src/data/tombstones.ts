// The ids of deleted records, per kind, so that a merge with older stored text, a shadow copy or
// a restored snapshot never brings a deleted record back. Ids whose write failed stay known in
// this window (the pending set) and are written with the next successful write or retry.

import {
  reportStorageError,
  resolveStorageRetry,
  scheduleStorageRetry,
  storageRemoveItem,
  storageSetItem,
} from "@/core/storage/storage";

export type TombstoneKind = "tray" | "trayItem" | "widget" | "todo";

export const TOMBSTONE_KEYS: Readonly<Record<TombstoneKind, string>> = {
  tray: "om_tombstones_trays_v1",
  trayItem: "om_tombstones_tray_items_v1",
  widget: "om_tombstones_widgets_v1",
  todo: "om_tombstones_todos_v1",
};

/** Only the newest ids are kept, so that every query stays cheap. */
export const TOMBSTONE_CAP = 2000;

const RELEASE_ORDER: readonly TombstoneKind[] = ["tray", "trayItem", "widget", "todo"];

const pending: Record<TombstoneKind, Set<string>> = {
  tray: new Set(),
  trayItem: new Set(),
  widget: new Set(),
  todo: new Set(),
};

function retryId(kind: TombstoneKind): string {
  return `tombstones:${kind}`;
}

function readStored(kind: TombstoneKind): string[] {
  let parsed: unknown;
  try {
    const text = window.localStorage.getItem(TOMBSTONE_KEYS[kind]);
    if (text === null) return [];
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter((id): id is string => typeof id === "string" && id.length > 0);
}

function writeStored(kind: TombstoneKind, ids: Set<string>): boolean {
  try {
    if (ids.size === 0) return storageRemoveItem(TOMBSTONE_KEYS[kind]);
    const list = [...ids];
    return storageSetItem(TOMBSTONE_KEYS[kind], JSON.stringify(list.slice(-TOMBSTONE_CAP)));
  } catch (error) {
    reportStorageError(retryId(kind), error);
    return false;
  }
}

function knownIds(kind: TombstoneKind): Set<string> {
  const known = new Set(readStored(kind));
  for (const id of pending[kind]) known.add(id);
  return known;
}

function addIds(kind: TombstoneKind, ids: Iterable<string>): void {
  const next = knownIds(kind);
  const added = [...ids];
  for (const id of added) next.add(id);
  if (writeStored(kind, next)) {
    pending[kind].clear();
    resolveStorageRetry(retryId(kind));
    return;
  }
  for (const id of added) pending[kind].add(id);
  scheduleStorageRetry(retryId(kind), () => {
    if (pending[kind].size === 0) resolveStorageRetry(retryId(kind));
    else addIds(kind, []);
  });
}

function recordDeleted(kind: TombstoneKind, ids: readonly string[]): void {
  if (ids.length === 0) return;
  addIds(kind, ids);
}

export const recordDeletedTrayIds = (ids: readonly string[]): void => recordDeleted("tray", ids);
export const recordDeletedTrayItemIds = (ids: readonly string[]): void => recordDeleted("trayItem", ids);
export const recordDeletedWidgetIds = (ids: readonly string[]): void => recordDeleted("widget", ids);
export const recordDeletedTodoIds = (ids: readonly string[]): void => recordDeleted("todo", ids);

function unionDeleted(kind: TombstoneKind, extraIds?: readonly string[], extraSet?: ReadonlySet<string>): Set<string> {
  const union = knownIds(kind);
  for (const id of extraIds ?? []) union.add(id);
  for (const id of extraSet ?? []) union.add(id);
  return union;
}

export const unionDeletedTrayIds = (extraIds?: readonly string[], extraSet?: ReadonlySet<string>): Set<string> =>
  unionDeleted("tray", extraIds, extraSet);
export const unionDeletedTrayItemIds = (extraIds?: readonly string[], extraSet?: ReadonlySet<string>): Set<string> =>
  unionDeleted("trayItem", extraIds, extraSet);
export const unionDeletedWidgetIds = (extraIds?: readonly string[], extraSet?: ReadonlySet<string>): Set<string> =>
  unionDeleted("widget", extraIds, extraSet);
export const getDeletedTodoIdSet = (): Set<string> => knownIds("todo");

function hasAny(kind: TombstoneKind): boolean {
  return pending[kind].size > 0 || readStored(kind).length > 0;
}

export const hasTrayDeleteTombstones = (): boolean => hasAny("tray") || hasAny("trayItem");
export const hasWidgetDeleteTombstones = (): boolean => hasAny("widget");
export const hasTodoDeleteTombstones = (): boolean => hasAny("todo");

export type ReleasedIds = Partial<Record<TombstoneKind, ReadonlySet<string>>>;

/**
 * Makes the given ids live again (a restore brought their records back). Answers an undo that
 * tombstones them again, or null when a write failed, after putting back what was released.
 */
export function releaseDeletedIds(release: ReleasedIds): { undo: () => void } | null {
  const released: Array<[TombstoneKind, string[]]> = [];
  const undo = () => {
    for (const [kind, ids] of [...released].reverse()) addIds(kind, ids);
  };
  for (const kind of RELEASE_ORDER) {
    const given = release[kind];
    if (!given || given.size === 0) continue;
    const hits = [...knownIds(kind)].filter((id) => given.has(id));
    if (hits.length === 0) continue;
    for (const id of hits) pending[kind].delete(id);
    released.push([kind, hits]);
    const remaining = new Set(readStored(kind).filter((id) => !given.has(id)));
    if (!writeStored(kind, remaining)) {
      undo();
      return null;
    }
  }
  return { undo };
}
