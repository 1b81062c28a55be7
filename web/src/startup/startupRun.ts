// The start-up work that the data gate waits for, once per document: in the main window inside
// the native host, the check of the data domains against their snapshot files, then the
// migration of inline tray images, then the drop-journal recovery. The gate waits at most 10 s;
// what is left then goes on in the background, and a restore that comes that late merges with
// what the stores hold and announces itself (see the data check). The page loads again within one
// run of the program too (its web process ended, a hidden panel shown): the other window's stores
// and work are live then, so a restore merges and announces itself from the start, and the import
// marker and the drop journal's recovery settle only work whose page has gone. A page of another
// window settles that work too at its load (nothing else of the start-up work is its own). What a
// drop's settle found is told by the main window's page, once its toast has been seen for its
// whole time.

import { isNativeHost } from "@/core/host/isNativeHost";
import { currentProgramRun } from "@/core/host/programRun";
import { storageSetItem } from "@/core/storage/storage";
import { MAIN_WINDOW_LABEL } from "@/core/host/windowLabels";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { settleInterruptedImport } from "@/data/importSettle";
import { loadWebview } from "@/shell/modules";
import { runInlineImageMigration } from "@/trays/inlineImageMigration";
import { startDropNoticeTeller } from "@/trays/dropNoticeTeller";
import { recoverDropJournalAtStartup } from "@/trays/startupRecovery";
import { checkDomainsAgainstSnapshots } from "./startupDataCheck";

export const STARTUP_GATE_CAP_MS = 10_000;

/** The run whose start-up work last began in the main window. */
export const STARTUP_RUN_KEY = "om_startup_run_v1";

/** Whether the main window's start-up work began already in this run; marks that it has. */
async function startedBeforeInThisRun(): Promise<boolean> {
  const run = await currentProgramRun();
  if (run === null) return false;
  let last: string | null = null;
  try {
    last = window.localStorage.getItem(STARTUP_RUN_KEY);
  } catch {
    // Unreadable: taken as a first start; the steps themselves still pass over this run's records.
  }
  if (last === run) return true;
  storageSetItem(STARTUP_RUN_KEY, run);
  return false;
}

async function currentWindowLabel(): Promise<string> {
  const { getCurrentWebviewLabel } = await loadWebview();
  return getCurrentWebviewLabel();
}

/** The three steps in order; never rejects. */
async function startupSequence(storesMayHaveLoaded: () => boolean): Promise<void> {
  await checkDomainsAgainstSnapshots({ storesMayHaveLoaded });
  await runInlineImageMigration();
  try {
    await recoverDropJournalAtStartup();
  } catch (error) {
    perfLogLine(`tray-drop-recover-error err=${errorToken(error)}`);
  }
}

/** Resolves when `work` has ended or the cap has passed, whichever is first; the work goes on. */
async function capped(work: (capPassed: () => boolean) => Promise<void>): Promise<void> {
  let capPassed = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cap = new Promise<void>((resolve) => {
    timer = setTimeout(() => {
      capPassed = true;
      perfLogLine("data-backup-check-slow why=gate-timeout");
      resolve();
    }, STARTUP_GATE_CAP_MS);
  });
  const sequence = work(() => capPassed).finally(() => clearTimeout(timer));
  await Promise.race([sequence, cap]);
}

/** Another window's page: settles what pages that have gone left. Never rejects. */
async function settleDeadWork(): Promise<void> {
  // First, as in the main window: an import cut short leaves a mix of old and new data.
  await settleInterruptedImport();
  try {
    await recoverDropJournalAtStartup();
  } catch (error) {
    perfLogLine(`tray-drop-recover-error err=${errorToken(error)}`);
  }
}

/** Resolves when the gate may open: the work has ended, or the cap has passed. Never rejects. */
export async function runStartupWork(): Promise<void> {
  if (!isNativeHost()) return;
  let label: string;
  try {
    label = await currentWindowLabel();
  } catch (error) {
    perfLogLine(`data-backup-check-skip why=window-unknown err=${errorToken(error)}`);
    return;
  }
  if (label !== MAIN_WINDOW_LABEL) return capped(settleDeadWork);
  startDropNoticeTeller();
  await capped((capPassed) => startedBeforeInThisRun().then((reloaded) => startupSequence(() => reloaded || capPassed())));
}
