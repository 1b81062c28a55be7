// The last check of a tray save: a merged list must not lose a leaf the stored list holds unless
// that leaf was deleted, and must not hold one leaf id in two trays. Stored leaves that vanished
// are put back; a leaf in two trays stays with the one stored tray that held it, and a copy in
// another tray is dropped when it is the same or takes an id of its own when it differs.

import { perfLogLine } from "@/core/perfLog/perfLogLine";
import {
  collectTrayLeafNodes,
  countTrayLeafNodes,
  findTrayLeaf,
  trayDuplicateItemId,
  trayLeafContentEqual,
  trayLeafIds,
  updateTrayLeaf,
  withoutTrayLeaves,
} from "./trayRecords";
import type { Tray } from "./trayTypes";

export type GuardInput = {
  merged: Tray[];
  stored: readonly Tray[];
  /** The stored list as parsed, before normalisation. */
  raw: readonly unknown[];
  deletedTrayIds: ReadonlySet<string>;
  deletedTrayItemIds: ReadonlySet<string>;
};

let skippedLineWritten = false;

function asRecord(value: unknown): Record<string, unknown> | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

/** The leaf ids of one stored record as written: objects with a non-empty string id, stacks opened. */
function rawLeafIds(items: unknown, into: Set<string>): Set<string> {
  if (!Array.isArray(items)) return into;
  for (const element of items) {
    const node = asRecord(element);
    if (!node) continue;
    if (node.kind === "stack") rawLeafIds(node.children, into);
    else if (typeof node.id === "string" && node.id) into.add(node.id);
  }
  return into;
}

/** Stored tray id → its leaf ids as written. */
function rawLeavesByTray(raw: readonly unknown[]): Map<string, Set<string>> {
  const byTray = new Map<string, Set<string>>();
  for (const element of raw) {
    const record = asRecord(element);
    if (!record || typeof record.id !== "string" || !record.id) continue;
    const id = record.id.trim();
    if (byTray.has(id)) continue;
    byTray.set(id, rawLeafIds(record.items, new Set()));
  }
  return byTray;
}

function duplicatedLeafIds(trays: readonly Tray[]): string[] {
  const seenIn = new Map<string, number>();
  for (const tray of trays) for (const id of trayLeafIds(tray.items)) seenIn.set(id, (seenIn.get(id) ?? 0) + 1);
  return [...seenIn].filter(([, count]) => count > 1).map(([id]) => id);
}

type Counters = { kept: number; deduped: number; split: number; skipped: number };

function settleDuplicates(list: Tray[], storedLeaves: Map<string, Set<string>>, counters: Counters): Tray[] {
  const duplicated = duplicatedLeafIds(list);
  if (duplicated.length === 0) return list;
  const hadLeaves = new Set(list.filter((tray) => countTrayLeafNodes(tray.items) > 0).map((tray) => tray.id));
  let trays = list;
  for (const id of duplicated) {
    const holders = trays.filter((tray) => findTrayLeaf(tray.items, id));
    const storedHolders = [...storedLeaves].filter(([, leaves]) => leaves.has(id)).map(([trayId]) => trayId);
    const owner = storedHolders.length === 1 ? holders.find((tray) => tray.id === storedHolders[0]) : undefined;
    const ownerLeaf = owner && findTrayLeaf(owner.items, id);
    if (!owner || !ownerLeaf) {
      counters.skipped += 1;
      continue;
    }
    const replaced = new Map<string, Tray>();
    for (const tray of holders) {
      if (tray === owner) continue;
      const leaf = findTrayLeaf(tray.items, id)!;
      if (trayLeafContentEqual(leaf, ownerLeaf)) {
        replaced.set(tray.id, { ...tray, items: withoutTrayLeaves(tray.items, new Set([id])) });
        counters.deduped += 1;
        continue;
      }
      const splitId = trayDuplicateItemId(id, tray.id);
      const existing = findTrayLeaf(tray.items, splitId);
      if (existing && trayLeafContentEqual(existing, leaf)) {
        replaced.set(tray.id, { ...tray, items: withoutTrayLeaves(tray.items, new Set([id])) });
        counters.deduped += 1;
      } else if (existing) {
        counters.skipped += 1;
      } else {
        replaced.set(tray.id, { ...tray, items: updateTrayLeaf(tray.items, id, (node) => ({ ...node, id: splitId })) });
        counters.split += 1;
      }
    }
    trays = trays.map((tray) => replaced.get(tray.id) ?? tray);
  }
  return trays.filter(
    (tray) => !(hadLeaves.has(tray.id) && countTrayLeafNodes(tray.items) === 0 && !storedLeaves.has(tray.id)),
  );
}

function keepStoredLeaves(list: Tray[], input: GuardInput, storedLeaves: Map<string, Set<string>>, counters: Counters): Tray[] {
  const present = new Set<string>();
  for (const tray of list) trayLeafIds(tray.items, present);
  const result = [...list];
  for (const storedTray of input.stored) {
    if (input.deletedTrayIds.has(storedTray.id)) continue;
    const recorded = storedLeaves.get(storedTray.id);
    if (!recorded || recorded.size === 0) continue;
    const missing = collectTrayLeafNodes(storedTray.items).filter(
      (leaf) => recorded.has(leaf.id) && !present.has(leaf.id) && !input.deletedTrayItemIds.has(leaf.id),
    );
    if (missing.length === 0) continue;
    for (const leaf of missing) present.add(leaf.id);
    counters.kept += missing.length;
    const index = result.findIndex((tray) => tray.id === storedTray.id);
    if (index >= 0) result[index] = { ...result[index], items: [...result[index].items, ...missing] };
    else result.push({ ...storedTray, items: missing });
  }
  return result;
}

/** The guarded list and whether the guard changed it. */
export function guardTraysForSave(input: GuardInput): { trays: Tray[]; changed: boolean } {
  if (input.raw.length === 0) return { trays: input.merged, changed: false };
  const counters: Counters = { kept: 0, deduped: 0, split: 0, skipped: 0 };
  const storedLeaves = rawLeavesByTray(input.raw);
  const settled = settleDuplicates(input.merged, storedLeaves, counters);
  const trays = keepStoredLeaves(settled, input, storedLeaves, counters);
  const changed = counters.kept + counters.deduped + counters.split > 0;
  if (changed || (counters.skipped > 0 && !skippedLineWritten)) {
    perfLogLine(
      `storage-guard domain=trays kept=${counters.kept} deduped=${counters.deduped} split=${counters.split} skipped=${counters.skipped}`,
    );
    if (!changed) skippedLineWritten = true;
  }
  return { trays, changed };
}
