// Work whose page has gone, settled at a page load: what an earlier run of the program left, and
// what a page of this run left when it reloaded, crashed or its window ended. The shell hands it
// to one page load only (a drop whose page is still there is live and never handed out). Batches
// of an interrupted drop are ended and their missing files counted, and the files they stored
// ahead of any entry are removed from the store unless a tray or an entry holds them; each entry's
// item is found in the trays (present), was deleted by the user (its entry is cancelled) or was
// lost, and is then put back into its tray, re-created when needed. What could not be saved or
// restored, and a journal that could not be read, the journal keeps as notices in the same change
// that found them (the batch's end, the claim, the failed put-back), whichever page settled: the
// main panel tells them once it is visible (dropNoticeTeller), so they are said once even when
// this page goes before it could.

import { isNativeHost } from "@/core/host/isNativeHost";
import { INBOX_DATE_KEY } from "@/data/dateKeys";
import { unionDeletedTrayIds, unionDeletedTrayItemIds } from "@/data/tombstones";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import {
  addToJournalMirror,
  journalBatchEnd,
  journalCancel,
  journalClaim,
  journalNoticeAdd,
  type EntryRec,
  type JournalSnapshot,
} from "./dropJournalClient";
import { eachRawTrayLeaf } from "./rawTrayLeaves";
import { storedAssetNameOf } from "./trayAssetRefs";
import { newTrayLeafNode, trayLeafIds } from "./trayRecords";
import { loadTrays, saveTrays, TRAYS_STORAGE_KEY } from "./trayStore";
import { heldSavesWritten } from "@/data/importSettle";
import { readDomainText } from "@/data/shadowCopies";
import type { Tray, TrayLeafNode, TrayNode } from "./trayTypes";

export type DropRecoveryReport = {
  entries: number;
  present: number;
  deleted: number;
  restored: number;
  failed: number;
  interrupted: number;
  unreadable: boolean;
};

/** The text the journal's pruning looks for: the item id as an "id" value, without blanks. */
const idNeedle = (itemId: string): string => `"id":"${itemId}"`;

function largestOrder(nodes: readonly TrayNode[]): number | null {
  let largest: number | null = null;
  for (const node of nodes) if (Number.isFinite(node.order) && (largest === null || node.order > largest)) largest = node.order;
  return largest;
}

function metaOf(entry: EntryRec): { dateKey?: unknown; caption?: unknown; createdAt?: unknown } | null {
  const meta: unknown = entry.trayMeta;
  return typeof meta === "object" && meta !== null && !Array.isArray(meta) ? meta : null;
}

/**
 * A tray for entries whose tray is gone. Without a tray record to say where it belonged, the
 * items go to the inbox, the one place that needs no date.
 */
function recreatedTray(trayId: string, first: EntryRec, now: number): Tray {
  const meta = metaOf(first);
  if (!meta) perfLogLine(`tray-drop-recover-inbox tray=${errorToken(trayId)} item=${errorToken(first.itemId)}`);
  const createdAt = typeof meta?.createdAt === "number" && meta.createdAt > 0 ? Math.floor(meta.createdAt) : now;
  const tray: Tray = {
    id: trayId,
    items: [],
    createdAt,
    updatedAt: now,
    dateKey: typeof meta?.dateKey === "string" && meta.dateKey ? meta.dateKey : INBOX_DATE_KEY,
  };
  if (typeof meta?.caption === "string" && meta.caption.trim()) tray.caption = meta.caption;
  return tray;
}

/** The loaded list with the entries' items put back, existing trays in place, new ones in front. */
function withRestoredEntries(loaded: readonly Tray[], entries: readonly EntryRec[], now: number): Tray[] {
  const sorted = [...entries].sort((a, b) => a.createdAt - b.createdAt);
  const groups = new Map<string, EntryRec[]>();
  for (const entry of sorted) {
    const group = groups.get(entry.trayId);
    if (group) group.push(entry);
    else groups.set(entry.trayId, [entry]);
  }
  const list = [...loaded];
  const created: Tray[] = [];
  for (const [trayId, group] of groups) {
    const index = list.findIndex((tray) => tray.id === trayId);
    let tray = index >= 0 ? list[index] : recreatedTray(trayId, group[0], now);
    for (const entry of group) {
      const order = largestOrder(tray.items);
      const item = (typeof entry.item === "object" && entry.item !== null ? entry.item : {}) as Partial<TrayLeafNode>;
      const node = newTrayLeafNode(item as TrayLeafNode, { order: order === null ? 0 : order + 1 });
      tray = { ...tray, items: [node, ...tray.items] };
    }
    tray = { ...tray, updatedAt: now };
    if (index >= 0) list[index] = tray;
    else created.unshift(tray);
  }
  return [...created, ...list];
}

/** The stored trays text, "" when there is none; null when the storage cannot be read. */
function traysTextOrNull(): string | null {
  try {
    return readDomainText(TRAYS_STORAGE_KEY) ?? "";
  } catch {
    return null;
  }
}

const storedTraysText = (): string => traysTextOrNull() ?? "";

/** The stored files the trays or the journal's entries hold, by name; null when the trays cannot
 * be read, since a file they hold must never be taken for one nothing holds. */
function heldStoredFiles(entries: readonly EntryRec[]): Set<string> | null {
  if (traysTextOrNull() === null) return null;
  const held = new Set<string>();
  const hold = (content: unknown) => {
    const name = storedAssetNameOf(content);
    if (name) held.add(name);
  };
  eachRawTrayLeaf(loadTrays(), (leaf) => hold(leaf.content));
  for (const entry of entries) hold(typeof entry.item === "object" && entry.item !== null ? (entry.item as { content?: unknown }).content : undefined);
  return held;
}

/** Ends the batches an interrupted drop left open, each with the files it stored ahead of their
 * entries that nothing holds (the shell removes them, and keeps any that live work holds); answers
 * how many files went. */
async function endOpenBatches(batches: JournalSnapshot["batches"], entries: readonly EntryRec[]): Promise<number> {
  const storedAhead = (batch: JournalSnapshot["batches"][number]) =>
    Array.isArray(batch.stored) ? batch.stored.filter((name): name is string => typeof name === "string") : [];
  const held = batches.some((batch) => storedAhead(batch).length > 0) ? heldStoredFiles(entries) : null;
  let removed = 0;
  for (const batch of batches) {
    const discard = held ? storedAhead(batch).filter((name) => !held.has(name)) : [];
    if ((await journalBatchEnd(batch.batchId, discard, true)) && discard.length > 0) removed += discard.length;
  }
  return removed;
}

async function settleEntries(entries: readonly EntryRec[], report: DropRecoveryReport): Promise<void> {
  const loaded = loadTrays();
  const present = new Set<string>();
  for (const tray of loaded) trayLeafIds(tray.items, present);
  const deletedTrays = unionDeletedTrayIds();
  const deletedItems = unionDeletedTrayItemIds();

  const cancelled: string[] = [];
  const lost: EntryRec[] = [];
  for (const entry of entries) {
    if (present.has(entry.itemId)) report.present += 1;
    else if (deletedItems.has(entry.itemId) || deletedTrays.has(entry.trayId)) {
      report.deleted += 1;
      cancelled.push(entry.itemId);
    } else lost.push(entry);
  }

  if (cancelled.length > 0) {
    try {
      await journalCancel(cancelled, []);
    } catch (error) {
      perfLogLine(`tray-drop-recover-cancel-fail err=${errorToken(error)}`);
    }
  }
  if (lost.length === 0) return;

  saveTrays(withRestoredEntries(loaded, lost, Date.now()));
  // A save held for the other window's import lands once that import has settled.
  await heldSavesWritten();
  // The save merges with whatever is stored; judge by what really landed. The entries stay in
  // the journal until the next snapshot of the trays prunes the ones the text holds.
  const stored = storedTraysText();
  if (lost.every((entry) => stored.includes(idNeedle(entry.itemId)))) {
    report.restored = lost.length;
    return;
  }
  report.failed = lost.length;
  // The entries stay for the next settle, which tries again and tells again.
  await journalNoticeAdd("failed", lost.length).catch((error: unknown) =>
    perfLogLine(`tray-drop-recover-notice-fail err=${errorToken(error)}`),
  );
}

function logReport(report: DropRecoveryReport): void {
  if (report.entries === 0 && report.interrupted === 0 && !report.unreadable) return;
  perfLogLine(
    `tray-drop-recover entries=${report.entries} present=${report.present} deleted=${report.deleted} restored=${report.restored} failed=${report.failed} interrupted=${report.interrupted} unreadable=${report.unreadable}`,
  );
}

/** Runs at every page load of either window, from the start-up data gate; null when there is no
 * journal to ask. Its toasts are the main panel's to show, from the journal's notices. */
export async function recoverDropJournalAtStartup(): Promise<DropRecoveryReport | null> {
  if (!isNativeHost()) return null;
  let claimed: JournalSnapshot;
  try {
    claimed = await journalClaim();
  } catch (error) {
    perfLogLine(`tray-drop-recover-skip why=claim-failed err=${errorToken(error)}`);
    return null;
  }
  const { batches, entries } = claimed;
  const report: DropRecoveryReport = {
    entries: entries.length,
    present: 0,
    deleted: 0,
    restored: 0,
    failed: 0,
    interrupted: 0,
    unreadable: claimed.unreadable === true,
  };
  addToJournalMirror(entries.map((entry) => entry.itemId));

  for (const batch of batches) report.interrupted += Math.max(0, batch.planned - (batch.done ?? 0));
  const removed = await endOpenBatches(batches, entries);
  if (removed > 0) perfLogLine(`tray-drop-recover-removed files=${removed}`);
  if (entries.length > 0) await settleEntries(entries, report);
  logReport(report);
  return report;
}
