// Why a dropped file was not added: the store's reasons as the drop's result toast names them, a
// journal failure (which stops the rest of the batch), and a file stopped by an earlier failure.

import { errorToken } from "@/core/perfLog/logToken";
import type { DropReason } from "@/core/toasts/types";
import { shortErrorText, TrayStoreError } from "./trayAssetClient";

/** The drop journal could not record the file; nothing more of its batch is stored or added. */
export class JournalFailure extends Error {
  constructor(readonly cause: unknown) {
    super(errorToken(cause));
    this.name = "JournalFailure";
  }
}

/** A file not stored because its batch was stopped before its turn. */
export class StoppedByBatch extends Error {
  constructor() {
    super("stopped");
    this.name = "StoppedByBatch";
  }
}

/** A store the journal refused to list in the batch fails as the journal, which stops the batch. */
export function storeFailure(error: unknown): unknown {
  const text = error instanceof TrayStoreError ? error.message.replace(/^unknown:/, "") : shortErrorText(error);
  return text.startsWith("journal:") ? new JournalFailure(text.slice("journal:".length)) : error;
}

/** The reason a file counts under in the result toast, and the detail its diagnostic line gives. */
export function dropFailureOf(error: unknown): { reason: DropReason; detail: string } {
  if (error instanceof StoppedByBatch) return { reason: "failed", detail: "stopped" };
  if (error instanceof TrayStoreError) {
    const reason: DropReason =
      error.reason === "too-large"
        ? "tooLarge"
        : error.reason === "empty" || error.reason === "read-failed"
          ? "unreadable"
          : error.reason === "disk-space" || error.reason === "disk-full"
            ? "disk"
            : "failed";
    return { reason, detail: error.reason };
  }
  if (error instanceof JournalFailure) return { reason: "failed", detail: "journal" };
  return { reason: "failed", detail: errorToken(error) };
}
