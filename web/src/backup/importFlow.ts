// An import picked in the board window. A ZIP archive is streamed to a native import job, which
// checks it and stages the stored files that differ from the local ones; the page then checks the
// payload entry itself and decides thumbnail by thumbnail what to keep, take, regenerate or switch
// off. A plain .json backup is read directly. Nothing on the device changes until the user confirms
// (commitPreparedImport, then the restore); a prepared import that is not confirmed is released.

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import type { Dictionary } from "@/core/i18n/locales";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { TRAY_UPLOAD_CHUNK_BYTES } from "@/trays/trayAssetClient";
import { createTrayImageThumbnail } from "@/trays/trayImageThumbnail";
import { eachRawTrayLeaf } from "@/trays/rawTrayLeaves";
import { collectBackupAssets, storedFileOf, wantsThumb } from "./backupAssets";
import { parseBackupFile, type BackupCounts, type BackupPayload } from "./backupPayload";
import { gigabytesText } from "./exportFlow";

/** The largest payload an export writes; a larger document is no backup of this program. */
export const BACKUP_PAYLOAD_MAX_BYTES = 67_108_864;
/** The largest archive the native reader takes. */
export const BACKUP_ARCHIVE_MAX_BYTES = 4_294_967_294;
const ERROR_TOKEN_CHARS = 80;
const ASSET_ID_CHARS = 32;

export type PreparedImport =
  | {
      kind: "json";
      data: BackupPayload;
      counts: BackupCounts;
      /** Referenced stored files not on this device; null when that could not be checked. */
      missing: number | null;
    }
  | { kind: "zip"; job: string; data: BackupPayload; counts: BackupCounts; thumbIds: string[] };

export type ImportError = "parse" | "empty" | "invalid" | "newer" | "disk-space" | "prepare" | "cancelled";

export type ImportFailure = { error: ImportError; needBytes?: number };

export type PrepareResult = { ok: true; prepared: PreparedImport } | ({ ok: false } & ImportFailure);

export type PrepareOptions = { onProgress: (fraction: number) => void; isCancelled: () => boolean };

type EntrySpan = { offset: number; bytes: number; sha256: string };

type ImportAssetCheck = { name: string; offset: number; bytes: number; local: string };

type ImportThumbCheck = { id: string; local: string; zip: EntrySpan | null; zipStaged: boolean };

type ImportCheck = {
  data: EntrySpan;
  assets: ImportAssetCheck[];
  thumbs: ImportThumbCheck[];
};

const IMAGE_TYPES = new Map([
  ["png", "image/png"],
  ["jpg", "image/jpeg"],
  ["webp", "image/webp"],
  ["gif", "image/gif"],
  ["bmp", "image/bmp"],
  ["svg", "image/svg+xml"],
  ["avif", "image/avif"],
]);

const ZIP_SIGNATURE = [0x50, 0x4b, 0x03, 0x04];

const token = (error: unknown): string => errorToken(error, ERROR_TOKEN_CHARS);

/** The import error a native refusal stands for. */
export function mapImportError(text: string): ImportFailure {
  if (text === "newer-version") return { error: "newer" };
  const space = /^disk-space:(\d+)$/.exec(text);
  if (space) return { error: "disk-space", needBytes: Number(space[1]) };
  if (text === "disk-full") return { error: "disk-space", needBytes: 0 };
  if (text.startsWith("invalid:") || text.startsWith("limit:")) return { error: "invalid" };
  return { error: "prepare" };
}

const errorText = (error: unknown): string =>
  typeof error === "string" ? error : error instanceof Error ? error.message : String(error);

const fail = (failure: ImportFailure): PrepareResult => ({ ok: false, ...failure });

async function readSlice(file: Blob, offset: number, bytes: number): Promise<Uint8Array<ArrayBuffer>> {
  return new Uint8Array(await file.slice(offset, offset + bytes).arrayBuffer());
}

/** True when the browser decodes the image to a picture with a size. */
export async function decodesAsImage(image: Blob): Promise<boolean> {
  if (typeof createImageBitmap !== "function") return false;
  try {
    const bitmap = await createImageBitmap(image);
    const ok = bitmap.width > 0 && bitmap.height > 0;
    bitmap.close();
    return ok;
  } catch {
    return false;
  }
}

async function sha256Hex(bytes: Uint8Array<ArrayBuffer>): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** Reads a picked file and checks it, up to the point where the user is asked to confirm. */
export async function prepareBackupImport(file: File, options: PrepareOptions): Promise<PrepareResult> {
  let head: Uint8Array;
  try {
    head = await readSlice(file, 0, ZIP_SIGNATURE.length);
  } catch {
    return fail({ error: "parse" });
  }
  const isZip = head.length === ZIP_SIGNATURE.length && ZIP_SIGNATURE.every((byte, index) => head[index] === byte);
  if (!isZip) return prepareJsonImport(file);
  if (!isNativeHost() || file.size > BACKUP_ARCHIVE_MAX_BYTES) return fail({ error: "invalid" });
  return prepareZipImport(file, options);
}

async function prepareJsonImport(file: File): Promise<PrepareResult> {
  // Read only what an export could have written: the whole text is held at once.
  if (file.size > BACKUP_PAYLOAD_MAX_BYTES) {
    perfLogLine(`backup-import-json-too-large bytes=${file.size}`);
    return fail({ error: "invalid" });
  }
  let text: string;
  try {
    text = await file.text();
  } catch {
    return fail({ error: "parse" });
  }
  const parsed = parseBackupFile(text);
  if (!parsed.ok) return fail({ error: parsed.error });
  const names = collectBackupAssets(parsed.data.trays ?? []).map((asset) => asset.name);
  let missing: number | null = 0;
  if (names.length > 0 && isNativeHost()) {
    try {
      missing = (await callCommand<string[]>("backup_missing_assets", { names })).length;
    } catch (error) {
      perfLogLine(`backup-import-json-missing-check-fail err=${token(error)}`);
      missing = null;
    }
  }
  perfLogLine(`backup-import-json refs=${names.length} missing=${missing ?? "unknown"}`);
  return { ok: true, prepared: { kind: "json", data: parsed.data, counts: parsed.counts, missing } };
}

async function prepareZipImport(file: File, { onProgress, isCancelled }: PrepareOptions): Promise<PrepareResult> {
  let job: string;
  try {
    job = await callCommand<string>("backup_import_begin", { total: file.size });
  } catch (error) {
    return fail(mapImportError(errorText(error)));
  }
  const failed = async (failure: ImportFailure): Promise<PrepareResult> => {
    await callCommand("backup_import_cancel", { job }).catch(() => undefined);
    return fail(failure);
  };

  let check: ImportCheck;
  try {
    let offset = 0;
    while (offset < file.size) {
      if (isCancelled()) return failed({ error: "cancelled" });
      let chunk: Uint8Array;
      try {
        chunk = await readSlice(file, offset, Math.min(TRAY_UPLOAD_CHUNK_BYTES, file.size - offset));
      } catch {
        return failed({ error: "parse" });
      }
      const next = await callCommand<number>("backup_import_chunk", chunk, { headers: { "x-job": job, "x-offset": offset } });
      // The job answers where the next chunk starts: anything but a step forward within the file
      // would send the same bytes again for ever, or skip some.
      if (typeof next !== "number" || next !== offset + chunk.byteLength) {
        perfLogLine(`backup-import-chunk-offset-bad sent=${offset} answered=${String(next).slice(0, 24)}`);
        return failed({ error: "prepare" });
      }
      offset = next;
      onProgress((0.9 * offset) / file.size);
    }
    check = await callCommand<ImportCheck>("backup_import_finish", { job });
  } catch (error) {
    return failed(mapImportError(errorText(error)));
  }

  const payload = await readArchivePayload(file, check.data);
  if (!payload.ok) return failed({ error: payload.error });
  const { data, counts } = payload;

  const refs = collectBackupAssets(data.trays ?? []);
  const checked = new Set(check.assets.map((asset) => asset.name));
  if (checked.size !== check.assets.length || refs.length !== checked.size || !refs.every((ref) => checked.has(ref.name))) {
    return failed({ error: "invalid" });
  }

  const thumbs = await settleThumbnails(file, job, check, refs, { onProgress, isCancelled });
  if (thumbs === "cancelled") return failed({ error: "cancelled" });
  return { ok: true, prepared: { kind: "zip", job, data: switchThumbsOff(data, thumbs.offIds), counts, thumbIds: thumbs.thumbIds } };
}

type PayloadRead = { ok: true; data: BackupPayload; counts: BackupCounts } | { ok: false; error: "invalid" | "empty" };

/** The payload entry, read from the picked file by the offset the native check found. */
async function readArchivePayload(file: File, span: EntrySpan): Promise<PayloadRead> {
  if (span.bytes > BACKUP_PAYLOAD_MAX_BYTES || span.offset + span.bytes > file.size) return { ok: false, error: "invalid" };
  let text: string;
  try {
    const bytes = await readSlice(file, span.offset, span.bytes);
    if ((await sha256Hex(bytes)) !== span.sha256) return { ok: false, error: "invalid" };
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return { ok: false, error: "invalid" };
  }
  const parsed = parseBackupFile(text);
  if (parsed.ok) return parsed;
  return { ok: false, error: parsed.error === "empty" ? "empty" : "invalid" };
}

type ThumbDecisions = { thumbIds: string[]; offIds: Set<string> };

async function settleThumbnails(
  file: File,
  job: string,
  check: ImportCheck,
  refs: ReturnType<typeof collectBackupAssets>,
  { onProgress, isCancelled }: PrepareOptions,
): Promise<ThumbDecisions | "cancelled"> {
  const wanted = new Set(refs.filter((ref) => ref.thumb).map((ref) => ref.name.slice(0, ASSET_ID_CHARS)));
  const considered = check.thumbs.filter((thumb) => wanted.has(thumb.id));
  const tally = { same: 0, keptLocal: 0, zip: 0, regenerated: 0, off: 0, decodes: 0 };
  const thumbIds: string[] = [];
  const offIds = new Set<string>();
  const started = performance.now();

  for (const [index, thumb] of considered.entries()) {
    if (isCancelled()) return "cancelled";
    onProgress(0.9 + (0.1 * index) / considered.length);
    if (thumb.local === "same") {
      tally.same += 1;
      continue;
    }
    if (thumb.local === "differs") {
      tally.decodes += 1;
      try {
        const local = await callCommand<ArrayBuffer>("backup_import_local_thumb", { job, id: thumb.id });
        if (await decodesAsImage(new Blob([local], { type: "image/webp" }))) {
          tally.keptLocal += 1;
          continue;
        }
      } catch (error) {
        perfLogLine(`backup-import-local-thumb-fail id=${thumb.id} err=${token(error)}`);
      }
    }
    if (thumb.zip && thumb.zipStaged) {
      tally.decodes += 1;
      if (await decodesAsImage(file.slice(thumb.zip.offset, thumb.zip.offset + thumb.zip.bytes, "image/webp"))) {
        tally.zip += 1;
        thumbIds.push(thumb.id);
        continue;
      }
    }
    if (await regenerateThumb(file, job, check, thumb.id)) {
      tally.regenerated += 1;
      thumbIds.push(thumb.id);
      continue;
    }
    offIds.add(thumb.id);
    tally.off += 1;
  }

  onProgress(1);
  perfLogLine(
    `backup-import-thumbs want=${considered.length} same=${tally.same} kept-local=${tally.keptLocal} zip=${tally.zip} ` +
      `regenerated=${tally.regenerated} off=${tally.off} decodes=${tally.decodes} ms=${Math.round(performance.now() - started)}`,
  );
  return { thumbIds, offIds };
}

/** Makes a thumbnail from the archive's image and stages it; true when one was staged. */
async function regenerateThumb(file: File, job: string, check: ImportCheck, id: string): Promise<boolean> {
  const source = check.assets.find((asset) => asset.name.startsWith(`${id}.`) && IMAGE_TYPES.has(asset.name.slice(ASSET_ID_CHARS + 1)));
  if (!source) return false;
  try {
    const image = file.slice(source.offset, source.offset + source.bytes, IMAGE_TYPES.get(source.name.slice(ASSET_ID_CHARS + 1)));
    const thumbnail = await createTrayImageThumbnail(image);
    if (!thumbnail) return false;
    const bytes = new Uint8Array(await thumbnail.arrayBuffer());
    await callCommand("backup_import_put_thumb", bytes, { headers: { "x-job": job, "x-asset-id": id } });
    return true;
  } catch (error) {
    perfLogLine(`backup-import-thumb-regen-fail id=${id} err=${token(error)}`);
    return false;
  }
}

/** The payload with the thumbnails that could not be had switched off on every leaf wanting one. */
export function switchThumbsOff(data: BackupPayload, offIds: ReadonlySet<string>): BackupPayload {
  if (!data.trays || offIds.size === 0) return data;
  const trays = structuredClone(data.trays);
  eachRawTrayLeaf(trays, (leaf) => {
    const name = storedFileOf(leaf);
    if (name && offIds.has(name.slice(0, ASSET_ID_CHARS)) && wantsThumb(leaf)) {
      leaf.asset = { ...(leaf.asset as Record<string, unknown>), thumb: false };
    }
  });
  return { ...data, trays };
}

/** Installs what the native job staged; a document import has nothing to install. */
export async function commitPreparedImport(prepared: PreparedImport): Promise<{ ok: true } | { ok: false; detail: string }> {
  if (prepared.kind === "json") return { ok: true };
  try {
    await callCommand("backup_import_commit", { job: prepared.job, thumbs: prepared.thumbIds });
    return { ok: true };
  } catch (error) {
    return { ok: false, detail: token(error) };
  }
}

/** Ends the native job of a prepared import, removing its staging. */
export async function releasePreparedImport(prepared: PreparedImport | null | undefined): Promise<void> {
  if (prepared?.kind !== "zip") return;
  try {
    await callCommand("backup_import_cancel", { job: prepared.job });
  } catch (error) {
    perfLogLine(`backup-import-release-fail err=${token(error)}`);
  }
}

/** The message of a failed preparation ("cancelled" shows none). */
export function importFailureMessage(t: Dictionary, failure: ImportFailure): string {
  switch (failure.error) {
    case "empty":
      return t.dataImportErrorEmpty;
    case "invalid":
      return t.dataImportErrorInvalid;
    case "newer":
      return t.dataImportErrorNewer;
    case "disk-space":
      return (failure.needBytes ?? 0) > 0 ? t.dataImportErrorSpace(gigabytesText(failure.needBytes ?? 0)) : t.dataImportErrorJournal;
    case "prepare":
      return t.dataImportErrorJournal;
    default:
      return t.dataImportErrorParse;
  }
}

/** The confirm dialog's text, with what a document backup cannot bring back. */
export function importConfirmMessage(t: Dictionary, prepared: PreparedImport): string {
  if (prepared.kind !== "json") return t.dataImportConfirmMessage;
  if (prepared.missing === null) return `${t.dataImportConfirmMessage}\n\n${t.dataImportMissingCheckFailed}`;
  if (prepared.missing > 0) return `${t.dataImportConfirmMessage}\n\n${t.dataImportLegacyMissingWarning(prepared.missing)}`;
  return t.dataImportConfirmMessage;
}
