// What the board's more menu does when the user exports, picks a file to import, confirms or
// cancels: the flows run here, the menu only holds the marks and shows the outcome.

import type { Dictionary } from "@/core/i18n/locales";
import { trackBackupExportResult, trackBackupImportResult } from "@/diagnostics/analytics/analyticsEvents";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { isNativeHost } from "@/core/host/isNativeHost";
import {
  DROPS_RUNNING_ERROR,
  journalBatchBegin,
  journalBatchEnded,
  journalCancelAll,
  journalEntryAdd,
  journalRelease,
  journalSnapshot,
  type JournalSnapshot,
} from "@/trays/dropJournalClient";
import { checkImportSpace, restoreBackupFile } from "./backupPayload";
import { exportOutcomeMessage, runExportIfHosted, type ExportOutcome } from "./exportFlow";
import {
  commitPreparedImport,
  importFailureMessage,
  prepareBackupImport,
  releasePreparedImport,
  type PrepareResult,
  type PreparedImport,
} from "./importFlow";

export type BackupProgressKind = "export" | "import";

export type ProgressDisplay = { update(fraction: number): void; end(): void };

export type StatusMessage = { type: "success" | "error"; message: string };

/** The menu's state as the actions see it. */
export type BackupMenuControls = {
  dictionary(): Dictionary;
  isBusy(): boolean;
  setBusy(busy: boolean): void;
  /** Set by every close of the menu; the import's cancel signal. */
  isClosingMarked(): boolean;
  clearClosingMark(): void;
  setStatus(status: StatusMessage | null): void;
  beginProgress(kind: BackupProgressKind): ProgressDisplay;
  pending(): PreparedImport | null;
  setPending(prepared: PreparedImport | null): void;
  isConfirming(): boolean;
  setConfirming(confirming: boolean): void;
};

const success = (message: string): StatusMessage => ({ type: "success", message });
const failure = (message: string): StatusMessage => ({ type: "error", message });

export async function exportFromMenu(menu: BackupMenuControls): Promise<void> {
  menu.setBusy(true);
  menu.setStatus(null);
  const progress = menu.beginProgress("export");
  try {
    let outcome: ExportOutcome | undefined;
    try {
      outcome = await runExportIfHosted((fraction) => progress.update(fraction));
    } catch (error) {
      perfLogLine(`backup-export-fail err=${errorToken(error)}`);
    }
    trackBackupExportResult(outcome?.ok ? "success" : "error");
    const t = menu.dictionary();
    if (!outcome) menu.setStatus(failure(t.dataExportErrorOther));
    else menu.setStatus(outcome.ok ? success(exportOutcomeMessage(t, outcome)) : failure(exportOutcomeMessage(t, outcome)));
  } finally {
    progress.end();
    menu.setBusy(false);
  }
}

/** The file input's change: prepares the picked file and, when it is sound, asks to confirm. */
export async function importPickedFile(menu: BackupMenuControls, input: HTMLInputElement): Promise<void> {
  const file = input.files?.[0];
  // Reset so that picking the same file again fires a change.
  input.value = "";
  if (!file || menu.isBusy()) return;
  menu.setBusy(true);
  menu.clearClosingMark();
  menu.setStatus(null);
  const progress = menu.beginProgress("import");
  let result: PrepareResult;
  try {
    result = await prepareBackupImport(file, {
      onProgress: (fraction) => progress.update(fraction),
      isCancelled: () => menu.isClosingMarked(),
    });
  } catch (error) {
    perfLogLine(`backup-import-prepare-fail err=${errorToken(error)}`);
    result = { ok: false, error: "parse" };
  } finally {
    progress.end();
    menu.setBusy(false);
  }

  if (!result.ok) {
    if (result.error === "cancelled") return;
    if (result.error === "parse" || result.error === "empty" || result.error === "invalid" || result.error === "newer") {
      trackBackupImportResult("error", result.error === "empty" ? "empty" : "parse");
    }
    menu.setStatus(failure(importFailureMessage(menu.dictionary(), result)));
    return;
  }
  if (menu.isClosingMarked()) {
    await releasePreparedImport(result.prepared);
    return;
  }
  menu.setPending(result.prepared);
}

/**
 * The drop journal's entries belong to the data being replaced: an entry left for the next start
 * would bring an old item back into the imported trays. So the journal is emptied before anything
 * changes, and a journal that cannot be emptied stops the import there. The shell refuses to empty
 * it while a drop of a live page runs (that drop would go on into the imported trays), and once
 * emptied holds off other pages' drops until the import lets go (`journalRelease`). What it held
 * is kept in memory and put back when the commit or the restore fails afterwards, so the old data
 * keeps the recovery of its interrupted drops. Only what still runs is put back: a batch whose drop
 * ended meanwhile stays ended, or the next start would announce its files as not saved.
 */
async function cancelDropJournal(): Promise<{ ok: true; putBack: () => Promise<void> } | { ok: false; dropsRunning: boolean }> {
  if (!isNativeHost()) return { ok: true, putBack: async () => undefined };
  let held: JournalSnapshot;
  try {
    held = await journalSnapshot();
    await journalCancelAll();
  } catch (error) {
    perfLogLine(`backup-import-journal-cancel-fail err=${errorToken(error)}`);
    return { ok: false, dropsRunning: (error instanceof Error ? error.message : String(error)) === DROPS_RUNNING_ERROR };
  }
  const putBack = async () => {
    try {
      // Entries first: an entry of an open batch would count on that batch a second time.
      for (const entry of held.entries) await journalEntryAdd(entry);
      for (const batch of held.batches) if (!journalBatchEnded(batch.batchId)) await journalBatchBegin(batch);
    } catch (error) {
      perfLogLine(`backup-import-journal-restore-fail entries=${held.entries.length} batches=${held.batches.length} err=${errorToken(error)}`);
    }
  };
  return { ok: true, putBack };
}

/**
 * The confirm dialog's confirm: the space check, the drop journal, the stored files, then the
 * data; each failure stops there with its own message, and only a whole import reads "complete".
 */
export async function confirmImport(menu: BackupMenuControls): Promise<void> {
  const prepared = menu.pending();
  if (!prepared || menu.isConfirming()) return;
  menu.setConfirming(true);
  const t = menu.dictionary();
  const endWith = async (status: StatusMessage) => {
    menu.setPending(null);
    await releasePreparedImport(prepared);
    menu.setStatus(status);
  };
  let journalHeld = false;
  try {
    if (!checkImportSpace(prepared.data).ok) return await endWith(failure(t.dataImportErrorStorageFull));
    const journal = await cancelDropJournal();
    if (!journal.ok) return await endWith(failure(journal.dropsRunning ? t.dataImportErrorDropsRunning : t.dataImportErrorJournal));
    journalHeld = true;
    const committed = await commitPreparedImport(prepared);
    if (!committed.ok) {
      perfLogLine(`backup-import-commit-fail err=${committed.detail}`);
      await journal.putBack();
      return await endWith(failure(t.dataImportErrorCommit));
    }
    let restored: Awaited<ReturnType<typeof restoreBackupFile>>;
    try {
      restored = await restoreBackupFile(prepared.data);
    } catch (error) {
      perfLogLine(`backup-import-restore-fail err=${errorToken(error)}`);
      await journal.putBack();
      return await endWith(failure(t.dataImportErrorJournal));
    }
    if (!restored.ok) {
      await journal.putBack();
      return await endWith(failure(restored.error === "space" ? t.dataImportErrorStorageFull : t.dataImportErrorJournal));
    }
    trackBackupImportResult("success");
    await endWith(success(t.dataImportSuccessMessage(prepared.counts)));
  } finally {
    // Drops may begin again: into the imported data, or into the old data put back.
    if (journalHeld) await journalRelease();
    menu.setConfirming(false);
  }
}

/** The confirm dialog's cancel, and every close of the menu. */
export function cancelPreparedImport(menu: BackupMenuControls): void {
  const prepared = menu.pending();
  menu.setPending(null);
  if (prepared && !menu.isConfirming()) void releasePreparedImport(prepared);
}
