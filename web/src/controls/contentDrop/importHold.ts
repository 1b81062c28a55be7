// While a backup import changes the data, every zone that would add data refuses a drop at once:
// the import replaces todos, memos and trays, and the drop journal begins no drop's batch meanwhile.
// The shell tells each drop whether an import holds (read from the journal as the drop lands), so
// the refusal never depends on when a window heard of the import; the drag's source is told the
// drop failed, and the user why.

import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { showWarningToast } from "@/core/toasts/toastState";
import { dropHold } from "@/shell/fileDrop";

/** Whether `event` lands while an import holds the data; when it does, the user is told that
 * `what` cannot be added now, and the zone must leave the drop untaken. */
export function refusedWhileImporting(event: DragEvent, what: "files" | "content"): boolean {
  if (dropHold(event) !== "import") return false;
  perfLogLine(`drop-refused why=import kind=${what}`);
  showWarningToast({ key: "dropImportRunning", files: what === "files" });
  return true;
}
