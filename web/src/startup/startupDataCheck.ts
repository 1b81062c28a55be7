// The start-up check of the three data domains against the native snapshot store: each domain's
// local-storage text is classified, compared by revision with the best snapshot, and, where the
// local text is missing, damaged, empty or older, the snapshot is restored after the local text
// was preserved. Every decision is one diagnostic line; nothing is shown to the user.

import { collectImportTrayIds, idsOf } from "@/backup/backupPayload";
import { importWriting } from "@/data/importMarkerRecord";
import { settleInterruptedImport } from "@/data/importSettle";
import { callCommand } from "@/core/host/command";
import { storageSetItem } from "@/core/storage/storage";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { loadTrays, saveTrays } from "@/trays/trayStore";
import { queueInitialFileBackup } from "@/data/snapshotQueue";
import { BACKUP_DOMAINS, readStorageRevisions, setStorageRevision, type StorageRevisions } from "@/data/revisions";
import { MAIN_STORAGE_KEYS } from "@/data/shadowCopies";
import { notifyDataStorageChanged, type DataDomain } from "@/data/storageChangeBus";
import { releaseDeletedIds, type ReleasedIds } from "@/data/tombstones";
import { loadTodos, saveTodos } from "@/todos/todoStore";
import { loadWidgets, saveWidgets } from "@/memos/widgetStore";

const STATUS_WAIT_MS = 3000;

export type DomainSnapshot = { domain: string; source: string; fileName: string; rev: number; savedAtMs: number; len: number };

type BackupStatus = { domains: DomainSnapshot[]; notes: string[] };

export type MainTextClass = "missing" | "corrupt" | "empty" | "data";

export type BackupCheckDecision = {
  action: "none" | "snapshot" | "align-rev" | "restore-candidate";
  reason: string;
  preserveFile: boolean;
};

export type DataCheckOptions = {
  /**
   * True once the gate has opened at its time cap: the stores may have loaded (and the user typed)
   * since the domain was classified, so a restore must merge and announce instead of overwriting.
   */
  storesMayHaveLoaded?: () => boolean;
};

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** What a domain's main text holds, by the domain's own shape. */
export function classifyMainText(domain: DataDomain, text: string | null): MainTextClass {
  if (text === null) return "missing";
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return "corrupt";
  }
  if (domain === "todos") {
    if (!isPlainObject(parsed)) return "corrupt";
    return Object.values(parsed).some((value) => Array.isArray(value) && value.length > 0) ? "data" : "empty";
  }
  if (!Array.isArray(parsed)) return "corrupt";
  return parsed.length > 0 ? "data" : "empty";
}

const decision = (action: BackupCheckDecision["action"], reason: string, preserveFile = false): BackupCheckDecision => ({
  action,
  reason,
  preserveFile,
});

/** The decision table: the main text's class, the best snapshot's revision and the local revision. */
export function decideSnapshotCheck(main: MainTextClass, snapshotRev: number | null, localRev: number | undefined): BackupCheckDecision {
  if (snapshotRev === null) return main === "data" ? decision("snapshot", "no-backup") : decision("none", "no-backup");
  if (main === "missing") return decision("restore-candidate", "main-missing");
  if (main === "corrupt") return decision("restore-candidate", "main-corrupt");
  if (main === "empty") {
    if (localRev === undefined) return decision("restore-candidate", "main-empty-no-rev");
    return localRev < snapshotRev ? decision("restore-candidate", "main-empty-older") : decision("none", "main-empty-newer");
  }
  if (localRev === undefined) return decision("align-rev", "main-no-rev", true);
  if (localRev < snapshotRev) return decision("restore-candidate", "main-older");
  return localRev === snapshotRev ? decision("none", "same-rev") : decision("none", "main-newer");
}

function readMain(domain: DataDomain): string | null {
  try {
    return window.localStorage.getItem(MAIN_STORAGE_KEYS[domain]);
  } catch {
    return null;
  }
}

const revText = (rev: number | undefined | null): string => (rev === undefined || rev === null ? "-" : String(rev));

function withTimeout<T>(promise: Promise<T>, ms: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error("timeout")), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

const readSnapshotData = (snapshot: DomainSnapshot): Promise<string> =>
  callCommand<string>("data_backup_read", { domain: snapshot.domain, source: snapshot.source, fileName: snapshot.fileName });

/** The ids a restored text brings back, per tombstone kind. Throws when the text cannot be walked. */
function restoredIds(domain: DataDomain, text: string): ReleasedIds {
  const parsed: unknown = JSON.parse(text);
  if (domain === "todos") {
    if (!isPlainObject(parsed)) throw new Error("not-an-object");
    const todo = new Set<string>();
    for (const list of Object.values(parsed)) if (Array.isArray(list)) for (const id of idsOf(list)) todo.add(id);
    return { todo };
  }
  if (!Array.isArray(parsed)) throw new Error("not-a-list");
  if (domain === "widgets") return { widget: idsOf(parsed) };
  const { trayIds, itemIds } = collectImportTrayIds(parsed);
  return { tray: trayIds, trayItem: itemIds };
}

function releaseRestoredIds(domain: DataDomain, text: string, prefix: string): void {
  let release: ReleasedIds;
  try {
    release = restoredIds(domain, text);
  } catch (error) {
    perfLogLine(`data-backup-restore-release-fail ${prefix} err=${errorToken(error)}`);
    return;
  }
  const given = Object.values(release).reduce((sum, ids) => sum + (ids?.size ?? 0), 0);
  const result = releaseDeletedIds(release);
  perfLogLine(`data-backup-restore-release ${prefix} ids=${given} result=${result ? "ok" : "fail"}`);
}

/**
 * The domain's store saves what it holds now over the restored text: its save merges with the
 * stored records, so what was typed since the stores loaded stays, and the snapshot's records
 * come back beside it.
 */
function mergeStoreRecordsOver(domain: DataDomain, restore: () => void): void {
  if (domain === "todos") {
    const held = loadTodos();
    restore();
    saveTodos(held);
  } else if (domain === "widgets") {
    const held = loadWidgets();
    restore();
    if (held.success) saveWidgets(held.widgets);
  } else {
    const held = loadTrays();
    restore();
    saveTrays(held);
  }
}

type RestoreInput = {
  domain: DataDomain;
  main: string | null;
  localRev: number | undefined;
  snapshot: DomainSnapshot;
  reason: string;
  storesMayHaveLoaded: () => boolean;
};

async function restoreDomain({ domain, main, localRev, snapshot, reason, storesMayHaveLoaded }: RestoreInput): Promise<void> {
  const prefix = `domain=${domain} reason=${reason} ls_rev=${revText(localRev)} file_rev=${snapshot.rev} source=${snapshot.source}`;
  const data = await readSnapshotData(snapshot);
  const kind = classifyMainText(domain, data);
  if (kind === "missing" || kind === "corrupt") {
    perfLogLine(`data-backup-restore-skip ${prefix} why=backup-invalid`);
    return;
  }
  const mainKind = classifyMainText(domain, main);
  if (kind === "empty" && mainKind === "data") {
    perfLogLine(`data-backup-restore-skip ${prefix} why=backup-empty`);
    return;
  }
  if (data === main) {
    if (localRev === undefined || localRev < snapshot.rev) setStorageRevision(domain, snapshot.rev);
    perfLogLine(`data-backup-check ${prefix} action=align-rev why=same-content`);
    return;
  }
  if (main !== null) {
    try {
      await callCommand("data_backup_preserve", { domain, reason: `before-restore-${reason}`, raw: main });
    } catch (error) {
      perfLogLine(`data-backup-restore-skip ${prefix} why=preserve-failed err=${errorToken(error)}`);
      return;
    }
  }

  const key = MAIN_STORAGE_KEYS[domain];
  const late = storesMayHaveLoaded();
  let written = false;
  const writeSnapshot = () => {
    written = storageSetItem(key, data);
    if (!written) return;
    // Saves made since the stores loaded raised the revision and may have sent it to the snapshot
    // store already; going below it would make the next sends "stale".
    setStorageRevision(domain, late ? Math.max(snapshot.rev, readStorageRevisions()[domain] ?? 0) : snapshot.rev);
    if (localRev !== undefined && snapshot.rev > localRev) releaseRestoredIds(domain, data, prefix);
  };
  if (late && readMain(domain) !== main) mergeStoreRecordsOver(domain, writeSnapshot);
  else writeSnapshot();
  if (!written) {
    perfLogLine(`data-backup-restore-fail ${prefix} why=write-failed`);
    return;
  }
  perfLogLine(`data-backup-restore ${prefix} chars=${data.length}${late ? " late=announced" : ""}`);
  // Stores that loaded before this restore hold the old text: every window reloads the domain.
  if (late) notifyDataStorageChanged([domain]);
}

async function alignRevision(domain: DataDomain, main: string, snapshot: DomainSnapshot, check: string, reason: string): Promise<void> {
  let same = false;
  try {
    same = (await readSnapshotData(snapshot)) === main;
  } catch (error) {
    perfLogLine(`data-backup-check ${check} read-failed err=${errorToken(error)}`);
  }
  if (!same) {
    try {
      await callCommand("data_backup_preserve", { domain, reason: "uncertain-main-no-rev", raw: null });
    } catch (error) {
      perfLogLine(`data-backup-check ${check} action=keep why=${reason} preserve=failed err=${errorToken(error)}`);
      return;
    }
  }
  setStorageRevision(domain, snapshot.rev);
  perfLogLine(`data-backup-check ${check} action=align-rev why=${reason}${same ? "-same-content" : ""}`);
}

async function checkDomain(
  domain: DataDomain,
  snapshot: DomainSnapshot | undefined,
  revisions: StorageRevisions,
  storesMayHaveLoaded: () => boolean,
): Promise<void> {
  const main = readMain(domain);
  const localRev = revisions[domain];
  const verdict = decideSnapshotCheck(classifyMainText(domain, main), snapshot?.rev ?? null, localRev);
  const check = `domain=${domain} ls_rev=${revText(localRev)} file_rev=${revText(snapshot?.rev)} source=${snapshot?.source ?? "-"}`;
  switch (verdict.action) {
    case "none":
      perfLogLine(`data-backup-check ${check} action=none why=${verdict.reason}`);
      return;
    case "snapshot":
      if (localRev === undefined) setStorageRevision(domain, 0);
      queueInitialFileBackup(domain, localRev ?? 0, main ?? "");
      perfLogLine(`data-backup-check ${check} action=snapshot why=${verdict.reason}`);
      return;
    case "align-rev":
      if (snapshot && main !== null) await alignRevision(domain, main, snapshot, check, verdict.reason);
      return;
    case "restore-candidate":
      if (snapshot) await restoreDomain({ domain, main, localRev, snapshot, reason: verdict.reason, storesMayHaveLoaded });
  }
}

/** Never rejects: every failure is one diagnostic line and the start goes on. */
export async function checkDomainsAgainstSnapshots(options: DataCheckOptions = {}): Promise<void> {
  const storesMayHaveLoaded = options.storesMayHaveLoaded ?? (() => false);
  // An import cut short by a crash is undone (or finished) first: the domains are compared with
  // their snapshots only once they hold all old or all new data. The marker of an import whose
  // page is still there (the other window's) is that page's own.
  await settleInterruptedImport();
  let status: BackupStatus;
  try {
    status = await withTimeout(callCommand<BackupStatus>("data_backup_status"), STATUS_WAIT_MS);
  } catch (error) {
    perfLogLine(`data-backup-check-skip why=status-failed err=${errorToken(error)}`);
    return;
  }
  for (const note of status.notes ?? []) perfLogLine(`data-backup-note ${note}`);
  const revisions = readStorageRevisions();
  for (const domain of BACKUP_DOMAINS) {
    // The other window's import is writing this domain: its text is half written, and a restore
    // here would change it under that import.
    if (importWriting(MAIN_STORAGE_KEYS[domain])) {
      perfLogLine(`data-backup-check-skip domain=${domain} why=import-writing`);
      continue;
    }
    const snapshot = (status.domains ?? []).find((item) => item.domain === domain);
    try {
      await checkDomain(domain, snapshot, revisions, storesMayHaveLoaded);
    } catch (error) {
      perfLogLine(`data-backup-check-error domain=${domain} err=${errorToken(error)}`);
    }
  }
}
