import type { Dictionary } from "@/core/i18n/locales";
import type { DropReason, ToastMessage } from "./types";

export type ToastLines = [string] | [string, string];

const SHORT_NAME_MAX = 28;
const SHORT_NAME_KEEP = 24;
const EXTENSION_MAX = 8;
const GIB = 1_073_741_824;
const MIB = 1_048_576;

/** A long file name cut to 25 characters, keeping a short extension visible. */
export function shortFileName(name: string): string {
  if (name.length <= SHORT_NAME_MAX) return name;
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 && name.length - dot <= EXTENSION_MAX ? name.slice(dot) : "";
  return `${name.slice(0, SHORT_NAME_KEEP - extension.length)}…${extension}`;
}

export function fileSizeText(bytes: number): string {
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(1)}GB`;
  return `${Math.round(bytes / MIB)}MB`;
}

function singleReasonLine(t: Dictionary, message: Extract<ToastMessage, { key: "dropResult" }>): string {
  const [{ reason, count }] = message.reasons;
  switch (reason as DropReason | string) {
    case "overCount":
      return message.leftOut ? t.trayDropReasonLeftOut(message.leftOut) : t.trayDropReasonOverCount;
    case "tooLarge":
      return message.tooLargeOne
        ? t.trayDropReasonTooLargeOne(shortFileName(message.tooLargeOne.name), fileSizeText(message.tooLargeOne.bytes))
        : t.trayDropReasonTooLargeMany(count);
    case "overTotal":
      return t.trayDropReasonOverTotal;
    case "disk":
      return t.trayDropReasonDisk;
    case "folder":
      return t.trayDropReasonFolder;
    case "unreadable":
      return t.trayDropReasonUnreadable;
    case "importing":
      return t.dropImportRunningFiles;
    default:
      return t.trayDropReasonFailed;
  }
}

function dropResultLines(t: Dictionary, message: Extract<ToastMessage, { key: "dropResult" }>): ToastLines {
  const first = message.added > 0 ? t.trayDropResultPartial(message.added, message.notAdded) : t.trayDropResultNone;
  const { reasons } = message;
  if (reasons.length === 0) return [first];
  if (reasons.length === 1) return [first, singleReasonLine(t, message)];
  const shown = reasons
    .slice(0, 2)
    .map(({ reason, count }) => t.trayDropReasonCount(t.trayDropReasonLabel(reason), count))
    .join(" · ");
  if (message.leftOut) return [first, t.trayDropReasonLeftOut(message.leftOut)];
  return [first, reasons.length > 2 ? `${shown} ${t.trayDropReasonMore}` : shown];
}

/** The one or two display lines of a toast in the given language. */
export function appToastLines(t: Dictionary, message: ToastMessage): ToastLines {
  switch (message.key) {
    case "dropProgressCount":
      return [t.trayDropProgressCount(message.done, message.total)];
    case "dropProgressSingle":
      return [t.trayDropProgressSingle(message.percent)];
    case "dropSuccessCount":
      return [t.trayDropSuccessCount(message.count)];
    case "dropSuccessSingle":
      return [t.trayDropSuccessSingle];
    case "dropResult":
      return dropResultLines(t, message);
    case "deleteRefused":
      return message.canRetry === false ? [t.trayDeleteRefusedTitle] : [t.trayDeleteRefusedTitle, t.trayDeleteRefusedBody];
    case "moveRefused":
      return message.canRetry === false ? [t.bulkMoveRefusedTitle] : [t.bulkMoveRefusedTitle, t.trayDeleteRefusedBody];
    case "startupInterrupted":
      return [t.trayStartupInterrupted(message.count), t.trayStartupAddAgain];
    case "startupRecoverFailed":
      return [t.trayStartupRecoverFailed(message.count), t.trayStartupAddAgain];
    case "startupJournalUnreadable":
      return [t.trayStartupJournalUnreadable, t.trayStartupCheckTrays];
    case "saveFailed":
      return [t.saveFailedTitle, message.cause === "storage-full" ? t.saveFailedStorageFull : t.saveFailedRestart];
    case "importRollbackKept":
      return [t.importRollbackTitle, t.importRollbackKept];
    case "dropImportRunning":
      return message.files ? [t.dropImportRunningFiles, t.dropImportAddLaterFiles] : [t.dropImportRunningContent, t.dropImportAddLaterContent];
  }
}
