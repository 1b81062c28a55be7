// An import replaces up to three data domains and the settings, one local-storage key at a time.
// A crash between those writes would leave a mix of old and new data, so the import first writes
// a marker naming every key it is about to change and how to get each back: a domain's old text
// is its shadow copy (made equal to it before the marker is written), the settings' and the
// tombstones' old texts are in the marker itself. Once every key is written the marker turns to
// "done"; only then are the shadows overwritten. The marker names the page that writes it: one
// window's page can load while the other's runs on, so a page that finds the marker may find an
// import still writing. A page load leaves the marker of a page still there; once that page has
// gone, one page load rolls a "write" back, or finishes a "done".

import { storageRemoveItem, storageSetItem } from "@/core/storage/storage";
import { errorToken, logToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { claimPageWork, type PageStamp } from "@/core/host/pageStamp";
import { recordMainWrite } from "@/data/snapshotQueue";
import { readBackupRaw, shadowKeyOf } from "@/data/shadowCopies";
import { notifyDataStorageChanged, type DataDomain } from "@/data/storageChangeBus";

export const IMPORT_MARKER_KEY = "om_import_pending_v1";

export type ImportMarker = {
  v: 1;
  /** "write": keys may be half written, roll back; "done": every key holds the import, finish. */
  phase: "write" | "done";
  /** The domains' main keys; `had` false when the key held no value before. */
  domains: Array<{ domain: DataDomain; key: string; had: boolean }>;
  /** Keys without a shadow (settings, tombstones) with their texts before the import; null: absent. */
  plain: Array<{ key: string; old: string | null }>;
  /** The page that writes it (both or neither); a marker without them names no page still there. */
  runId?: string;
  pageId?: string;
};

export const importMarkerText = (marker: ImportMarker): string => JSON.stringify(marker);

const DOMAINS: ReadonlySet<string> = new Set(["todos", "widgets", "trays"]);

function parseMarker(text: string): ImportMarker | null {
  try {
    const value = JSON.parse(text) as Partial<ImportMarker>;
    if (value?.v !== 1 || (value.phase !== "write" && value.phase !== "done")) return null;
    if (!Array.isArray(value.domains) || !Array.isArray(value.plain)) return null;
    const domainsOk = value.domains.every(
      (entry) => typeof entry?.key === "string" && DOMAINS.has(entry.domain) && typeof entry.had === "boolean",
    );
    const plainOk = value.plain.every((entry) => typeof entry?.key === "string" && (entry.old === null || typeof entry.old === "string"));
    return domainsOk && plainOk ? (value as ImportMarker) : null;
  } catch {
    return null;
  }
}

/** The page a marker names; a stamp that does not read is read as absent, as an older marker's. */
function stampOf(marker: ImportMarker): PageStamp | null {
  const { runId, pageId } = marker;
  return typeof runId === "string" && typeof pageId === "string" && pageId !== "" ? { runId, pageId } : null;
}

const put = (key: string, value: string | null): boolean => (value === null ? storageRemoveItem(key) : storageSetItem(key, value));

function readItem(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Puts every key back as it was before the import; false when one of them could not be. */
function rollBackMarker(marker: ImportMarker): boolean {
  let complete = true;
  for (const { key, had } of marker.domains) {
    if (!had) {
      complete = storageRemoveItem(key) && complete;
      continue;
    }
    const old = readBackupRaw(key);
    if (old === null) {
      perfLogLine(`data-import-recover-fail key=${key} why=no-shadow`);
      complete = false;
      continue;
    }
    complete = storageSetItem(key, old) && complete;
  }
  for (const { key, old } of marker.plain) complete = put(key, old) && complete;
  return complete;
}

/** The import's own closing steps: each shadow follows its new main text and the revision rises. */
function finishMarker(marker: ImportMarker): boolean {
  let complete = true;
  for (const { domain, key } of marker.domains) {
    const text = readItem(key);
    complete = put(shadowKeyOf(key), text) && complete;
    if (text !== null) recordMainWrite(domain, text);
  }
  return complete;
}

/**
 * At a page load, before anything of the page reads the data: the marker of an import whose page
 * has gone is rolled back, or finished when all of it was written, by this page load alone; the
 * marker of a page still there is left. Never rejects; the marker stays when the shell cannot say
 * whose it is or a step failed, for a later page load.
 */
export async function settleInterruptedImport(): Promise<void> {
  const text = readItem(IMPORT_MARKER_KEY);
  if (text === null) return;
  const marker = parseMarker(text);
  if (!marker) {
    perfLogLine("data-import-recover-skip why=marker-unreadable");
    storageRemoveItem(IMPORT_MARKER_KEY);
    return;
  }
  const stamp = stampOf(marker);
  const page = logToken(stamp?.pageId);
  try {
    const claim = await claimPageWork(stamp);
    if (claim !== "settle") {
      perfLogLine(`data-import-recover-skip why=${claim === "live" ? "page-live" : "page-settling"} page=${page}`);
      return;
    }
  } catch (error) {
    perfLogLine(`data-import-recover-skip why=check-failed page=${page} err=${errorToken(error)}`);
    return;
  }
  // Another import may have come and gone while the shell answered: settle only what was asked about.
  if (readItem(IMPORT_MARKER_KEY) !== text) {
    perfLogLine(`data-import-recover-skip why=marker-changed page=${page}`);
    return;
  }
  let complete = false;
  try {
    complete = marker.phase === "write" ? rollBackMarker(marker) : finishMarker(marker);
  } catch (error) {
    perfLogLine(`data-import-recover-error err=${errorToken(error)}`);
  }
  const action = marker.phase === "write" ? "rollback" : "finish";
  perfLogLine(`data-import-recover action=${action} keys=${marker.domains.length + marker.plain.length} result=${complete ? "ok" : "fail"}`);
  if (complete) storageRemoveItem(IMPORT_MARKER_KEY);
  // The other window's stores may have loaded the import's half-written data.
  if (marker.domains.length > 0) notifyDataStorageChanged(marker.domains.map(({ domain }) => domain));
}
