// An export from the board window: the page builds the payload and lists the stored files the
// trays name, hands both to a native export job (payload in chunks, one after another), starts it
// and polls it until the archive is written to the Downloads folder or the job fails.

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import type { ExportCounts } from "@/core/i18n/dictionaries/shared";
import type { Dictionary } from "@/core/i18n/locales";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { TRAY_UPLOAD_CHUNK_BYTES } from "@/trays/trayAssetClient";
import { collectBackupAssets, labelsOfAssets, type AssetLeafLabel } from "./backupAssets";
import { buildBackupPayload, countBackupPayload } from "./backupPayload";

export const EXPORT_POLL_MS = 200;
/** Status polls that may fail in a row before the export is given up. */
export const EXPORT_STATUS_FAILURES_TOLERATED = 25;
const ERROR_TOKEN_CHARS = 80;

export type AssetProblem = { name: string; [field: string]: unknown };

export type ExportOutcome =
  | { ok: true; fileName: string; counts: ExportCounts }
  | { ok: false; code: "assets"; problems: AssetProblem[]; trays: unknown[] }
  | { ok: false; code: "limit" }
  | { ok: false; code: "disk-space"; needBytes: number }
  | { ok: false; code: "io"; detail: string };

type ExportStatus = {
  state: string;
  done: number;
  total: number;
  result: { fileName: string } | null;
  error: { code: string; problems?: AssetProblem[]; needBytes?: number; detail?: string } | null;
};

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

const localDateText = (date: Date): string =>
  `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;

/** Hands the payload and the asset list to a new native job and starts it; answers the job id. */
async function startExportJob(bytes: Uint8Array, assets: unknown[]): Promise<string> {
  const job = await callCommand<string>("backup_export_prepare", {
    assets,
    dataBytes: bytes.byteLength,
    fileDate: localDateText(new Date()),
  });
  for (let offset = 0; offset < bytes.byteLength; offset += TRAY_UPLOAD_CHUNK_BYTES) {
    const end = Math.min(offset + TRAY_UPLOAD_CHUNK_BYTES, bytes.byteLength);
    // A view made with this page's own constructor: an encoder may hand back another realm's array.
    const slice = new Uint8Array(bytes.buffer, bytes.byteOffset + offset, end - offset);
    await callCommand("backup_export_data", slice, { headers: { "x-job": job } });
  }
  await callCommand("backup_export_start", { job });
  return job;
}

/** Runs one export; onProgress gets fractions 0..1 while the native job writes the archive. */
export async function runBackupExport(onProgress: (fraction: number) => void): Promise<ExportOutcome> {
  const payload = buildBackupPayload();
  const bytes = new TextEncoder().encode(JSON.stringify(payload, null, 2));
  const trays = payload.trays ?? [];
  const assets = collectBackupAssets(trays);
  const counts: ExportCounts = { ...countBackupPayload(payload), files: assets.length };

  let job: string;
  try {
    job = await startExportJob(bytes, assets);
  } catch (error) {
    const text = errorToken(error, ERROR_TOKEN_CHARS);
    perfLogLine(`backup-export-start-fail err=${text}`);
    return text.startsWith("limit:") ? { ok: false, code: "limit" } : { ok: false, code: "io", detail: text };
  }

  let failuresInRow = 0;
  for (;;) {
    await wait(EXPORT_POLL_MS);
    let status: ExportStatus;
    try {
      status = await callCommand<ExportStatus>("backup_export_status", { job });
    } catch (error) {
      failuresInRow += 1;
      if (failuresInRow > EXPORT_STATUS_FAILURES_TOLERATED) {
        return { ok: false, code: "io", detail: `status:${errorToken(error, ERROR_TOKEN_CHARS)}` };
      }
      continue;
    }
    failuresInRow = 0;
    if (status.total > 0) onProgress(Math.min(1, status.done / status.total));
    if (status.state === "done" && status.result) return { ok: true, fileName: status.result.fileName, counts };
    if (status.state === "failed" && status.error) {
      const failure = status.error;
      if (failure.code === "assets") return { ok: false, code: "assets", problems: failure.problems ?? [], trays };
      if (failure.code === "limit") return { ok: false, code: "limit" };
      if (failure.code === "disk-space") return { ok: false, code: "disk-space", needBytes: failure.needBytes ?? 0 };
      return { ok: false, code: "io", detail: String(failure.detail ?? failure.code) };
    }
  }
}

const GIBIBYTE = 1_073_741_824;

/** Bytes as gigabytes rounded up to one decimal, at least 0.1: "1.5", "0.1", "2". */
export function gigabytesText(needBytes: number): string {
  return String(Math.max(0.1, Math.ceil((needBytes / GIBIBYTE) * 10) / 10));
}

const DATE_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;

function trayLabel(t: Dictionary, label: AssetLeafLabel | undefined): string {
  if (!label) return t.backupItemTray;
  if (label.caption) return label.caption;
  if (label.pinned) return t.backupItemPinnedTray;
  const date = DATE_KEY.exec(label.dateKey);
  return date ? t.backupItemDateTray(Number(date[2]), Number(date[3])) : t.backupItemTray;
}

function fileLabel(t: Dictionary, label: AssetLeafLabel | undefined): string {
  if (label?.fileName) return label.fileName;
  return label?.isImage ? t.backupItemUnnamedImage : t.backupItemUnnamedFile;
}

const MAX_ITEM_LINES = 3;

/** The message the menu shows for an export's outcome. */
export function exportOutcomeMessage(t: Dictionary, outcome: ExportOutcome): string {
  if (outcome.ok) return t.dataExportSuccessMessage(outcome.counts, outcome.fileName);
  switch (outcome.code) {
    case "assets": {
      const names = outcome.problems.map((problem) => problem.name);
      const labels = labelsOfAssets(outcome.trays, names);
      const lines = names
        .slice(0, MAX_ITEM_LINES)
        .map((name) => {
          const label = labels.get(name);
          return `· ${trayLabel(t, label)} — ${fileLabel(t, label)}`;
        })
        .join("\n");
      return t.dataExportErrorAssets(names.length, lines);
    }
    case "limit":
      return t.dataExportErrorLimit;
    case "disk-space":
      return t.dataExportErrorSpace(gigabytesText(outcome.needBytes));
    default:
      return t.dataExportErrorOther;
  }
}

/** The outcome outside the program's shell, where no native job can run. */
export const NO_NATIVE_HOST_OUTCOME: ExportOutcome = { ok: false, code: "io", detail: "no-native-host" };

/** The export as the menu runs it: outside the shell it fails at once. */
export function runExportIfHosted(onProgress: (fraction: number) => void): Promise<ExportOutcome> {
  return isNativeHost() ? runBackupExport(onProgress) : Promise.resolve(NO_NATIVE_HOST_OUTCOME);
}
