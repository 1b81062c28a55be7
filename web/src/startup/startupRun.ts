// The start-up work that the data gate waits for, once per document: in the main window inside
// the native host, the check of the data domains against their snapshot files, then the
// migration of inline tray images, then the drop-journal recovery. The gate waits at most 10 s;
// what is left then goes on in the background, and a restore that comes that late merges with
// what the stores hold and announces itself (see the data check).

import { isNativeHost } from "@/core/host/isNativeHost";
import { MAIN_WINDOW_LABEL } from "@/core/host/windowLabels";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { loadWebview } from "@/shell/modules";
import { runInlineImageMigration } from "@/trays/inlineImageMigration";
import { recoverDropJournalAtStartup } from "@/trays/startupRecovery";
import { checkDomainsAgainstSnapshots } from "./startupDataCheck";

export const STARTUP_GATE_CAP_MS = 10_000;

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
  if (label !== MAIN_WINDOW_LABEL) return;

  let gateOpen = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const capped = new Promise<void>((resolve) => {
    timer = setTimeout(() => {
      gateOpen = true;
      perfLogLine("data-backup-check-slow why=gate-timeout");
      resolve();
    }, STARTUP_GATE_CAP_MS);
  });
  const sequence = startupSequence(() => gateOpen).finally(() => clearTimeout(timer));
  await Promise.race([sequence, capped]);
}
