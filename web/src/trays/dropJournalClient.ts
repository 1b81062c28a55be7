// The front end's side of the native drop journal: thin wrappers around its commands, a page-wide
// mirror of the item ids the journal holds, and the test whether deleting some leaves must first
// cancel their journal entries (so a start-up recovery does not bring them back).

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { loadEvent } from "@/shell/modules";
import type { TrayLeafNode, TrayMeta } from "./trayTypes";

export const DROP_JOURNAL_CHANGED_EVENT = "drop-journal-changed";

/** A leaf holding a stored file younger than this may still have an entry on its way. */
const FRESH_STORED_FILE_MS = 120_000;

/** `stored`: names of files the store took in for the batch ahead of their entries. `runId`: the
 * program run that began it, given by the shell to a record added without one (absent in records
 * written before runs were recorded). `pageId`: the page that runs the drop, stamped by the shell. */
export type BatchRec = {
  batchId: string;
  trayId: string;
  planned: number;
  done?: number;
  startedAt: number;
  stored?: string[];
  runId?: string;
  pageId?: string;
};

export type EntryRec = {
  itemId: string;
  trayId: string;
  batchId: string;
  item: unknown;
  trayMeta: TrayMeta | null;
  createdAt: number;
  runId?: string;
  pageId?: string;
};

export type JournalSnapshot = { entries: EntryRec[]; batches: BatchRec[]; unreadable: boolean };

/** What a settle of work whose page had gone found, kept in the journal until the main panel has
 * shown it: files of an interrupted drop never added, entries that could not be put back, or a
 * journal that could not be read. */
export type NoticeKind = "interrupted" | "failed" | "unreadable";
export type NoticeRec = { noticeId: string; kind: string; count: number };

/** Sent to every window when a settle has recorded a notice. */
export const DROP_JOURNAL_NOTICES_EVENT = "drop-journal-notices";

const mirror = new Set<string>();
let mirrorStarted = false;
// Batches this page ended: a put-back of what the journal held must not open them again. (The
// shell also refuses to begin a batch its run has ended, for a drop the other window ended.)
const endedBatches = new Set<string>();

export async function journalBatchBegin(batch: BatchRec): Promise<void> {
  await callCommand("drop_journal_batch_begin", { batch });
}

/** `storedName`: the stored file the entry's item holds, which its batch then no longer lists. */
export async function journalEntryAdd(entry: EntryRec, storedName?: string): Promise<void> {
  await callCommand("drop_journal_entry_add", storedName === undefined ? { entry } : { entry, storedName });
  mirror.add(entry.itemId);
}

/** Never rejects: an open batch left behind is ended again at the next start. `discard`: files the
 * batch lists as stored ahead of their entries that nothing holds, removed from the store first
 * (when one cannot be, the batch stays for the next start). `settle`: the batch is dead work being
 * settled; the journal keeps, in the same change that ends it, a notice of its files never added. */
export async function journalBatchEnd(batchId: string, discard: readonly string[] = [], settle = false): Promise<boolean> {
  endedBatches.add(batchId);
  try {
    await callCommand("drop_journal_batch_end", {
      batchId,
      ...(discard.length > 0 ? { discard: [...discard] } : {}),
      ...(settle ? { settle: true } : {}),
    });
    return true;
  } catch (error) {
    perfLogLine(`drop-journal-batch-end-fail err=${errorToken(error)}`);
    return false;
  }
}

/** Whether this page ended the batch (its drop is over), even when the journal no longer held it. */
export const journalBatchEnded = (batchId: string): boolean => endedBatches.has(batchId);

export async function journalCancel(itemIds: readonly string[], trayIds: readonly string[]): Promise<void> {
  await callCommand("drop_journal_cancel", { itemIds: [...itemIds], trayIds: [...trayIds] });
  for (const id of itemIds) mirror.delete(id);
}

/** The shell's refusal of cancel all while a drop of a live page runs. */
export const DROPS_RUNNING_ERROR = "drops running";

/** An import's first step: refused (DROPS_RUNNING_ERROR) while a drop of a live page runs; once it
 * has emptied the journal, no other page's drop can begin until journalRelease or this page goes. */
export async function journalCancelAll(): Promise<void> {
  if (!isNativeHost()) return;
  await callCommand("drop_journal_cancel_all");
  mirror.clear();
}

/** Lets other pages' drops begin again after this page's import; never rejects. */
export async function journalRelease(): Promise<void> {
  if (!isNativeHost()) return;
  try {
    await callCommand("drop_journal_release");
  } catch (error) {
    perfLogLine(`drop-journal-release-fail err=${errorToken(error)}`);
  }
}

/** What this page load settles, claimed for it alone: an earlier run's records and those of this
 * run whose page has gone. */
export async function journalClaim(): Promise<JournalSnapshot> {
  return callCommand<JournalSnapshot>("drop_journal_claim");
}

/** Keeps a notice of a settle for the main panel to show; rejects on error. */
export async function journalNoticeAdd(kind: NoticeKind, count: number): Promise<void> {
  await callCommand("drop_journal_notice_add", { kind, count });
}

/** The notices the main panel has not shown yet, oldest first. */
export async function journalNotices(): Promise<NoticeRec[]> {
  return callCommand<NoticeRec[]>("drop_journal_notices");
}

/** Removes the notices just shown; answers how many went. */
export async function journalTold(noticeIds: readonly string[]): Promise<number> {
  return callCommand<number>("drop_journal_told", { noticeIds: [...noticeIds] });
}

export async function journalSnapshot(): Promise<JournalSnapshot> {
  return callCommand<JournalSnapshot>("drop_journal_snapshot");
}

/** Adds ids the caller learned from a snapshot of its own. */
export function addToJournalMirror(itemIds: Iterable<string>): void {
  for (const id of itemIds) mirror.add(id);
}

/** Follows the journal's item ids for the rest of the page; started once. */
export function startDropJournalMirror(): void {
  if (mirrorStarted || !isNativeHost()) return;
  mirrorStarted = true;
  void loadEvent()
    .then(({ listen }) =>
      listen<unknown>(DROP_JOURNAL_CHANGED_EVENT, (event) => {
        mirror.clear();
        if (Array.isArray(event.payload)) for (const id of event.payload) if (typeof id === "string") mirror.add(id);
      }),
    )
    .catch((error: unknown) => perfLogLine(`drop-journal-mirror-fail err=${errorToken(error)}`));
  void journalSnapshot()
    .then((snapshot) => addToJournalMirror(snapshot.entries.map((entry) => entry.itemId)))
    .catch(() => undefined);
}

/** Whether deleting these leaves must cancel their journal entries first. */
export function deletionNeedsJournalCancel(
  leaves: readonly Pick<TrayLeafNode, "id" | "content" | "createdAt">[],
  now: number = Date.now(),
): boolean {
  if (!isNativeHost()) return false;
  return leaves.some(
    (leaf) =>
      mirror.has(leaf.id) ||
      (typeof leaf.content === "string" && leaf.content.startsWith("omasset:") && now - (leaf.createdAt ?? 0) < FRESH_STORED_FILE_MS),
  );
}
