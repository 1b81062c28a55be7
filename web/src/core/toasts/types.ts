/** "importing": the drop journal refused the batch because a backup import is changing the data. */
export type DropReason = "disk" | "failed" | "tooLarge" | "overTotal" | "overCount" | "folder" | "unreadable" | "importing";

/** The text of a toast, named by its key with the values that key needs. */
export type ToastMessage =
  | { key: "dropProgressSingle"; percent: number | null }
  | { key: "dropProgressCount"; done: number; total: number }
  | { key: "dropSuccessSingle" }
  | { key: "dropSuccessCount"; count: number }
  | {
      key: "dropResult";
      added: number;
      notAdded: number;
      reasons: { reason: DropReason; count: number }[];
      tooLargeOne?: { name: string; bytes: number };
      /** Files of a drop past the shell's cap, never looked at (also counted in notAdded). */
      leftOut?: number;
    }
  /** `canRetry` false: trying again would not help, so the toast does not ask for it. */
  | { key: "deleteRefused"; canRetry?: boolean }
  | { key: "moveRefused"; canRetry?: boolean }
  | { key: "startupInterrupted"; count: number }
  | { key: "startupRecoverFailed"; count: number }
  | { key: "startupJournalUnreadable" }
  | { key: "saveFailed"; cause: "storage-full" | "other" }
  | { key: "importRollbackKept" }
  /** A drop refused while a backup import changes the data; `files`: a drop of files, else of text or links. */
  | { key: "dropImportRunning"; files: boolean };

export type AppToastKind = "progress" | "success" | "warning";

export type AppToast = { kind: AppToastKind; message: ToastMessage };
