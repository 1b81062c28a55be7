// The front end's side of a backup: one JSON document holding every todo, memo widget and tray
// and the settings. Built for an export, read and checked for an import, and written into local
// storage as one careful operation: the current data is preserved by the native snapshot store
// first, tombstones of the brought-back ids are released, the domains are written smallest growth
// first, and a failed write is rolled back. A marker written before the first change, naming this
// page, lets a page after this page has gone undo an import that a crash cut short
// (importSettle.ts). Space is counted in the web view's own storage bytes, the unit its quota is in.

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { currentPageStamp, type PageStamp } from "@/core/host/pageStamp";
import { loadSettings, SETTINGS_STORAGE_KEY } from "@/core/settings/settings";
import {
  isQuotaExceeded,
  LOCAL_STORAGE_LIMIT_CHARS,
  measureLocalStorageChars,
  scheduleStorageRetry,
  storageGetItem,
  storageRemoveItem,
  storageSetItem,
  storageSetItemOrThrow,
  storageStringSize,
} from "@/core/storage/storage";
import { showWarningToast } from "@/core/toasts/toastState";
import { flushPendingFileBackups, recordMainWrite } from "@/data/snapshotQueue";
import { MAIN_STORAGE_KEYS, mirrorMainToBackup, readBackupRaw, shadowKeyOf } from "@/data/shadowCopies";
import { notifyDataStorageChanged, type DataDomain } from "@/data/storageChangeBus";
import { releaseDeletedIds, TOMBSTONE_KEYS, type ReleasedIds } from "@/data/tombstones";
import { loadTodos } from "@/todos/todoStore";
import { isPostItWidget, normalizeWidgetList } from "@/memos/widgetRecords";
import { loadWidgets } from "@/memos/widgetStore";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { eachRawTrayLeaf } from "@/trays/rawTrayLeaves";
import { loadTrays } from "@/trays/trayStore";
import { textPrint } from "@/core/text/fnv1a32";
import { IMPORT_MARKER_KEY, importMarkerText, type ImportMarker } from "@/data/importMarkerRecord";
import { settleEarlierImport, settleOwnImportMarker } from "@/data/importSettle";

type PlainObject = Record<string, unknown>;

export type BackupPayload = {
  schemaVersion: number;
  exportedAt: string;
  todosByDate?: Record<string, PlainObject[]>;
  widgets?: PlainObject[];
  trays?: PlainObject[];
  settings?: PlainObject;
};

export type BackupCounts = { todos: number; widgets: number; trays: number };

export type ParsedBackup = { ok: true; data: BackupPayload; counts: BackupCounts } | { ok: false; error: "parse" | "empty" };

export type ImportSpaceCheck = { ok: true } | { ok: false; usedChars: number; peakChars: number };

export type RestoreError = "space" | "prepare" | "write" | "rollback";

/** A failed restore; `preservedFiles` names the snapshot copies of the data as it was before. */
export type RestoreResult =
  | { ok: true; counts: BackupCounts }
  | { ok: false; error: RestoreError; preservedFiles: string[] };

const STORAGE_RESERVE_CHARS = 1024;

function isPlainObject(value: unknown): value is PlainObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const isListOfPlainObjects = (value: unknown): value is PlainObject[] => Array.isArray(value) && value.every(isPlainObject);

/** The trimmed, non-blank text ids of the plain-object members of a list. */
export function idsOf(list: readonly unknown[]): Set<string> {
  const ids = new Set<string>();
  for (const member of list) {
    if (!isPlainObject(member) || typeof member.id !== "string") continue;
    const id = member.id.trim();
    if (id) ids.add(id);
  }
  return ids;
}

/** The ids of the trays and of their leaves at any depth (a stack itself is not collected). */
export function collectImportTrayIds(trays: readonly unknown[]): { trayIds: Set<string>; itemIds: Set<string> } {
  const itemIds = new Set<string>();
  eachRawTrayLeaf(trays, (leaf) => {
    const id = typeof leaf.id === "string" ? leaf.id.trim() : "";
    if (id) itemIds.add(id);
  });
  return { trayIds: idsOf(trays), itemIds };
}

/** The number of todos over all date keys; a value that is not a list counts 0. */
export function countTodos(todosByDate: Readonly<Record<string, unknown>>): number {
  let count = 0;
  for (const list of Object.values(todosByDate)) if (Array.isArray(list)) count += list.length;
  return count;
}

/**
 * The memos among stored widget records, read as the widget store reads them: the board's todo
 * widget and other kinds are not notes, whatever the messages call the list.
 */
export function countMemos(widgets: readonly unknown[]): number {
  return normalizeWidgetList(widgets).filter(isPostItWidget).length;
}

/** What a payload holds, as the backup messages count it: todos, memos and trays. */
export function countBackupPayload(payload: BackupPayload): BackupCounts {
  return {
    todos: payload.todosByDate ? countTodos(payload.todosByDate) : 0,
    widgets: payload.widgets ? countMemos(payload.widgets) : 0,
    trays: payload.trays?.length ?? 0,
  };
}

/** The document an export writes: everything the stores hold now. */
export function buildBackupPayload(): BackupPayload {
  return {
    schemaVersion: 1,
    exportedAt: new Date().toISOString(),
    todosByDate: loadTodos() as unknown as Record<string, PlainObject[]>,
    widgets: loadWidgets().widgets as unknown as PlainObject[],
    trays: loadTrays() as unknown as PlainObject[],
    settings: loadSettings() as PlainObject,
  };
}

/** Reads a backup document; any part present must have its exact shape. */
export function parseBackupFile(text: string): ParsedBackup {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: "parse" };
  }
  if (!isPlainObject(parsed)) return { ok: false, error: "parse" };
  const data: BackupPayload = {
    schemaVersion: typeof parsed.schemaVersion === "number" ? parsed.schemaVersion : 1,
    exportedAt: typeof parsed.exportedAt === "string" ? parsed.exportedAt : new Date().toISOString(),
  };
  if ("todosByDate" in parsed) {
    const todos = parsed.todosByDate;
    if (!isPlainObject(todos) || !Object.values(todos).every(isListOfPlainObjects)) return { ok: false, error: "parse" };
    data.todosByDate = todos as Record<string, PlainObject[]>;
  }
  for (const part of ["widgets", "trays"] as const) {
    if (!(part in parsed)) continue;
    const list = parsed[part];
    if (!isListOfPlainObjects(list)) return { ok: false, error: "parse" };
    data[part] = list;
  }
  // Settings are one record: a list (or any other value) is not one and would write numbered
  // fields into the settings on import.
  if (isPlainObject(parsed.settings)) data.settings = parsed.settings;
  // Empty means nothing to write: a file holding only widgets that are not memos still restores them.
  const counts = countBackupPayload(data);
  if (counts.todos + counts.trays === 0 && !data.widgets?.length) return { ok: false, error: "empty" };
  return { ok: true, data, counts };
}

// ---- Space -------------------------------------------------------------------------------------

type DomainWrite = { domain: DataDomain; key: string; next: string };

function domainWrites(payload: BackupPayload): DomainWrite[] {
  const writes: DomainWrite[] = [];
  if (payload.todosByDate) writes.push({ domain: "todos", key: MAIN_STORAGE_KEYS.todos, next: JSON.stringify(payload.todosByDate) });
  if (payload.widgets) writes.push({ domain: "widgets", key: MAIN_STORAGE_KEYS.widgets, next: JSON.stringify(payload.widgets) });
  if (payload.trays) writes.push({ domain: "trays", key: MAIN_STORAGE_KEYS.trays, next: JSON.stringify(payload.trays) });
  return writes;
}

/** What one key and its value take of the quota, counted the way the web view counts it. */
const entrySize = (key: string, value: string | null): number => (value === null ? 0 : storageStringSize(key) + storageStringSize(value));

/** The growth of writing `next` under `key`, in the same unit as the measured usage. */
function growthOf(key: string, next: string): number {
  return entrySize(key, next) - entrySize(key, storageGetItem(key));
}

/** Smallest growth first, so a domain that shrinks makes room before one that grows. */
function byGrowth(writes: readonly DomainWrite[]): DomainWrite[] {
  return writes
    .map((write) => ({ write, growth: growthOf(write.key, write.next) }))
    .sort((a, b) => a.growth - b.growth)
    .map(({ write }) => write);
}

const kchars = (chars: number): number => Math.round(chars / 1024);

/** Every key an import changes, in the order it changes them, with the texts it leaves behind. */
type ImportPlan = {
  writes: DomainWrite[];
  settings: string | null;
  marker: ImportMarker;
  /** Each storage change in order; null removes the key. */
  steps: Array<[key: string, value: string | null]>;
};

function planImport(payload: BackupPayload, stamp: PageStamp | null = null): ImportPlan {
  const writes = byGrowth(domainWrites(payload));
  const settings = payload.settings ? JSON.stringify(payload.settings) : null;
  const marker: ImportMarker = {
    v: 1,
    phase: "write",
    domains: writes.map(({ domain, key }) => {
      const old = storageGetItem(key);
      return old === null ? { domain, key, had: false } : { domain, key, had: true, print: textPrint(old) };
    }),
    plain: [...Object.values(TOMBSTONE_KEYS), ...(settings === null ? [] : [SETTINGS_STORAGE_KEY])].map((key) => ({ key, old: storageGetItem(key) })),
    ...(stamp === null ? {} : { runId: stamp.runId, pageId: stamp.pageId }),
  };
  const steps: ImportPlan["steps"] = [];
  // The shadows must hold the old texts the marker rolls back to.
  for (const { key } of writes) {
    const old = storageGetItem(key);
    if (old !== null) steps.push([shadowKeyOf(key), old]);
  }
  steps.push([IMPORT_MARKER_KEY, importMarkerText(marker)]);
  for (const { key, next } of writes) steps.push([key, next]);
  if (settings !== null) steps.push([SETTINGS_STORAGE_KEY, settings]);
  steps.push([IMPORT_MARKER_KEY, importMarkerText({ ...marker, phase: "done" })]);
  for (const { key, next } of writes) steps.push([shadowKeyOf(key), next]);
  steps.push([IMPORT_MARKER_KEY, null]);
  return { writes, settings, marker, steps };
}

/** Walks the plan's changes over the measured usage; passes when the fullest moment fits. */
function spaceCheck(plan: ImportPlan, stage: string): ImportSpaceCheck {
  const used = measureLocalStorageChars();
  if (used < 0) return { ok: true };
  const sizes = new Map<string, number>();
  let running = used;
  let peak = used;
  for (const [key, value] of plan.steps) {
    const before = sizes.get(key) ?? entrySize(key, storageGetItem(key));
    const after = entrySize(key, value);
    sizes.set(key, after);
    running += after - before;
    peak = Math.max(peak, running);
  }
  if (peak + STORAGE_RESERVE_CHARS <= LOCAL_STORAGE_LIMIT_CHARS) return { ok: true };
  perfLogLine(
    `data-import-space-fail stage=${stage} used_kchars=${kchars(used)} peak_kchars=${kchars(peak)} limit_kchars=${kchars(LOCAL_STORAGE_LIMIT_CHARS)}`,
  );
  return { ok: false, usedChars: used, peakChars: peak };
}

/** Whether the payload fits into local storage, written in the order a restore would use. */
export function checkImportSpace(payload: BackupPayload): ImportSpaceCheck {
  return spaceCheck(planImport(payload), "confirm");
}

// ---- Restore -----------------------------------------------------------------------------------

type Preserved = { ok: true; files: string[] } | { ok: false; files: string[] };

/**
 * Asks the snapshot store to keep every key's current value. Done when nothing changed the keys
 * meanwhile (another window may be writing); tried twice.
 */
async function preserveCurrentData(writes: readonly DomainWrite[]): Promise<Preserved> {
  const files: string[] = [];
  if (!isNativeHost()) {
    perfLogLine("data-import-preserve-skip why=no-native-host");
    return { ok: true, files };
  }
  for (let attempt = 0; attempt < 2; attempt += 1) {
    const seen = writes.map((write) => storageGetItem(write.key));
    for (const [index, write] of writes.entries()) {
      const raw = seen[index];
      if (raw === null) continue;
      try {
        files.push(await callCommand<string>("data_backup_preserve", { domain: write.domain, reason: "pre-import", raw }));
      } catch (error) {
        perfLogLine(`data-import-preserve-fail err=${errorToken(error)}`);
        return { ok: false, files };
      }
    }
    if (writes.every((write, index) => storageGetItem(write.key) === seen[index])) return { ok: true, files };
  }
  perfLogLine("data-import-preserve-fail why=changing");
  return { ok: false, files };
}

function releasedIdsOf(payload: BackupPayload): ReleasedIds {
  const release: ReleasedIds = {};
  if (payload.trays) {
    const { trayIds, itemIds } = collectImportTrayIds(payload.trays);
    release.tray = trayIds;
    release.trayItem = itemIds;
  }
  if (payload.widgets) release.widget = idsOf(payload.widgets);
  if (payload.todosByDate) {
    const todo = new Set<string>();
    for (const list of Object.values(payload.todosByDate)) for (const id of idsOf(list)) todo.add(id);
    release.todo = todo;
  }
  return release;
}

/** Puts back the keys already written, newest first; true when every one of them went back. */
function rollBack(done: readonly { key: string; old: string | null }[]): boolean {
  let complete = true;
  for (const { key, old } of [...done].reverse()) {
    const restored = old === null ? storageRemoveItem(key) : storageSetItem(key, old);
    if (!restored) complete = false;
  }
  return complete;
}

/**
 * A rollback that could not put everything back leaves a mix of old and new data in storage;
 * the snapshot copies taken before the import are what the user can go back to, so the log names
 * them and the toast says the data was kept.
 */
function reportIncompleteRollback(preservedFiles: readonly string[]): void {
  perfLogLine(`data-import-rollback-incomplete preserved=${preservedFiles.length > 0 ? preservedFiles.join(",") : "-"}`);
  showWarningToast({ key: "importRollbackKept" });
}

function importPending(preservedFiles: string[]): RestoreResult {
  perfLogLine("data-import-prepare-fail why=import-pending");
  return { ok: false, error: "prepare", preservedFiles };
}

const failureReason = (error: unknown): "space" | "write" => (isQuotaExceeded(error) ? "space" : "write");

/**
 * Makes each shadow hold its main text as it is now, the text a crash rolls back to; throws the
 * storage's error when one cannot be written.
 */
function alignShadowsWithMains(writes: readonly DomainWrite[]): void {
  for (const { key } of writes) {
    const old = storageGetItem(key);
    if (old !== null && readBackupRaw(key) !== old) storageSetItemOrThrow(shadowKeyOf(key), old);
  }
}

/**
 * Copies the new texts to their shadows. A shadow that cannot follow is removed rather than left
 * with the old data (a store would reload that data from it), retried, and reported.
 */
function mirrorImportedShadows(writes: readonly DomainWrite[]): boolean {
  let complete = true;
  for (const { key, next } of writes) {
    try {
      storageSetItemOrThrow(shadowKeyOf(key), next);
    } catch (error) {
      complete = false;
      storageRemoveItem(shadowKeyOf(key));
      scheduleStorageRetry(`backup:${key}`, () => mirrorMainToBackup(key));
      perfLogLine(`data-import-mirror-fail key=${key} reason=${failureReason(error)} err=${errorToken(error)}`);
      showWarningToast({ key: "saveFailed", cause: isQuotaExceeded(error) ? "storage-full" : "other" });
    }
  }
  return complete;
}

/**
 * Replaces the domains the payload holds, and its settings, with the payload's content: all of it
 * or, after a failure or a crash at any step, none of it.
 */
export async function restoreBackupFile(payload: BackupPayload): Promise<RestoreResult> {
  if (!spaceCheck(planImport(payload), "pre").ok) return { ok: false, error: "space", preservedFiles: [] };
  // An earlier import's marker names keys and old texts of its own: one import at a time.
  if (!(await settleEarlierImport())) return importPending([]);

  // The marker names this page: a page of the other window that loads while the import writes
  // leaves it. Without the name it would take the import for one that died, so none goes on.
  let stamp: PageStamp | null = null;
  if (isNativeHost()) {
    try {
      stamp = await currentPageStamp();
    } catch (error) {
      perfLogLine(`data-import-stamp-fail err=${errorToken(error)}`);
      return { ok: false, error: "prepare", preservedFiles: [] };
    }
  }

  const preserved = await preserveCurrentData(domainWrites(payload));
  const preservedFiles = preserved.files;
  if (!preserved.ok) return { ok: false, error: "prepare", preservedFiles };

  // From here on nothing awaits: no other work of this page comes between the steps.
  const plan = planImport(payload, stamp);
  if (!spaceCheck(plan, "write").ok) return { ok: false, error: "space", preservedFiles };
  const { writes, settings, marker } = plan;
  // The other window's import may have begun while this one waited for the snapshot store.
  if (storageGetItem(IMPORT_MARKER_KEY) !== null) return importPending(preservedFiles);
  try {
    alignShadowsWithMains(writes);
    storageSetItemOrThrow(IMPORT_MARKER_KEY, importMarkerText(marker));
  } catch (error) {
    const reason = failureReason(error);
    perfLogLine(`data-import-write-fail key=${IMPORT_MARKER_KEY} reason=${reason} err=${errorToken(error)} undone=0 rollback=ok`);
    return { ok: false, error: reason, preservedFiles };
  }

  const release = releaseDeletedIds(releasedIdsOf(payload));
  if (!release) {
    perfLogLine("data-import-release-fail");
    storageRemoveItem(IMPORT_MARKER_KEY);
    return { ok: false, error: "prepare", preservedFiles };
  }

  const changes = [...writes.map(({ key, next }) => ({ key, next })), ...(settings === null ? [] : [{ key: SETTINGS_STORAGE_KEY, next: settings }])];
  const before = changes.map(({ key }) => ({ key, old: storageGetItem(key) }));
  const done: typeof before = [];
  let failedKey = "-";
  try {
    for (const [index, change] of changes.entries()) {
      failedKey = change.key;
      storageSetItemOrThrow(change.key, change.next);
      done.push(before[index]);
    }
    failedKey = IMPORT_MARKER_KEY;
    storageSetItemOrThrow(IMPORT_MARKER_KEY, importMarkerText({ ...marker, phase: "done" }));
  } catch (error) {
    const complete = rollBack(done);
    release.undo();
    const reason = failureReason(error);
    perfLogLine(
      `data-import-write-fail key=${failedKey} reason=${reason} err=${errorToken(error)} undone=${done.length} rollback=${complete ? "ok" : "fail"}`,
    );
    // An incomplete rollback keeps the marker, and this page tries the rest again from the shadows.
    if (complete) {
      storageRemoveItem(IMPORT_MARKER_KEY);
      return { ok: false, error: reason, preservedFiles };
    }
    reportIncompleteRollback(preservedFiles);
    settleOwnImportMarker(importMarkerText(marker));
    return { ok: false, error: "rollback", preservedFiles };
  }

  // Every key holds the import: from here a crash is finished by the page that settles the marker, not undone.
  mirrorImportedShadows(writes);
  let recorded = 0;
  for (const [index, write] of writes.entries()) {
    if (before[index].old === write.next) continue;
    recordMainWrite(write.domain, write.next);
    recorded += 1;
  }
  if (recorded > 0) flushPendingFileBackups();
  storageRemoveItem(IMPORT_MARKER_KEY);
  perfLogLine(`data-import domains=${writes.length > 0 ? writes.map((write) => write.domain).join(",") : "-"} recorded=${recorded}`);
  notifyDataStorageChanged(["todos", "widgets", "trays"]);

  return { ok: true, counts: { todos: countTodos(loadTodos()), widgets: countMemos(loadWidgets().widgets), trays: loadTrays().length } };
}
