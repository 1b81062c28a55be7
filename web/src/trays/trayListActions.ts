// The tray actions as pure functions over a window's list: each answers the new list, or null
// when the action changes nothing and must not save. The tray state calls them and saves.

import { addDaysToDateKey } from "@/data/dateKeys";
import { isTrayDeleting, isTrayItemDeleting } from "./trayDeletes";
import { newTrayLeafNode, trayLeafIds } from "./trayRecords";
import { getNextTrayRootOrder } from "./trayStackLayout";
import type { Tray, TrayLeafNode, TrayNode } from "./trayTypes";

export const TRAY_CAPTION_MAX = 80;

/** What a caller hands in as a new item: a leaf without its placement. */
export type NewTrayItem = Omit<TrayLeafNode, "kind" | "order" | "offset" | "rotation"> & Partial<Pick<TrayLeafNode, "order">>;

export function newTray(id: string, dateKey: string, now: number): Tray {
  return { id, items: [], createdAt: now, updatedAt: now, dateKey };
}

/** The tray gets the item on top of its pile (in front of its nodes, with the next order). */
export function addItemToTray(list: readonly Tray[], trayId: string, item: NewTrayItem, now: number): Tray[] {
  return list.map((tray) =>
    tray.id === trayId
      ? { ...tray, items: [newTrayLeafNode(item, { order: getNextTrayRootOrder(tray.items) }), ...tray.items], updatedAt: now }
      : tray,
  );
}

export function replaceTrayItems(list: readonly Tray[], trayId: string, nodes: TrayNode[], now: number): Tray[] | null {
  if (isTrayDeleting(trayId)) return null;
  for (const id of trayLeafIds(nodes)) if (isTrayItemDeleting(id)) return null;
  return list.map((tray) => (tray.id === trayId ? { ...tray, items: nodes, updatedAt: now } : tray));
}

/** The caption as stored: trimmed, at most 80 characters, none when empty. */
export function normalizeTrayCaption(text: string): string | undefined {
  const caption = text.trim().slice(0, TRAY_CAPTION_MAX);
  return caption === "" ? undefined : caption;
}

export function setTrayCaption(list: readonly Tray[], trayId: string, text: string, now: number): Tray[] | null {
  if (isTrayDeleting(trayId)) return null;
  const caption = normalizeTrayCaption(text);
  const tray = list.find((candidate) => candidate.id === trayId);
  if (!tray || (tray.caption || undefined) === caption) return null;
  return list.map((candidate) => {
    if (candidate !== tray) return candidate;
    const next: Tray = { ...candidate, updatedAt: now };
    if (caption === undefined) delete next.caption;
    else next.caption = caption;
    return next;
  });
}

/** The date's trays in the given order, in the places they held; null unless the ids name exactly them. */
export function reorderTraysForDate(list: readonly Tray[], dateKey: string, orderedIds: readonly string[]): Tray[] | null {
  const places = list.flatMap((tray, index) => (tray.dateKey === dateKey ? [index] : []));
  const byId = new Map(list.filter((tray) => tray.dateKey === dateKey).map((tray) => [tray.id, tray]));
  if (orderedIds.length !== places.length || new Set(orderedIds).size !== orderedIds.length) return null;
  if (!orderedIds.every((id) => byId.has(id))) return null;
  const next = [...list];
  places.forEach((place, index) => {
    next[place] = byId.get(orderedIds[index])!;
  });
  return next;
}

export function moveTraysToDate(list: readonly Tray[], ids: readonly string[], dateKey: string, now: number): Tray[] {
  const moving = new Set(ids);
  return list.map((tray) => (moving.has(tray.id) ? { ...tray, dateKey, updatedAt: now } : tray));
}

/** Each group's trays move to the day after the group's own date. */
export function moveTraysPlusOne(list: readonly Tray[], groups: ReadonlyMap<string, readonly string[]>, now: number): Tray[] {
  const target = new Map<string, string>();
  for (const [sourceKey, ids] of groups) for (const id of ids) target.set(id, addDaysToDateKey(sourceKey, 1));
  return list.map((tray) => {
    const dateKey = target.get(tray.id);
    return dateKey === undefined ? tray : { ...tray, dateKey, updatedAt: now };
  });
}

export function toggleTrayPinned(list: readonly Tray[], trayId: string, now: number): Tray[] {
  return list.map((tray) => (tray.id === trayId ? { ...tray, pinned: tray.pinned !== true, updatedAt: now } : tray));
}

/** The ids of `before`'s trays that `after` no longer holds. */
export function droppedTrayIds(before: readonly Tray[], after: readonly Tray[]): string[] {
  const kept = new Set(after.map((tray) => tray.id));
  return before.filter((tray) => !kept.has(tray.id)).map((tray) => tray.id);
}

/** Every leaf of every tray: trays in list order, nodes in list order, stacks opened in place. */
export function allTrayLeaves(list: readonly Tray[]): TrayLeafNode[] {
  const leaves: TrayLeafNode[] = [];
  const walk = (nodes: readonly TrayNode[]) => {
    for (const node of nodes) {
      if (node.kind === "stack") walk(node.children);
      else leaves.push(node);
    }
  };
  for (const tray of list) walk(tray.items);
  return leaves;
}
