// What happens when something from another program is dropped on a tray. Text and links become
// items at once. Files are checked against the drop's limits and stored a few at a time; the
// thumbnails of images are made beside the storing of the next files (by the shell from the stored
// file, when the shell holds the drop). Each item is recorded in the drop journal before it is
// added, in the drop's order; a file new to the store is listed in the drop's batch as it is
// stored, so one stored ahead of its item is never lost track of. Overlapping drops share one
// progress toast and one result toast.
// The web view can deliver one gesture twice: repeats are filtered.

import { isNativeHost } from "@/core/host/isNativeHost";
import {
  clearProgressToast,
  isProgressToastShown,
  showProgressToast,
  showSuccessToast,
  showWarningToast,
  TOAST_PROGRESS_DELAY_MS,
} from "@/core/toasts/toastState";
import type { DropReason, ToastMessage } from "@/core/toasts/types";
import { unionDeletedTrayIds } from "@/data/tombstones";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine, roundMs } from "@/core/perfLog/perfLogLine";
import { droppedFiles } from "@/shell/fileDrop";
import { journalBatchBegin, journalBatchEnd, journalCancel, journalEntryAdd } from "./dropJournalClient";
import { parseExternalDrop } from "@/controls/contentDrop/externalDrop";
import { callCommand } from "@/core/host/command";
import {
  TrayUploadError,
  putTrayAssetThumb,
  shortErrorText,
  TRAY_UPLOAD_MAX_BYTES,
  trayAssetFreeSpace,
  uploadReasonFor,
  uploadTrayAsset,
  type StoredAssetInfo,
} from "./trayAssetClient";
import { dataImageToBlob, imageNameFromAddress } from "./trayDropImage";
import {
  fileExtension,
  firstImageSrc,
  isShortcutFile,
  itemFromPayload,
  linkFileItem,
  linkItemOf,
  linkRuleAddress,
} from "./trayDropItems";
import { dropResultMessage, planTrayDropJobs, reasonCountsText, sniffTrayDropFile, type DropOutcome, type SniffedType } from "./trayDropPlan";
import type { TrayDropReaders } from "./trayDropReaders";
import { createTrayImageThumbnail } from "./trayImageThumbnail";
import type { NewTrayItem } from "./trayListActions";
import { pageSourceUrlFromDropHtml } from "@/controls/contentDrop/externalDrop";
import { newTrayId, newTrayItemEpochMs } from "./trayRecords";
import type { Tray, TrayMeta } from "./trayTypes";

export type TrayAddItem = (trayId: string, item: NewTrayItem, options?: { skipDedup?: boolean }) => void;
export type DropTray = Pick<Tray, "id" | "dateKey" | "caption" | "createdAt">;

export const TRAY_DROP_DUPLICATE_GAP_MS = 150;
const FAILURE_LINES_PER_GROUP = 10;
const SIGNATURE_TEXT_MAX = 200;

/** A file of the drop, read only when it is stored. A file dropped from another program also has
 * its token, by which the shell stores it without its bytes crossing into the page, and a reader
 * of a piece of it (for its type and an image's header). */
type DropFile = {
  name: string;
  size: number;
  type: string;
  lastModified: number;
  isDirectory: boolean;
  read: () => Promise<Blob>;
  token?: string;
  readBytes?: (offset: number, length: number) => Promise<Uint8Array<ArrayBuffer>>;
};
type Job = { file: DropFile; sourceUrl?: string };

// ---- Page state --------------------------------------------------------------------------------

const handledEvents = new WeakSet<Event>();
let lastDrop: { signature: string; at: number } | null = null;

type DropGroup = {
  total: number;
  done: number;
  added: number;
  outcomes: DropOutcome[];
  leftOut: number;
  timer: ReturnType<typeof setTimeout>;
  progressShown: boolean;
  percent: number | null;
  chain: Promise<void>;
  batches: number;
  failureLines: number;
};
let group: DropGroup | null = null;

// ---- Files of a drop ---------------------------------------------------------------------------

function browserFiles(dt: DataTransfer): DropFile[] {
  const files = Array.from(dt.files ?? []);
  const items = Array.from(dt.items ?? []).filter((item) => item.kind === "file");
  return files.map((file, index) => {
    let isDirectory = false;
    try {
      isDirectory = items[index]?.webkitGetAsEntry?.()?.isDirectory === true;
    } catch {
      isDirectory = false;
    }
    return { name: file.name, size: file.size, type: file.type, lastModified: file.lastModified, isDirectory, read: async () => file };
  });
}

/** The files of the drop, and how many more the shell left out past its cap. */
async function dropFilesOf(event: DragEvent, dt: DataTransfer): Promise<{ files: DropFile[]; leftOut: number }> {
  const fromBrowser = browserFiles(dt);
  if (!isNativeHost() || fromBrowser.length > 0) return { files: fromBrowser, leftOut: 0 };
  // This platform's drop event carries no files: the shell describes them by token.
  const entries = await droppedFiles(event);
  const leftOut = Math.max(0, Math.floor(Number(entries.leftOut) || 0));
  const files = entries.map((entry) => ({
    name: entry.name,
    size: entry.size,
    type: entry.type,
    lastModified: entry.lastModified,
    isDirectory: entry.isDirectory,
    read: () => entry.getFile(),
    token: entry.token,
    readBytes: entry.readBytes,
  }));
  return { files, leftOut };
}

function readData(dt: DataTransfer, type: string): string {
  try {
    return dt.getData(type) ?? "";
  } catch {
    return "";
  }
}

// ---- Duplicate filter --------------------------------------------------------------------------

function dropSignature(trayId: string, text: string, html: string, files: readonly DropFile[]): string {
  const head = `${text}|${html.length}`.slice(0, SIGNATURE_TEXT_MAX);
  return [trayId, head, ...files.map((file) => `${file.name}|${file.size}|${file.lastModified}`)].join("\u0000");
}

/** False when the drop repeats the last one within the gap. */
function passesRepeatFilter(signature: string, at: number): boolean {
  if (lastDrop && lastDrop.signature === signature) {
    const gap = at - lastDrop.at;
    if (gap >= 0 && gap < TRAY_DROP_DUPLICATE_GAP_MS) {
      perfLogLine(`tray-drop-dup same_event=0 gap_ms=${roundMs(gap)}`);
      return false;
    }
    perfLogLine(`tray-drop-repeat gap_ms=${roundMs(gap)}`);
  }
  lastDrop = { signature, at };
  return true;
}

// ---- Entry point -------------------------------------------------------------------------------

/** Takes a drop from another program onto `tray`; the work after the first checks runs on. */
export function ingestTrayExternalDrop(event: DragEvent, tray: DropTray, addItem: TrayAddItem, readers: TrayDropReaders): void {
  const dt = event.dataTransfer;
  if (!dt) return;
  if (handledEvents.has(event)) {
    perfLogLine("tray-drop-dup same_event=1");
    return;
  }
  handledEvents.add(event);
  // The transfer's data is readable only while the event is dispatched.
  const html = readData(dt, "text/html");
  const payload = parseExternalDrop(dt);
  const filesPromise = dropFilesOf(event, dt);
  void (async () => {
    const { files, leftOut } = await filesPromise;
    if (!passesRepeatFilter(dropSignature(tray.id, payload?.text ?? "", html, files), event.timeStamp)) return;
    const imageSource =
      linkRuleAddress(firstImageSrc(html)) ?? linkRuleAddress(payload?.sourceUrl) ?? pageSourceUrlFromDropHtml(html) ?? undefined;
    const textItem = payload ? itemFromPayload(payload) : null;
    if (!isNativeHost()) {
      await browserFallback({ files, html, textItem, imageSource, tray, addItem, readers });
      return;
    }
    const context: BatchContext = { trayId: tray.id, trayMeta: trayMetaOf(tray), addItem, leftOut };
    if (files.length === 0) {
      if (textItem) return addItem(tray.id, textItem);
      const src = (firstImageSrc(html) ?? "").trim();
      if (!src) return;
      // Only image bytes the drop itself carries are stored; the page never loads from other sites.
      const blob = dataImageToBlob(src);
      if (blob) {
        const name = imageNameFromAddress(src);
        startFileBatch([{ file: blobDropFile(blob, name) }], context);
      } else addItem(tray.id, linkItemOf(src));
      return;
    }
    if (files.length === 1) {
      const [file] = files;
      if (isShortcutFile(file)) return addItem(tray.id, await linkFileItem(await file.read(), file.name, readers.fileToText));
      const isImage = file.type.toLowerCase().startsWith("image/");
      if (!isImage && !file.isDirectory && textItem?.type === "link") return addItem(tray.id, textItem);
      startFileBatch([{ file, sourceUrl: isImage ? imageSource : undefined }], context);
      return;
    }
    const jobs: Job[] = [];
    for (const file of files) {
      if (isShortcutFile(file)) addItem(tray.id, await linkFileItem(await file.read(), file.name, readers.fileToText));
      else jobs.push({ file });
    }
    startFileBatch(jobs, context);
  })().catch((error: unknown) => perfLogLine(`tray-drop-error err=${errorToken(error)}`));
}

function trayMetaOf(tray: DropTray): TrayMeta {
  const meta: TrayMeta = { dateKey: tray.dateKey, createdAt: tray.createdAt };
  if (tray.caption) meta.caption = tray.caption;
  return meta;
}

function blobDropFile(blob: Blob, name: string): DropFile {
  return { name, size: blob.size, type: blob.type, lastModified: Date.now(), isDirectory: false, read: async () => blob };
}

// ---- Browser fallback (outside the program) ----------------------------------------------------

async function browserFallback(args: {
  files: DropFile[];
  html: string;
  textItem: NewTrayItem | null;
  imageSource: string | undefined;
  tray: DropTray;
  addItem: TrayAddItem;
  readers: TrayDropReaders;
}): Promise<void> {
  const { files, html, textItem, imageSource, tray, addItem, readers } = args;
  const link = textItem?.type === "link" ? textItem : null;
  const dataUrlOf = async (file: DropFile) => {
    try {
      return await readers.fileToDataUrl(await file.read());
    } catch {
      return "";
    }
  };
  const base = () => ({ id: newTrayId(), ...newTrayItemEpochMs() });
  if (files.length > 0) {
    const [file] = files;
    if (isShortcutFile(file)) return addItem(tray.id, await linkFileItem(await file.read(), file.name, readers.fileToText));
    const content = await dataUrlOf(file);
    if (!content) {
      if (link) addItem(tray.id, link);
      return;
    }
    if (file.type.toLowerCase().startsWith("image/")) {
      const item: NewTrayItem = { ...base(), type: "image", content, fileName: file.name };
      if (imageSource) item.sourceUrl = imageSource;
      return addItem(tray.id, item);
    }
    return addItem(tray.id, link ?? { ...base(), type: "file", content, fileName: file.name });
  }
  if (textItem) return addItem(tray.id, textItem);
  const src = firstImageSrc(html);
  if (!src) return;
  const content = readers.urlToDataUrl ? await readers.urlToDataUrl(src) : null;
  addItem(tray.id, content ? { ...base(), type: "image", content, sourceUrl: src } : linkItemOf(src));
}

// ---- Drop groups and batches -------------------------------------------------------------------

/** `leftOut`: files of the drop past the shell's cap, never looked at; the user is told of them. */
type BatchContext = { trayId: string; trayMeta: TrayMeta; addItem: TrayAddItem; leftOut?: number };

function progressMessage(current: DropGroup): ToastMessage {
  return current.total === 1
    ? { key: "dropProgressSingle", percent: current.percent }
    : { key: "dropProgressCount", done: current.done, total: current.total };
}

function refreshProgress(current: DropGroup): void {
  if (current.progressShown) showProgressToast(progressMessage(current));
}

function currentGroup(): DropGroup {
  if (group) return group;
  const created: DropGroup = {
    total: 0,
    done: 0,
    added: 0,
    outcomes: [],
    leftOut: 0,
    progressShown: false,
    percent: null,
    chain: Promise.resolve(),
    batches: 0,
    failureLines: 0,
    timer: setTimeout(() => {
      if (group !== created) return;
      created.progressShown = true;
      showProgressToast(progressMessage(created));
    }, TOAST_PROGRESS_DELAY_MS),
  };
  group = created;
  return created;
}

function endGroup(ended: DropGroup): void {
  clearTimeout(ended.timer);
  if (group === ended) group = null;
  if (ended.outcomes.length > 0 || ended.leftOut > 0) {
    clearProgressToast();
    showWarningToast(dropResultMessage(ended.added, ended.outcomes, ended.leftOut));
  } else if (ended.progressShown || isProgressToastShown()) {
    showSuccessToast(ended.total === 1 ? { key: "dropSuccessSingle" } : { key: "dropSuccessCount", count: ended.added });
  }
}

/** Chains a batch of file jobs to the page's drop group; the group ends with its last batch. */
export function startFileBatch(jobs: readonly Job[], context: BatchContext): Promise<void> {
  const leftOut = context.leftOut ?? 0;
  if (jobs.length === 0 && leftOut === 0) return Promise.resolve();
  const joined = currentGroup();
  if (leftOut > 0) {
    joined.leftOut += leftOut;
    perfLogLine(`tray-drop-left-out files=${leftOut}`);
  }
  joined.batches += 1;
  const number = joined.batches;
  joined.chain = joined.chain
    .then(() => runBatch(joined, jobs, context))
    .catch((error: unknown) => perfLogLine(`tray-drop-error err=${errorToken(error)}`))
    .then(() => {
      if (joined.batches === number) endGroup(joined);
    });
  return joined.chain;
}

class JournalFailure extends Error {
  constructor(readonly cause: unknown) {
    super(errorToken(cause));
    this.name = "JournalFailure";
  }
}

/** A store the journal refused to list in the batch fails as the journal, which stops the batch. */
function storeFailure(error: unknown): unknown {
  const text = error instanceof TrayUploadError ? error.message.replace(/^unknown:/, "") : shortErrorText(error);
  return text.startsWith("journal:") ? new JournalFailure(text.slice("journal:".length)) : error;
}

/** Files stored ahead of the item being added: enough to keep the shell's thumbnail threads and
 * the journal busy, few enough that a batch stopped by the journal leaves little stored without an
 * item. */
const STORED_AHEAD = 8;
/** Files being stored at one time: the next starts while one waits on its disk flush. */
const STORES_AT_ONCE = 2;

/** Settles when `promise` does, never rejecting. */
const settled = (promise: Promise<unknown> | undefined): Promise<void> =>
  (promise ?? Promise.resolve()).then(
    () => undefined,
    () => undefined,
  );

const batchIdNow = () => `b${Date.now().toString(36)}${Array.from({ length: 6 }, () => Math.floor(Math.random() * 36).toString(36)).join("")}`;

type Timings = { upload: number; thumbWait: number; thumbGen: number; journal: number; maxFile: number };

function failureOf(error: unknown): { reason: DropReason; detail: string } {
  if (error instanceof TrayUploadError) {
    const reason: DropReason =
      error.reason === "too-large"
        ? "tooLarge"
        : error.reason === "empty" || error.reason === "read-failed"
          ? "unreadable"
          : error.reason === "disk-space" || error.reason === "disk-full"
            ? "disk"
            : "failed";
    return { reason, detail: error.reason };
  }
  if (error instanceof JournalFailure) return { reason: "failed", detail: "journal" };
  return { reason: "failed", detail: errorToken(error) };
}

async function runBatch(current: DropGroup, jobs: readonly Job[], context: BatchContext): Promise<void> {
  const started = performance.now();
  const batchId = batchIdNow();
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
    current.outcomes.push({ reason: plan.reason, name: jobs[index].file.name, bytes: jobs[index].file.size });
  });
  current.total += accepted.length;
  refreshProgress(current);

  let stop: string | null = null;
  const timings: Timings = { upload: 0, thumbWait: 0, thumbGen: 0, journal: 0, maxFile: 0 };
  if (accepted.length > 0) {
    const began = performance.now();
    try {
      await journalBatchBegin({ batchId, trayId: context.trayId, planned: accepted.length, done: 0, startedAt: Date.now() });
    } catch (error) {
      stop = `journal-begin:${errorToken(error)}`;
    }
    timings.journal += performance.now() - began;
  }
  let added = 0;
  const failed: string[] = [];
  // Files are stored a few at a time in the drop's order, and an image's thumbnail is made once
  // its file is stored, beside the next files. Each item is made and its journal entry sent in the
  // drop's order once its thumbnail is settled, without waiting for the entry before it to be
  // written; items are added in the drop's order, each once its own entry is written.
  const stopped = () => Object.assign(new Error("stopped"), { stopped: true });
  const prepared: Promise<Stored>[] = [];
  const journalled: Promise<NewTrayItem>[] = [];
  let sending: Promise<void> = Promise.resolve();
  const prepareUpTo = (last: number) => {
    while (prepared.length < Math.min(last + 1, accepted.length)) {
      const job = accepted[prepared.length];
      // A file's store waits for the one STORES_AT_ONCE places before it to be stored.
      const turn = settled(prepared[prepared.length - STORES_AT_ONCE]);
      const stored = Promise.resolve().then(() => {
        if (stop) throw stopped();
        return prepareJob(current, job, batchId, turn, timings);
      });
      const sent = sending.then(async () => {
        const ready = await stored;
        const waitBegan = performance.now();
        const hasThumb = await ready.thumb;
        timings.thumbWait += performance.now() - waitBegan;
        if (stop) throw stopped();
        return sendJournalEntry(job, ready, hasThumb, batchId, context, timings);
      });
      // No entry is sent after a store the journal refused: the files after it are stopped.
      sending = sent.then(
        () => undefined,
        (error: unknown) => {
          if (error instanceof JournalFailure || (error as { stopped?: boolean }).stopped) throw stopped();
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
    }
  };
  for (const [index, job] of accepted.entries()) {
    const ext = fileExtension(job.file.name);
    const jobStarted = performance.now();
    prepareUpTo(index + STORED_AHEAD);
    try {
      // Waited for even after a stop, so an entry written meanwhile is cancelled, never left behind.
      const item = await journalled[index];
      if (stop || unionDeletedTrayIds().has(context.trayId)) {
        void journalCancel([item.id], []).catch(() => undefined);
        throw stop ? stopped() : new Error("tray-deleted");
      }
      context.addItem(context.trayId, item, { skipDedup: true });
      added += 1;
      current.added += 1;
    } catch (error) {
      const { reason, detail } = (error as { stopped?: boolean }).stopped ? { reason: "failed" as const, detail: "stopped" } : failureOf(error);
      failed.push(reason);
      current.outcomes.push({ reason, name: job.file.name, bytes: job.file.size });
      if (current.failureLines < FAILURE_LINES_PER_GROUP) {
        current.failureLines += 1;
        perfLogLine(`tray-drop-fail reason=${reason} detail=${detail} ext=${ext || "-"} bytes=${job.file.size}`);
      }
      if (error instanceof JournalFailure) stop = `journal:${errorToken(error.cause)}`;
    }
    timings.maxFile = Math.max(timings.maxFile, performance.now() - jobStarted);
    current.done += 1;
    refreshProgress(current);
  }
  if (accepted.length > 0) await journalBatchEnd(batchId);
  perfLogLine(
    `tray-drop files=${jobs.length} accepted=${accepted.length} added=${added} excluded=${reasonCountsText(excluded)} failed=${reasonCountsText(failed)}` +
      ` stopped=${stop ?? "-"} ms=${roundMs(performance.now() - started)} upload_ms=${roundMs(timings.upload)}` +
      ` thumb_wait_ms=${roundMs(timings.thumbWait)} thumb_gen_ms=${roundMs(timings.thumbGen)} journal_ms=${roundMs(timings.journal)}` +
      ` max_file_ms=${roundMs(timings.maxFile)}`,
  );
}

/** A stored file, and whether its original has a thumbnail once that is settled (never rejects). */
type Stored = { info: StoredAssetInfo; sniffed: SniffedType; thumb: Promise<boolean> };

/** Stores the thumbnail the page made beside a file's upload, unless the store already had one. */
async function attachThumbnail(info: StoredAssetInfo, thumbnail: Promise<Blob | null> | null): Promise<boolean> {
  if (info.hasThumb || !thumbnail) return info.hasThumb;
  const made = await thumbnail;
  return made ? putTrayAssetThumb(info.id, made) : false;
}

/** The shell makes the thumbnail of a stored image from the stored file, on threads of its own. */
async function makeThumbnailInShell(info: StoredAssetInfo, mime: string, timings: Timings): Promise<boolean> {
  const began = performance.now();
  try {
    return (await callCommand<boolean>("tray_asset_make_thumb", { name: info.name, mime })) === true;
  } catch (error) {
    perfLogLine(`tray-drop-thumb-fail err=${errorToken(error)}`);
    return false;
  } finally {
    timings.thumbGen += performance.now() - began;
  }
}

const SNIFF_BYTES = 1024;

/** Stores a file the shell holds by token: the shell reads and stores it and makes an image's
 * thumbnail from the stored file, while the page reads only its first bytes for its type. */
async function storeFromShell(
  job: Job,
  token: string,
  readBytes: NonNullable<DropFile["readBytes"]>,
  batchId: string,
  turn: Promise<void>,
  timings: Timings,
): Promise<Stored> {
  let head: Uint8Array<ArrayBuffer>;
  try {
    head = await readBytes(0, SNIFF_BYTES);
  } catch (error) {
    throw new TrayUploadError("read-failed", errorToken(error));
  }
  const sniffed = await sniffTrayDropFile(new Blob([head], { type: job.file.type }), job.file.name);
  const isImage = sniffed.kind === "image";
  if (job.file.size <= 0) throw new TrayUploadError("empty", "size0");
  if (job.file.size > TRAY_UPLOAD_MAX_BYTES) throw new TrayUploadError("too-large", String(job.file.size));

  await turn;
  const storeBegan = performance.now();
  let info: StoredAssetInfo;
  try {
    info = await callCommand<StoredAssetInfo>("tray_asset_store_dropped", { token, mime: isImage ? sniffed.mime : "", ext: sniffed.ext, batchId });
  } catch (error) {
    const failure = storeFailure(error);
    if (failure instanceof JournalFailure) throw failure;
    const text = shortErrorText(error);
    throw new TrayUploadError(text.startsWith("read-failed") ? "read-failed" : (uploadReasonFor(text) ?? "unknown"), text);
  } finally {
    timings.upload += performance.now() - storeBegan;
  }
  const thumb = info.hasThumb || !isImage ? Promise.resolve(info.hasThumb) : makeThumbnailInShell(info, sniffed.mime, timings);
  return { info, sniffed, thumb };
}

/** Stores a file the page holds: read whole, typed, thumbnailed beside its upload. */
async function storeFromPage(current: DropGroup, job: Job, batchId: string, turn: Promise<void>, timings: Timings): Promise<Stored> {
  await turn;
  let file: Blob;
  try {
    file = await job.file.read();
  } catch (error) {
    throw new TrayUploadError("read-failed", errorToken(error));
  }
  const sniffed = await sniffTrayDropFile(file, job.file.name);
  const isImage = sniffed.kind === "image";
  if (isImage && (file.type ?? "").toLowerCase() !== sniffed.mime) file = file.slice(0, file.size, sniffed.mime);

  let thumbnail: Promise<Blob | null> | null = null;
  if (isImage) {
    const began = performance.now();
    thumbnail = createTrayImageThumbnail(file)
      .catch(() => null)
      .finally(() => {
        timings.thumbGen += performance.now() - began;
      });
  }
  const uploadBegan = performance.now();
  const onProgress =
    current.total === 1
      ? (sent: number, size: number) => {
          current.percent = Math.min(99, Math.floor((sent / size) * 100));
          refreshProgress(current);
        }
      : undefined;
  let info: StoredAssetInfo;
  try {
    info = await uploadTrayAsset(file, { mime: isImage ? sniffed.mime : "", ext: sniffed.ext, onProgress, batchId });
  } catch (error) {
    throw storeFailure(error);
  } finally {
    timings.upload += performance.now() - uploadBegan;
  }

  return { info, sniffed, thumb: attachThumbnail(info, thumbnail).catch(() => false) };
}

/** Stores a job's file once `turn` has come (a file the shell holds is typed before that). */
function prepareJob(current: DropGroup, job: Job, batchId: string, turn: Promise<void>, timings: Timings): Promise<Stored> {
  const { token, readBytes } = job.file;
  return token && readBytes
    ? storeFromShell(job, token, readBytes, batchId, turn, timings)
    : storeFromPage(current, job, batchId, turn, timings);
}

/** Makes a stored file's item and sends its journal entry; `write` settles when the entry is
 * written, rejecting with a JournalFailure. */
function sendJournalEntry(
  job: Job,
  stored: Stored,
  hasThumb: boolean,
  batchId: string,
  context: BatchContext,
  timings: Timings,
): { item: NewTrayItem; write: Promise<void> } {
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
  const entry = { itemId: item.id, trayId: context.trayId, batchId, item, trayMeta: context.trayMeta, createdAt: now };
  const write = journalEntryAdd(entry, info.name).then(
    () => {
      timings.journal += performance.now() - journalBegan;
    },
    (error: unknown) => {
      timings.journal += performance.now() - journalBegan;
      throw new JournalFailure(error);
    },
  );
  return { item, write };
}
