// The front end's one way into the native tray store: images stored in one put with a thumbnail
// added after, files of any type uploaded in chunks that resume from the offset the store reports
// and retry what failed for no stated reason, files dropped from other programs stored by the
// native side from the drop, thumbnails the native side makes of stored images, free space, and
// the display address of a stored file.

import { callCommand } from "@/core/host/command";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { TRAY_ASSET_REF_PREFIX } from "./trayAssetRefs";
import { createTrayImageThumbnail } from "./trayImageThumbnail";
import type { TrayAssetMeta, TrayLeafNode } from "./trayTypes";

export { isTrayStoredAssetRef, normalizeTrayAssetMeta } from "./trayAssetRefs";

export const TRAY_UPLOAD_CHUNK_BYTES = 2_097_152;
export const TRAY_UPLOAD_MAX_BYTES = 209_715_200;
const RESYNCS_PER_UPLOAD = 2;
const RETRIES_PER_CHUNK = 2;
const ASSET_ORIGIN = "omasset://localhost";

/** What the store answers for a put or a finished upload. */
export type StoredAssetInfo = { id: string; ext: string; name: string; bytes: number; existed: boolean; hasThumb: boolean };

/** Why the store could not take a file, whether the page uploaded it or the native side stored it
 * from a drop. */
export type TrayStoreReason =
  | "empty"
  | "too-large"
  | "read-failed"
  | "disk-space"
  | "disk-full"
  | "busy"
  | "verify-failed"
  | "write-failed"
  | "unknown";

/** A file the store could not take: the message is the reason, ":" and a short detail. */
export class TrayStoreError extends Error {
  readonly reason: TrayStoreReason;

  constructor(reason: TrayStoreReason, detail: string) {
    super(`${reason}:${detail}`);
    this.name = "TrayStoreError";
    this.reason = reason;
  }
}

/** A file the page holds that could not be uploaded. */
export class TrayUploadError extends TrayStoreError {
  constructor(reason: TrayStoreReason, detail: string) {
    super(reason, detail);
    this.name = "TrayUploadError";
  }
}

/** A failure as one short token: native texts pass unchanged, white space becomes "_", 60 characters. */
export const shortErrorText = (error: unknown): string => errorToken(error);

const WRITE_FAILED_TEXTS = new Set(["no-session", "incomplete", "bad-chunk", "bad-offset"]);
const WRITE_FAILED_PREFIXES = ["write:", "create:", "mkdir:", "sync:", "rename:"];
const SAME_NAMED = new Set<TrayStoreReason>(["too-large", "empty", "disk-space", "disk-full", "busy"]);

/** The upload reason a native error text stands for, or undefined for an unclassified one. */
export function uploadReasonFor(text: string): TrayStoreReason | undefined {
  if (SAME_NAMED.has(text as TrayStoreReason)) return text as TrayStoreReason;
  if (text === "verify" || text.startsWith("verify:")) return "verify-failed";
  if (WRITE_FAILED_TEXTS.has(text) || WRITE_FAILED_PREFIXES.some((prefix) => text.startsWith(prefix))) return "write-failed";
  return undefined;
}

/** The address under which the page loads a stored file. */
export function assetUrl(name: string): string {
  return `${ASSET_ORIGIN}/${name}`;
}

const IMAGE_REF = /^omasset:([0-9a-f]{32})\.(png|jpg|webp|gif|bmp|svg|avif)$/;

/** The address to show an image item with: its thumbnail when asked and stored, else the original. */
export function trayImageSrc(item: Pick<TrayLeafNode, "content" | "asset">, variant: "thumb" | "full" = "full"): string {
  const match = IMAGE_REF.exec(item.content);
  if (!match) return item.content;
  const [, id, ext] = match;
  return assetUrl(variant === "thumb" && item.asset?.thumb === true ? `${id}.thumb.webp` : `${id}.${ext}`);
}

async function bytesOf(blob: Blob, start?: number, end?: number): Promise<Uint8Array> {
  const part = start === undefined ? blob : blob.slice(start, end);
  return new Uint8Array(await part.arrayBuffer());
}

function putThumb(id: string, bytes: Uint8Array): Promise<StoredAssetInfo> {
  return callCommand<StoredAssetInfo>("tray_asset_put", bytes, { headers: { "x-asset-kind": "thumb", "x-asset-id": id } });
}

/** Stores an image in one put, and its thumbnail when the store has none. Throws the put's failure. */
export async function storeTrayImageAsset(
  file: Blob,
  makeThumb: (file: Blob) => Promise<Blob | null> = createTrayImageThumbnail,
): Promise<{ content: string; asset: TrayAssetMeta; existed: boolean }> {
  const mime = (file.type ?? "").toLowerCase();
  const bytes = await bytesOf(file);
  const info = await callCommand<StoredAssetInfo>("tray_asset_put", bytes, {
    headers: { "x-asset-kind": "original", "x-asset-mime": mime },
  });
  let thumb = info.hasThumb;
  if (!thumb) {
    try {
      const blob = await makeThumb(file);
      if (blob) {
        await putThumb(info.id, await bytesOf(blob));
        thumb = true;
      }
    } catch (error) {
      perfLogLine(`tray-asset-thumb-fail id=${info.id} err=${shortErrorText(error)}`);
    }
  }
  return {
    content: `${TRAY_ASSET_REF_PREFIX}${info.id}.${info.ext}`,
    asset: { mime, bytes: bytes.byteLength, thumb },
    existed: info.existed,
  };
}

/** `batchId`: the drop's journal batch, which lists the file when it is new to the store. */
export type UploadOptions = { mime: string; ext: string; onProgress?: (sent: number, size: number) => void; batchId?: string };

const RESYNC = /^offset:(\d+)$/;

async function sendChunks(file: Blob, uploadId: string, onProgress: UploadOptions["onProgress"]): Promise<void> {
  const size = file.size;
  let offset = 0;
  let retries = 0;
  let resyncs = 0;
  while (offset < size) {
    let chunk: Uint8Array;
    try {
      chunk = await bytesOf(file, offset, Math.min(offset + TRAY_UPLOAD_CHUNK_BYTES, size));
    } catch (error) {
      throw new TrayUploadError("read-failed", shortErrorText(error));
    }
    try {
      offset = await callCommand<number>("tray_asset_upload_chunk", chunk, {
        headers: { "x-upload-id": uploadId, "x-offset": String(offset) },
      });
      retries = 0;
      onProgress?.(offset, size);
    } catch (error) {
      const text = shortErrorText(error);
      const resync = RESYNC.exec(text);
      if (resync && resyncs < RESYNCS_PER_UPLOAD) {
        // The store holds a different amount than sent; go on from where it stands.
        resyncs += 1;
        offset = Number(resync[1]);
        continue;
      }
      const reason = uploadReasonFor(text);
      if (reason) throw new TrayUploadError(reason, text);
      if (retries < RETRIES_PER_CHUNK) {
        retries += 1;
        continue;
      }
      throw new TrayUploadError("unknown", text);
    }
  }
}

/** Uploads a file in chunks of 2 MiB; answers what the store holds, or throws TrayUploadError. */
export async function uploadTrayAsset(file: Blob, options: UploadOptions): Promise<StoredAssetInfo> {
  const size = file.size;
  if (size <= 0) throw new TrayUploadError("empty", "size0");
  if (size > TRAY_UPLOAD_MAX_BYTES) throw new TrayUploadError("too-large", String(size));
  let uploadId: string;
  try {
    uploadId = await callCommand<string>("tray_asset_upload_begin", { size, mime: options.mime, ext: options.ext });
  } catch (error) {
    const text = shortErrorText(error);
    throw new TrayUploadError(uploadReasonFor(text) ?? "unknown", text);
  }
  try {
    await sendChunks(file, uploadId, options.onProgress);
    const finish = options.batchId === undefined ? { uploadId } : { uploadId, batchId: options.batchId };
    return await callCommand<StoredAssetInfo>("tray_asset_upload_finish", finish);
  } catch (error) {
    callCommand("tray_asset_upload_abort", { uploadId }).catch(() => undefined);
    if (error instanceof TrayUploadError) throw error;
    const text = shortErrorText(error);
    throw new TrayUploadError(uploadReasonFor(text) ?? "unknown", text);
  }
}

/** Has the native side store a file dropped from another program, read by the drop's `token`, so
 * its bytes never cross into the page; `batchId` lists it in the drop's journal batch when it is new
 * to the store. Throws TrayStoreError with an upload's reasons, or "read-failed" when the dropped
 * file can no longer be read as it was. */
export async function storeDroppedTrayAsset(token: string, options: { mime: string; ext: string; batchId: string }): Promise<StoredAssetInfo> {
  try {
    return await callCommand<StoredAssetInfo>("tray_asset_store_dropped", { token, mime: options.mime, ext: options.ext, batchId: options.batchId });
  } catch (error) {
    const text = shortErrorText(error);
    throw new TrayStoreError(text.startsWith("read-failed") ? "read-failed" : (uploadReasonFor(text) ?? "unknown"), text);
  }
}

/** Has the native side make the thumbnail of the stored image `name` from the stored file, on
 * threads of its own; answers whether the image has one now. Throws the command's failure. */
export async function makeStoredTrayAssetThumb(name: string, mime: string): Promise<boolean> {
  return (await callCommand<boolean>("tray_asset_make_thumb", { name, mime })) === true;
}

/** Stores a thumbnail beside a stored file; false (and a diagnostic line) when that fails. */
export async function putTrayAssetThumb(id: string, blob: Blob): Promise<boolean> {
  try {
    await putThumb(id, await bytesOf(blob));
    return true;
  } catch (error) {
    perfLogLine(`tray-asset-thumb-fail id=${id} err=${shortErrorText(error)}`);
    return false;
  }
}

/** Free bytes in the store's folder, or null when unknown or failed. */
export async function trayAssetFreeSpace(): Promise<number | null> {
  try {
    return await callCommand<number | null>("tray_asset_free_space");
  } catch {
    return null;
  }
}
