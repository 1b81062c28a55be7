// The order and the journal of a batch of dropped files. Files are stored a few at a time in the
// drop's order, and an image's thumbnail is made once its file is stored, beside the next files.
// Each item is made and its journal entry sent in the drop's order once its thumbnail is settled,
// without waiting for the entry before it to be written; items are added in the drop's order, each
// once its own entry is written. A file new to the store is listed in the drop's journal batch as
// it is stored, so one stored ahead of its item is never lost track of. A failed entry stops the
// batch, and the entries written after it are cancelled.

import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine, roundMs } from "@/core/perfLog/perfLogLine";
import { unionDeletedTrayIds } from "@/data/tombstones";
import { isPageLeaving } from "@/core/host/pageLeaving";
import { heldSavesWritten } from "@/data/importSettle";
import { journalBatchBegin, journalBatchEnd, journalCancel, journalEntryAdd } from "./dropJournalClient";
import { trayAssetFreeSpace } from "./trayAssetClient";
import { dropFailureOf, JournalFailure, StoppedByBatch } from "./trayDropFailures";
import { chainToDropGroup, logFailureLine, refreshProgress, uploadProgressOf, type DropGroup } from "./trayDropGroup";
import type { DropJob, TrayAddItem } from "./trayDropInput";
import { fileExtension } from "./trayDropItems";
import { planTrayDropJobs, reasonCountsText } from "./trayDropPlan";
import { storeDropJob, type Stored, type StoreTimings } from "./trayDropStore";
import type { NewTrayItem } from "./trayListActions";
import { newTrayId } from "./trayRecords";
import type { TrayMeta } from "./trayTypes";

/** `leftOut`: files of the drop past the shell's cap, never looked at; the user is told of them. */
export type BatchContext = { trayId: string; trayMeta: TrayMeta; addItem: TrayAddItem; leftOut?: number };

/** Files stored ahead of the item being added: enough to keep the shell's thumbnail threads and
 * the journal busy, few enough that a batch stopped by the journal leaves little stored without an
 * item. */
const STORED_AHEAD = 8;
/** Files being stored at one time: the next starts while one waits on its disk flush. */
const STORES_AT_ONCE = 2;

type Timings = StoreTimings & { thumbWait: number; journal: number; maxFile: number };

/** What the steps of one batch share. Once `stop` holds a reason, no further file is stored and
 * every file not yet added fails as stopped. */
type Batch = { id: string; context: BatchContext; group: DropGroup; timings: Timings; stop: string | null; importing?: boolean };

/** Settles when `promise` does, never rejecting. */
const settled = (promise: Promise<unknown> | undefined): Promise<void> =>
  (promise ?? Promise.resolve()).then(
    () => undefined,
    () => undefined,
  );

const batchIdNow = () => `b${Date.now().toString(36)}${Array.from({ length: 6 }, () => Math.floor(Math.random() * 36).toString(36)).join("")}`;

/** Chains a batch of file jobs to the page's drop group; the group ends with its last batch. */
export function startFileBatch(jobs: readonly DropJob[], context: BatchContext): Promise<void> {
  const leftOut = context.leftOut ?? 0;
  if (jobs.length === 0 && leftOut === 0) return Promise.resolve();
  return chainToDropGroup(leftOut, (group) => runBatch(group, jobs, context));
}

async function runBatch(group: DropGroup, jobs: readonly DropJob[], context: BatchContext): Promise<void> {
  const started = performance.now();
  const batch: Batch = { id: batchIdNow(), context, group, stop: null, timings: { upload: 0, store: 0, thumbWait: 0, thumbGen: 0, journal: 0, maxFile: 0 } };
  const { accepted, excluded } = await acceptJobs(group, jobs);
  if (accepted.length > 0) await beginJournalBatch(batch, accepted.length);
  const written = journalAhead(batch, accepted);
  let added = 0;
  const failed: string[] = [];
  for (const [index, job] of accepted.entries()) {
    const jobStarted = performance.now();
    try {
      await addWhenWritten(batch, written(index));
      added += 1;
    } catch (error) {
      failed.push(recordFailure(batch, job, error));
    }
    batch.timings.maxFile = Math.max(batch.timings.maxFile, performance.now() - jobStarted);
    group.done += 1;
    refreshProgress(group);
  }
  // A page that is going leaves its batch open, with the files it stored ahead: its cut-off stores
  // fail here, and the next page load settles the drop (ends it, removes those files, says so).
  // The batch ends only once the trays holding its files are stored, not held for an import.
  if (accepted.length > 0) await heldSavesWritten();
  if (accepted.length > 0 && !isPageLeaving()) await journalBatchEnd(batch.id);
  const { timings } = batch;
  perfLogLine(
    `tray-drop files=${jobs.length} accepted=${accepted.length} added=${added} excluded=${reasonCountsText(excluded)} failed=${reasonCountsText(failed)}` +
      ` stopped=${batch.stop ?? "-"} ms=${roundMs(performance.now() - started)} upload_ms=${roundMs(timings.upload)} store_ms=${roundMs(timings.store)}` +
      ` thumb_wait_ms=${roundMs(timings.thumbWait)} thumb_gen_ms=${roundMs(timings.thumbGen)} journal_ms=${roundMs(timings.journal)}` +
      ` max_file_ms=${roundMs(timings.maxFile)}`,
  );
}

/** The jobs within the drop's limits and the free space; the others are the group's outcomes. */
async function acceptJobs(group: DropGroup, jobs: readonly DropJob[]): Promise<{ accepted: DropJob[]; excluded: string[] }> {
  const free = await trayAssetFreeSpace();
  const plans = planTrayDropJobs(
    jobs.map((job) => ({ bytes: job.file.size, isDirectory: job.file.isDirectory })),
    free,
  );
  const accepted = jobs.filter((_, index) => plans[index].accepted);
  const excluded: string[] = [];
  plans.forEach((plan, index) => {
    if (plan.accepted) return;
    excluded.push(plan.reason);
    group.outcomes.push({ reason: plan.reason, name: jobs[index].file.name, bytes: jobs[index].file.size });
  });
  group.total += accepted.length;
  refreshProgress(group);
  return { accepted, excluded };
}

/** The journal's refusal of a batch while a backup import changes the data, as a log token. */
const IMPORT_RUNNING = "import_running";

/** Opens the batch in the drop journal; a batch the journal has not opened stores nothing. One
 * refused because an import holds the data (it began after the drop was taken) stops its files as
 * "importing", so the user is told to add them again once the import is done. */
async function beginJournalBatch(batch: Batch, planned: number): Promise<void> {
  const began = performance.now();
  try {
    await journalBatchBegin({ batchId: batch.id, trayId: batch.context.trayId, planned, done: 0, startedAt: Date.now() });
  } catch (error) {
    batch.stop = `journal-begin:${errorToken(error)}`;
    batch.importing = errorToken(error) === IMPORT_RUNNING;
  }
  batch.timings.journal += performance.now() - began;
}

/** The item of the accepted job at an index, settling once its journal entry is written, or
 * rejecting with why its file was not stored or journalled. Asking for one starts the jobs up to
 * STORED_AHEAD past it. */
function journalAhead(batch: Batch, accepted: readonly DropJob[]): (index: number) => Promise<NewTrayItem> {
  const prepared: Promise<Stored>[] = [];
  const journalled: Promise<NewTrayItem>[] = [];
  let sending: Promise<void> = Promise.resolve();
  const start = (job: DropJob) => {
    // A file's store waits for the one STORES_AT_ONCE places before it to be stored.
    const turn = settled(prepared[prepared.length - STORES_AT_ONCE]);
    const stored = Promise.resolve().then(() => {
      if (batch.stop || isPageLeaving()) throw new StoppedByBatch();
      return storeDropJob(job, { batchId: batch.id, turn, timings: batch.timings, uploadProgress: () => uploadProgressOf(batch.group) });
    });
    const sent = sending.then(async () => {
      const ready = await stored;
      const waitBegan = performance.now();
      const hasThumb = await ready.thumb;
      batch.timings.thumbWait += performance.now() - waitBegan;
      if (batch.stop) throw new StoppedByBatch();
      return sendJournalEntry(batch, job, ready, hasThumb);
    });
    // No entry is sent after a store the journal refused: the files after it are stopped.
    sending = sent.then(
      () => undefined,
      (error: unknown) => {
        if (error instanceof JournalFailure || error instanceof StoppedByBatch) throw new StoppedByBatch();
      },
    );
    sending.catch(() => undefined);
    const written = sent.then(async ({ item, write }) => {
      await write;
      return item;
    });
    // Their failures are taken where they are awaited, which may be later than they come.
    stored.catch(() => undefined);
    written.catch(() => undefined);
    prepared.push(stored);
    journalled.push(written);
  };
  return (index) => {
    while (prepared.length < Math.min(index + STORED_AHEAD + 1, accepted.length)) start(accepted[prepared.length]);
    return journalled[index];
  };
}

/** Makes a stored file's item and sends its journal entry; `write` settles when the entry is
 * written, rejecting with a JournalFailure. */
function sendJournalEntry(batch: Batch, job: DropJob, stored: Stored, hasThumb: boolean): { item: NewTrayItem; write: Promise<void> } {
  const { info, sniffed } = stored;
  const isImage = sniffed.kind === "image";
  const now = Date.now();
  const item: NewTrayItem = {
    id: newTrayId(),
    type: isImage ? "image" : "file",
    content: `omasset:${info.id}.${info.ext}`,
    asset: { mime: sniffed.mime, bytes: info.bytes, thumb: isImage && hasThumb },
    fileName: job.file.name,
    timestamp: now,
    createdAt: now,
  };
  if (isImage && job.sourceUrl) item.sourceUrl = job.sourceUrl;

  const journalBegan = performance.now();
  const { trayId, trayMeta } = batch.context;
  const entry = { itemId: item.id, trayId, batchId: batch.id, item, trayMeta, createdAt: now };
  const write = journalEntryAdd(entry, info.name).then(
    () => {
      batch.timings.journal += performance.now() - journalBegan;
    },
    (error: unknown) => {
      batch.timings.journal += performance.now() - journalBegan;
      throw new JournalFailure(error);
    },
  );
  return { item, write };
}

/** Adds an item once its entry is written. After a stop, or to a tray deleted meanwhile, the
 * written entry is cancelled instead. A page that is going does neither: the next page load
 * settles the entry, and an item added or an entry cancelled now could undo what it settled. */
async function addWhenWritten(batch: Batch, written: Promise<NewTrayItem>): Promise<void> {
  // Waited for even after a stop, so an entry written meanwhile is cancelled, never left behind.
  const item = await written;
  if (isPageLeaving()) throw new StoppedByBatch();
  const { trayId, addItem } = batch.context;
  if (batch.stop || unionDeletedTrayIds().has(trayId)) {
    void journalCancel([item.id], []).catch(() => undefined);
    throw batch.stop ? new StoppedByBatch() : new Error("tray-deleted");
  }
  addItem(trayId, item, { skipDedup: true });
  batch.group.added += 1;
}

/** Counts a file that was not added in the group and logs why; a journal failure stops the batch.
 * Answers the reason. */
function recordFailure(batch: Batch, job: DropJob, error: unknown): string {
  const { reason, detail } = batch.importing && error instanceof StoppedByBatch ? ({ reason: "importing", detail: "import-running" } as const) : dropFailureOf(error);
  batch.group.outcomes.push({ reason, name: job.file.name, bytes: job.file.size });
  const ext = fileExtension(job.file.name) || "-";
  logFailureLine(batch.group, `tray-drop-fail reason=${reason} detail=${detail} ext=${ext} bytes=${job.file.size}`);
  if (error instanceof JournalFailure) batch.stop = `journal:${errorToken(error.cause)}`;
  return reason;
}
