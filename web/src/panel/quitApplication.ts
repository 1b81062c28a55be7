import { callCommand } from "@/core/host/command";
import { flushFileBackupsBeforeQuit } from "@/data/fileBackupQueue";
import { flushPendingEdits } from "@/data/pendingEdits";
import { perfAction, perfFlushNow } from "@/diagnostics/perfLogLine";

/**
 * The panel's way out of the program: note the action, send the diagnostic lines, wait (at most
 * 1 s) for the queued file backups, then ask the native side to quit. Answers false when the quit
 * command failed, for the caller's fallback. Only for the native host.
 */
export async function quitApplication(action: string): Promise<boolean> {
  // What the editors hold goes to the stores, and so into the backups sent below.
  flushPendingEdits();
  perfAction(action);
  perfFlushNow();
  await flushFileBackupsBeforeQuit();
  try {
    await callCommand("quit_application");
    return true;
  } catch {
    return false;
  }
}
