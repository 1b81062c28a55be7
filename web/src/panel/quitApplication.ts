import { callCommand } from "@/core/host/command";
import { flushFileBackupsBeforeQuit } from "@/data/fileBackupQueue";
import { perfAction, perfFlushNow } from "@/diagnostics/perfLogLine";

/**
 * The panel's way out of the program: note the action, send the diagnostic lines, wait (at most
 * 1 s) for the queued file backups, then ask the native side to quit. Answers false when the quit
 * command failed, for the caller's fallback. Only for the native host.
 */
export async function quitApplication(action: string): Promise<boolean> {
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
