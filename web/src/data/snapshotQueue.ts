// Mirrors every saved domain text into the native snapshot store. Saves of one domain within the
// batch delay go out as one send of the newest text; a rejected send is kept and retried on the
// storage retry schedule; a quit waits briefly for the sends in flight. Each window runs its own
// queue; the revisions they send are shared through local storage, and the snapshot store answers
// an older revision "stale" instead of writing it.

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { resolveStorageRetry, scheduleStorageRetry } from "@/core/storage/storage";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { errorToken } from "@/core/perfLog/logToken";
import { bumpStorageRevision } from "./revisions";
import { MAIN_STORAGE_KEYS, readDomainText } from "./shadowCopies";
import type { DataDomain } from "./storageChangeBus";

export type FileBackupEntry = { rev: number; data: string };

type WriteResult = { written: boolean; reason: "ok" | "same" | "stale"; currentRev: number };

export const SNAPSHOT_BATCH_MS = 1500;
export const SNAPSHOT_QUIT_WAIT_MS = 1000;
const FAILURE_LOG_INTERVAL_MS = 60_000;

const pending = new Map<DataDomain, FileBackupEntry>();
const failed = new Map<DataDomain, FileBackupEntry>();
const lastFailureLogAt = new Map<DataDomain, number>();
const inFlight = new Set<Promise<void>>();
let timer: ReturnType<typeof setTimeout> | null = null;

function retryId(domain: DataDomain): string {
  return `file-backup:${domain}`;
}

function queueEntry(domain: DataDomain, entry: FileBackupEntry): void {
  // A replaced entry keeps the domain's place in the send order.
  pending.set(domain, entry);
  timer ??= setTimeout(flushPendingFileBackups, SNAPSHOT_BATCH_MS);
}

function onAnswer(domain: DataDomain, entry: FileBackupEntry, result: WriteResult): void {
  const kept = failed.get(domain);
  if (kept && kept.rev <= entry.rev) failed.delete(domain);
  if (!failed.has(domain)) resolveStorageRetry(retryId(domain));
  if (result?.reason === "stale") {
    perfLogLine(`data-backup-stale domain=${domain} rev=${entry.rev} file_rev=${result.currentRev}`);
  }
}

function onRejection(domain: DataDomain, entry: FileBackupEntry, error: unknown): void {
  const kept = failed.get(domain);
  if (!kept || kept.rev <= entry.rev) failed.set(domain, entry);
  const now = Date.now();
  const last = lastFailureLogAt.get(domain);
  if (last === undefined || now - last >= FAILURE_LOG_INTERVAL_MS) {
    lastFailureLogAt.set(domain, now);
    perfLogLine(
      `data-backup-fail domain=${domain} rev=${entry.rev} chars=${entry.data.length} err=${errorToken(error)}`,
    );
  }
  scheduleStorageRetry(retryId(domain), () => {
    const again = failed.get(domain);
    // A newer entry waiting for the timer settles the matter when it is sent.
    if (again && !pending.has(domain)) send(domain, again);
  });
}

function send(domain: DataDomain, entry: FileBackupEntry): void {
  const settled = callCommand<WriteResult>("data_backup_write", { domain, rev: entry.rev, data: entry.data })
    .then(
      (result) => onAnswer(domain, entry, result),
      (error: unknown) => onRejection(domain, entry, error),
    )
    .finally(() => inFlight.delete(settled));
  inFlight.add(settled);
}

/**
 * Called by a store right after its main text was written. The revision counts only once it is
 * stored: when the revision cannot be written, nothing is sent under it (the snapshot would run
 * ahead of what local storage holds, and a later start could restore it over newer text); the
 * domain's retry then tries again with the text stored at that time.
 */
export function recordMainWrite(domain: DataDomain, text: string): void {
  const { rev, written } = bumpStorageRevision(domain);
  if (!written) {
    scheduleStorageRetry(retryId(domain), () => retryRevision(domain));
    return;
  }
  if (isNativeHost()) queueEntry(domain, { rev, data: text });
}

function retryRevision(domain: DataDomain): void {
  const text = readDomainText(MAIN_STORAGE_KEYS[domain]);
  if (text === null) {
    resolveStorageRetry(retryId(domain));
    return;
  }
  const { rev, written } = bumpStorageRevision(domain);
  if (!written) return;
  if (isNativeHost()) queueEntry(domain, { rev, data: text });
  // The queued send settles the retry id, by success or by a retry of its own.
  else resolveStorageRetry(retryId(domain));
}

/** Queues a text under a revision that is already stored (the start-up check's first snapshot). */
export function queueInitialFileBackup(domain: DataDomain, rev: number, text: string): void {
  if (isNativeHost()) queueEntry(domain, { rev, data: text });
}

/** Sends whatever is pending now. */
export function flushPendingFileBackups(): void {
  if (timer !== null) {
    clearTimeout(timer);
    timer = null;
  }
  const entries = [...pending];
  pending.clear();
  for (const [domain, entry] of entries) send(domain, entry);
}

/** Sends everything pending and resolves when the sends have settled or 1 s has passed; never rejects. */
export async function flushFileBackupsBeforeQuit(): Promise<void> {
  flushPendingFileBackups();
  if (inFlight.size === 0) return;
  let waitTimer: ReturnType<typeof setTimeout> | undefined;
  const waited = new Promise<void>((resolve) => {
    waitTimer = setTimeout(resolve, SNAPSHOT_QUIT_WAIT_MS);
  });
  await Promise.race([Promise.allSettled([...inFlight]), waited]);
  clearTimeout(waitTimer);
}
