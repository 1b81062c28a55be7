// Storing one file of a drop, in one of two ways. A file the shell holds by the drop's token is
// stored by the native side from the drop, which also makes an image's thumbnail from the stored
// file; the page reads only the file's first bytes, for its type. A file the page holds itself
// (image bytes the drop carried) is uploaded, its thumbnail made in the page beside the upload.

import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import {
  makeStoredTrayAssetThumb,
  putTrayAssetThumb,
  storeDroppedTrayAsset,
  TRAY_UPLOAD_MAX_BYTES,
  TrayStoreError,
  TrayUploadError,
  uploadTrayAsset,
  type StoredAssetInfo,
} from "./trayAssetClient";
import { storeFailure } from "./trayDropFailures";
import type { DropFile, DropJob } from "./trayDropInput";
import { sniffTrayDropFile, type SniffedType } from "./trayDropPlan";
import { createTrayImageThumbnail } from "./trayImageThumbnail";

const SNIFF_BYTES = 1024;

/** Milliseconds a batch spent storing: uploads of the page's files, the native side's stores of
 * dropped files, and the making of thumbnails. */
export type StoreTimings = { upload: number; store: number; thumbGen: number };

/** A stored file, and whether its original has a thumbnail once that is settled (never rejects). */
export type Stored = { info: StoredAssetInfo; sniffed: SniffedType; thumb: Promise<boolean> };

export type StoreTurn = {
  batchId: string;
  /** Settles when the file may be stored (a file the shell holds is typed before that). */
  turn: Promise<void>;
  timings: StoreTimings;
  /** The upload's progress report, asked for as the upload starts. */
  uploadProgress: () => ((sent: number, size: number) => void) | undefined;
};

/** Stores a job's file once its turn has come. */
export function storeDropJob(job: DropJob, turn: StoreTurn): Promise<Stored> {
  const { token, readBytes } = job.file;
  return token && readBytes ? storeFromShell(job, token, readBytes, turn) : storeFromPage(job, turn);
}

/** The shell makes the thumbnail of a stored image from the stored file, on threads of its own. */
async function makeThumbnailInShell(info: StoredAssetInfo, mime: string, timings: StoreTimings): Promise<boolean> {
  const began = performance.now();
  try {
    return await makeStoredTrayAssetThumb(info.name, mime);
  } catch (error) {
    perfLogLine(`tray-drop-thumb-fail err=${errorToken(error)}`);
    return false;
  } finally {
    timings.thumbGen += performance.now() - began;
  }
}

async function storeFromShell(
  job: DropJob,
  token: string,
  readBytes: NonNullable<DropFile["readBytes"]>,
  { batchId, turn, timings }: StoreTurn,
): Promise<Stored> {
  let head: Uint8Array<ArrayBuffer>;
  try {
    head = await readBytes(0, SNIFF_BYTES);
  } catch (error) {
    throw new TrayStoreError("read-failed", errorToken(error));
  }
  const sniffed = await sniffTrayDropFile(new Blob([head], { type: job.file.type }), job.file.name);
  const isImage = sniffed.kind === "image";
  if (job.file.size <= 0) throw new TrayStoreError("empty", "size0");
  if (job.file.size > TRAY_UPLOAD_MAX_BYTES) throw new TrayStoreError("too-large", String(job.file.size));

  await turn;
  const began = performance.now();
  let info: StoredAssetInfo;
  try {
    info = await storeDroppedTrayAsset(token, { mime: isImage ? sniffed.mime : "", ext: sniffed.ext, batchId });
  } catch (error) {
    throw storeFailure(error);
  } finally {
    timings.store += performance.now() - began;
  }
  const thumb = info.hasThumb || !isImage ? Promise.resolve(info.hasThumb) : makeThumbnailInShell(info, sniffed.mime, timings);
  return { info, sniffed, thumb };
}

/** Stores the thumbnail the page made beside a file's upload, unless the store already had one. */
async function attachThumbnail(info: StoredAssetInfo, thumbnail: Promise<Blob | null> | null): Promise<boolean> {
  if (info.hasThumb || !thumbnail) return info.hasThumb;
  const made = await thumbnail;
  return made ? putTrayAssetThumb(info.id, made) : false;
}

async function storeFromPage(job: DropJob, { batchId, turn, timings, uploadProgress }: StoreTurn): Promise<Stored> {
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
  const began = performance.now();
  let info: StoredAssetInfo;
  try {
    info = await uploadTrayAsset(file, { mime: isImage ? sniffed.mime : "", ext: sniffed.ext, onProgress: uploadProgress(), batchId });
  } catch (error) {
    throw storeFailure(error);
  } finally {
    timings.upload += performance.now() - began;
  }
  return { info, sniffed, thumb: attachThumbnail(info, thumbnail).catch(() => false) };
}
