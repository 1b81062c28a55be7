// Settling an import that a crash cut short, and what a live window does meanwhile.
//
// A marker of a page that has gone is settled by one page: rolled back while it says "write",
// finished once it says "done". A page load settles it; so does a live page as soon as it can: the
// first save of a domain a "write" marker names is held, and the page asks the shell whose work
// the marker is. "settle": it rolls back, then runs the held saves on top of the old data; "live"
// (the import is still writing) or "settling" (another page settles it): it asks again when the
// marker changes, or after a wait. Held saves run once no "write" marker names their domain.
//
// A rollback takes each domain's old text from its shadow, which nothing changes while the
// marker says "write" (shadowCopies.ts); the marker holds the old text's print, so a shadow that
// is not that text is never put back as if it were.

import { errorToken, logToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { claimPageWork, type PageStamp } from "@/core/host/pageStamp";
import { isNativeHost } from "@/core/host/isNativeHost";
import { storageGetItem, storageRemoveItem, storageSetItem } from "@/core/storage/storage";
import { showWarningToast } from "@/core/toasts/toastState";
import { textPrint } from "@/core/text/fnv1a32";
import { IMPORT_MARKER_KEY, parseImportMarker, type ImportMarker } from "./importMarkerRecord";
import { readBackupRaw, shadowKeyOf } from "./shadowCopies";
import { recordMainWrite } from "./snapshotQueue";
import { notifyDataStorageChanged, notifyThisWindow } from "./storageChangeBus";
import { TOMBSTONE_CAP, TOMBSTONE_KEYS } from "./tombstones";

/** Writes `value` (null removes the key) and reads it back: true only when the key holds it. */
function put(key: string, value: string | null): boolean {
  const written = value === null ? storageRemoveItem(key) : storageSetItem(key, value);
  return written && storageGetItem(key) === value;
}

/** How one key came out of a settle: "lost" can never be mended, "failed" may be later. */
type KeyOutcome = "ok" | "failed" | "lost";

const TOMBSTONE_KEY_SET: ReadonlySet<string> = new Set(Object.values(TOMBSTONE_KEYS));

function idList(text: string | null): string[] {
  try {
    const parsed: unknown = text === null ? [] : JSON.parse(text);
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === "string") : [];
  } catch {
    return [];
  }
}

/**
 * A tombstone list as before the import with the ids deleted since added: the import only
 * released ids, so what the list has beyond the old one is a deletion made meanwhile.
 */
function tombstonesBack(old: string | null, now: string | null): string | null {
  const oldIds = idList(old);
  const known = new Set(oldIds);
  const added = idList(now).filter((id) => !known.has(id));
  if (added.length === 0) return old;
  return JSON.stringify([...oldIds, ...added].slice(-TOMBSTONE_CAP));
}

/** Puts every key back as it was before the import, keeping the deletions made since. */
function rollBackMarker(marker: ImportMarker): KeyOutcome[] {
  const outcomes: KeyOutcome[] = [];
  for (const { key, had, print } of marker.domains) {
    if (!had) {
      outcomes.push(put(key, null) ? "ok" : "failed");
      continue;
    }
    const old = readBackupRaw(key);
    if (old === null || (print !== undefined && textPrint(old) !== print)) {
      perfLogLine(`data-import-recover-fail key=${key} why=${old === null ? "no-shadow" : "shadow-changed"}`);
      outcomes.push("lost");
      continue;
    }
    outcomes.push(put(key, old) ? "ok" : "failed");
  }
  for (const { key, old } of marker.plain) {
    const back = TOMBSTONE_KEY_SET.has(key) ? tombstonesBack(old, storageGetItem(key)) : old;
    outcomes.push(put(key, back) ? "ok" : "failed");
  }
  return outcomes;
}

/** The import's own closing steps: each shadow follows its main text and the revision rises. */
function finishMarker(marker: ImportMarker): KeyOutcome[] {
  return marker.domains.map(({ domain, key }) => {
    const text = storageGetItem(key);
    const ok = put(shadowKeyOf(key), text);
    if (text !== null) recordMainWrite(domain, text);
    return ok ? "ok" : "failed";
  });
}

/** The page a marker names; a stamp that does not read is read as absent, as an older marker's. */
function stampOf(marker: ImportMarker): PageStamp | null {
  const { runId, pageId } = marker;
  return typeof runId === "string" && typeof pageId === "string" && pageId !== "" ? { runId, pageId } : null;
}

// ---- Held saves --------------------------------------------------------------------------------

const held = new Set<() => void>();
const heldWaiters: Array<() => void> = [];

/** Runs the saves held for an import; each checks the marker again and may be held again. */
function runHeldSaves(): void {
  const resumes = [...held];
  held.clear();
  for (const resume of resumes) {
    try {
      resume();
    } catch (error) {
      perfLogLine(`data-import-held-save-error err=${errorToken(error)}`);
    }
  }
  if (held.size === 0) for (const resolve of heldWaiters.splice(0)) resolve();
}

/**
 * Resolves once no save of this page is held for an import: work that tells another party its
 * data is stored (a drop's journal) waits for it, so a page that goes meanwhile leaves that work
 * to be settled by the next page load.
 */
export function heldSavesWritten(): Promise<void> {
  if (held.size === 0) return Promise.resolve();
  return new Promise((resolve) => heldWaiters.push(resolve));
}

// The marker this page left after an import whose rollback could not put everything back: the
// shell calls it live, since this page is still there, yet nothing of this page writes it any
// more, so this page rolls it back itself.
let ownMarkerText: string | null = null;

/** This page's import left `text` as its marker; this page settles it, starting now. */
export function settleOwnImportMarker(text: string): void {
  ownMarkerText = text;
  startLiveSettle();
}

/**
 * Settles the marker in `text` when this page may: "settled" when the settle ran (its marker is
 * gone unless a step failed), "left" when the work is another page's or the shell cannot say.
 * A page load never settles a live page's marker; `live` lets a live page settle its own.
 */
async function settleMarkerText(text: string, marker: ImportMarker, live: boolean): Promise<"settled" | "left"> {
  const stamp = stampOf(marker);
  const page = logToken(stamp?.pageId);
  try {
    // Outside the program's shell no other page can hold the work, and nothing could answer.
    const claim = isNativeHost() ? await claimPageWork(stamp) : "settle";
    const own = live && claim === "live" && ownMarkerText === text;
    if (claim !== "settle" && !own) {
      perfLogLine(`data-import-recover-skip why=${claim === "live" ? "page-live" : "page-settling"} page=${page}`);
      return "left";
    }
  } catch (error) {
    perfLogLine(`data-import-recover-skip why=check-failed page=${page} err=${errorToken(error)}`);
    return "left";
  }
  // Another import may have come and gone while the shell answered: settle only what was asked about.
  if (storageGetItem(IMPORT_MARKER_KEY) !== text) {
    perfLogLine(`data-import-recover-skip why=marker-changed page=${page}`);
    return "left";
  }
  let outcomes: KeyOutcome[] = ["failed"];
  try {
    outcomes = marker.phase === "write" ? rollBackMarker(marker) : finishMarker(marker);
  } catch (error) {
    perfLogLine(`data-import-recover-error err=${errorToken(error)}`);
  }
  const action = marker.phase === "write" ? "rollback" : "finish";
  const complete = outcomes.every((outcome) => outcome === "ok");
  perfLogLine(`data-import-recover action=${action} keys=${marker.domains.length + marker.plain.length} result=${complete ? "ok" : "fail"}`);
  // A step that failed may work at a later try; a copy that no longer holds the old text never
  // will, and the data from before the import is then only in the snapshot kept before it.
  const lost = outcomes.includes("lost");
  if (complete || (lost && !outcomes.includes("failed"))) {
    storageRemoveItem(IMPORT_MARKER_KEY);
    if (ownMarkerText === text) ownMarkerText = null;
  }
  if (lost) showWarningToast({ key: "importRollbackKept" });
  // Saves held for the import go on top of what the settle left, before any window reloads.
  runHeldSaves();
  // The other window's stores may have loaded the import's half-written data.
  if (marker.domains.length > 0) notifyDataStorageChanged(marker.domains.map(({ domain }) => domain));
  return "settled";
}

/**
 * At a page load, before anything of the page reads the data: the marker of an import whose page
 * has gone is rolled back, or finished when all of it was written, by this page load alone; the
 * marker of a page still there is left. Never rejects; the marker stays when the shell cannot say
 * whose it is or a step failed, for a later page load.
 */
export async function settleInterruptedImport(): Promise<void> {
  const text = storageGetItem(IMPORT_MARKER_KEY);
  if (text === null) return;
  const marker = parseImportMarker(text);
  if (!marker) {
    perfLogLine("data-import-recover-skip why=marker-unreadable");
    storageRemoveItem(IMPORT_MARKER_KEY);
    return;
  }
  await settleMarkerText(text, marker, false);
}

/**
 * Before an import writes its own marker: settles one that an earlier import left, if this page
 * may (one whose page has gone, or this page's own). True when no marker is left.
 */
export async function settleEarlierImport(): Promise<boolean> {
  const text = storageGetItem(IMPORT_MARKER_KEY);
  if (text === null) return true;
  const marker = parseImportMarker(text);
  if (!marker) {
    perfLogLine("data-import-recover-skip why=marker-unreadable");
    storageRemoveItem(IMPORT_MARKER_KEY);
  } else await settleMarkerText(text, marker, true);
  return storageGetItem(IMPORT_MARKER_KEY) === null;
}

// ---- A live page settles ------------------------------------------------------------------------

/** The first wait before a live page asks again, doubled after each answer up to the last. */
export const LIVE_SETTLE_FIRST_WAIT_MS = 1_000;
const LIVE_SETTLE_LAST_WAIT_MS = 30_000;

let liveSettle: Promise<void> | null = null;

/** Resolves when the marker's text changes in storage (another page wrote it) or after `ms`. */
function markerChangeOrWait(ms: number): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      window.removeEventListener("storage", onStorage);
      resolve();
    };
    const onStorage = (event: StorageEvent) => {
      if (event.key === IMPORT_MARKER_KEY || event.key === null) done();
    };
    const timer = setTimeout(done, ms);
    window.addEventListener("storage", onStorage);
  });
}

/** While a "write" marker is there, settles it once this page may; then runs the held saves. */
async function settleWhileWriting(): Promise<void> {
  let wait = LIVE_SETTLE_FIRST_WAIT_MS;
  for (;;) {
    const text = storageGetItem(IMPORT_MARKER_KEY);
    const marker = text === null ? null : parseImportMarker(text);
    if (text === null || marker?.phase !== "write") break;
    // A settle that could not put everything back leaves the marker: it is tried again after a wait.
    if ((await settleMarkerText(text, marker, true)) === "settled" && storageGetItem(IMPORT_MARKER_KEY) !== text) continue;
    await markerChangeOrWait(wait);
    wait = Math.min(wait * 2, LIVE_SETTLE_LAST_WAIT_MS);
  }
  runHeldSaves();
}

function startLiveSettle(): void {
  if (liveSettle) return;
  liveSettle = settleWhileWriting().finally(() => {
    liveSettle = null;
  });
}

/**
 * Holds a save of a domain that a "write" marker names: `resume` runs once the marker is settled
 * or the import has written every key, and this page settles the marker as soon as it may.
 */
export function holdForImport(resume: () => void): void {
  held.add(resume);
  startLiveSettle();
}

let watching = false;

/**
 * Watches the marker from the other window: a "write" marker that appears is settled by this
 * page once its page has gone, and when one ends without a settle here (its import wrote every
 * key), the domains it named are reloaded, since they were shown as they were before the import.
 */
export function watchImportMarker(): void {
  if (watching || typeof window === "undefined") return;
  watching = true;
  window.addEventListener("storage", (event) => {
    if (event.key !== IMPORT_MARKER_KEY) return;
    const before = event.oldValue === null ? null : parseImportMarker(event.oldValue);
    const after = event.newValue === null ? null : parseImportMarker(event.newValue);
    if (after?.phase === "write") startLiveSettle();
    else if (before?.phase === "write" && before.domains.length > 0) notifyThisWindow(before.domains.map(({ domain }) => domain));
  });
}
