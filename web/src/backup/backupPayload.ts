// The front end's side of a backup: one JSON document holding every todo, memo widget and tray
// and the settings. Built for an export, read and checked for an import, and written into local
// storage as one careful operation: the current data is preserved by the native snapshot store
// first, tombstones of the brought-back ids are released, the domains are written smallest growth
// first, and a failed write is rolled back.

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { loadSettings, saveSettings, SETTINGS_STORAGE_KEY, type Settings } from "@/core/settings/settings";
import {
  isQuotaExceeded,
  LOCAL_STORAGE_LIMIT_CHARS,
  measureLocalStorageChars,
  storageRemoveItem,
  storageSetItem,
  storageSetItemOrThrow,
} from "@/core/storage/storage";
import { showWarningToast } from "@/core/toasts/toastState";
import { flushPendingFileBackups, recordMainWrite } from "@/data/fileBackupQueue";
import { MAIN_STORAGE_KEYS, mirrorMainToBackup, shadowKeyOf } from "@/data/shadowCopies";
import { notifyDataStorageChanged, type DataDomain } from "@/data/storageChangeBus";
import { releaseDeletedIds, type ReleasedIds } from "@/data/tombstones";
import { loadTodos } from "@/data/todoStore";
import { loadWidgets } from "@/data/widgetStore";
import { errorToken } from "@/diagnostics/logToken";
import { perfLogLine } from "@/diagnostics/perfLogLine";
import { eachRawTrayLeaf } from "@/trays/rawTrayLeaves";
import { loadTrays } from "@/trays/trayStore";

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

function countsOf(payload: BackupPayload): BackupCounts {
  return {
    todos: payload.todosByDate ? countTodos(payload.todosByDate) : 0,
    widgets: payload.widgets?.length ?? 0,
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
  const counts = countsOf(data);
  if (counts.todos + counts.widgets + counts.trays === 0) return { ok: false, error: "empty" };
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

function currentValue(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function growthOf(key: string, next: string): number {
  const old = currentValue(key);
  return old === null ? key.length + next.length : next.length - old.length;
}

/** Smallest growth first, so a domain that shrinks makes room before one that grows. */
function byGrowth(writes: readonly DomainWrite[]): DomainWrite[] {
  return writes
    .map((write) => ({ write, growth: growthOf(write.key, write.next) }))
    .sort((a, b) => a.growth - b.growth)
    .map(({ write }) => write);
}

const kchars = (chars: number): number => Math.round(chars / 1024);

function spaceCheck(writes: readonly DomainWrite[], settings: PlainObject | undefined, stage: string): ImportSpaceCheck {
  const used = measureLocalStorageChars();
  if (used < 0) return { ok: true };
  let running = used;
  let peak = used;
  const add = (key: string, next: string) => {
    running += growthOf(key, next);
    peak = Math.max(peak, running);
  };
  for (const write of writes) add(write.key, write.next);
  for (const write of writes) add(shadowKeyOf(write.key), write.next);
  if (settings) add(SETTINGS_STORAGE_KEY, JSON.stringify(settings));
  if (peak + STORAGE_RESERVE_CHARS <= LOCAL_STORAGE_LIMIT_CHARS) return { ok: true };
  perfLogLine(
    `data-import-space-fail stage=${stage} used_kchars=${kchars(used)} peak_kchars=${kchars(peak)} limit_kchars=${kchars(LOCAL_STORAGE_LIMIT_CHARS)}`,
  );
  return { ok: false, usedChars: used, peakChars: peak };
}

/** Whether the payload fits into local storage, written in the order a restore would use. */
export function checkImportSpace(payload: BackupPayload): ImportSpaceCheck {
  return spaceCheck(byGrowth(domainWrites(payload)), payload.settings, "confirm");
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
    const seen = writes.map((write) => currentValue(write.key));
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
    if (writes.every((write, index) => currentValue(write.key) === seen[index])) return { ok: true, files };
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

/** Replaces the domains the payload holds, and its settings, with the payload's content. */
export async function restoreBackupFile(payload: BackupPayload): Promise<RestoreResult> {
  const writes = domainWrites(payload);
  if (!spaceCheck(byGrowth(writes), payload.settings, "pre").ok) return { ok: false, error: "space", preservedFiles: [] };

  const preserved = await preserveCurrentData(writes);
  const preservedFiles = preserved.files;
  if (!preserved.ok) return { ok: false, error: "prepare", preservedFiles };

  const release = releaseDeletedIds(releasedIdsOf(payload));
  if (!release) {
    perfLogLine("data-import-release-fail");
    return { ok: false, error: "prepare", preservedFiles };
  }

  const ordered = byGrowth(writes);
  if (!spaceCheck(ordered, payload.settings, "write").ok) {
    release.undo();
    return { ok: false, error: "space", preservedFiles };
  }

  const before = ordered.map((write) => ({ key: write.key, old: currentValue(write.key) }));
  const done: typeof before = [];
  for (const [index, write] of ordered.entries()) {
    try {
      storageSetItemOrThrow(write.key, write.next);
      done.push(before[index]);
    } catch (error) {
      const complete = rollBack(done);
      release.undo();
      const reason = isQuotaExceeded(error) ? "space" : "write";
      perfLogLine(
        `data-import-write-fail key=${write.key} reason=${reason} err=${errorToken(error)} undone=${done.length} rollback=${complete ? "ok" : "fail"}`,
      );
      if (complete) return { ok: false, error: reason, preservedFiles };
      reportIncompleteRollback(preservedFiles);
      return { ok: false, error: "rollback", preservedFiles };
    }
  }

  let recorded = 0;
  for (const [index, write] of ordered.entries()) {
    mirrorMainToBackup(write.key);
    if (before[index].old === write.next) continue;
    recordMainWrite(write.domain, write.next);
    recorded += 1;
  }
  if (recorded > 0) flushPendingFileBackups();
  if (payload.settings) saveSettings(payload.settings as Settings);
  perfLogLine(`data-import domains=${ordered.length > 0 ? ordered.map((write) => write.domain).join(",") : "-"} recorded=${recorded}`);
  notifyDataStorageChanged(["todos", "widgets", "trays"]);

  return { ok: true, counts: { todos: countTodos(loadTodos()), widgets: loadWidgets().widgets.length, trays: loadTrays().length } };
}
