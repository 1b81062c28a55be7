// Overlapping drops of files share one drop group: one progress toast, shown once the group has
// run a while, and one result toast when its last batch ends. Batches of the group run one after
// another; a drop made meanwhile adds its files to the group's counts.

import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import {
  clearProgressToast,
  isProgressToastShown,
  showProgressToast,
  showSuccessToast,
  showWarningToast,
  TOAST_PROGRESS_DELAY_MS,
} from "@/core/toasts/toastState";
import type { ToastMessage } from "@/core/toasts/types";
import { dropResultMessage, type DropOutcome } from "./trayDropPlan";

const FAILURE_LINES_PER_GROUP = 10;

export type DropGroup = {
  total: number;
  done: number;
  added: number;
  outcomes: DropOutcome[];
  leftOut: number;
  timer: ReturnType<typeof setTimeout>;
  progressShown: boolean;
  percent: number | null;
  chain: Promise<void>;
  batches: number;
  failureLines: number;
};

let group: DropGroup | null = null;

function progressMessage(current: DropGroup): ToastMessage {
  return current.total === 1
    ? { key: "dropProgressSingle", percent: current.percent }
    : { key: "dropProgressCount", done: current.done, total: current.total };
}

/** Shows the group's counts in the progress toast, once that is shown. */
export function refreshProgress(current: DropGroup): void {
  if (current.progressShown) showProgressToast(progressMessage(current));
}

/** While the group holds a single file, the toast follows its upload in percent. */
export function uploadProgressOf(current: DropGroup): ((sent: number, size: number) => void) | undefined {
  if (current.total !== 1) return undefined;
  return (sent, size) => {
    current.percent = Math.min(99, Math.floor((sent / size) * 100));
    refreshProgress(current);
  };
}

/** Writes a failure's diagnostic line, up to a few per group. */
export function logFailureLine(current: DropGroup, line: string): void {
  if (current.failureLines >= FAILURE_LINES_PER_GROUP) return;
  current.failureLines += 1;
  perfLogLine(line);
}

function currentGroup(): DropGroup {
  if (group) return group;
  const created: DropGroup = {
    total: 0,
    done: 0,
    added: 0,
    outcomes: [],
    leftOut: 0,
    progressShown: false,
    percent: null,
    chain: Promise.resolve(),
    batches: 0,
    failureLines: 0,
    timer: setTimeout(() => {
      if (group !== created) return;
      created.progressShown = true;
      showProgressToast(progressMessage(created));
    }, TOAST_PROGRESS_DELAY_MS),
  };
  group = created;
  return created;
}

/** Nothing of the group was added, all because a backup import began changing the data: the toast
 * says so as a drop refused at once does. */
function onlyRefusedForImport(ended: DropGroup): boolean {
  return ended.added === 0 && ended.leftOut === 0 && ended.outcomes.every((outcome) => outcome.reason === "importing");
}

function endGroup(ended: DropGroup): void {
  clearTimeout(ended.timer);
  if (group === ended) group = null;
  if (ended.outcomes.length > 0 || ended.leftOut > 0) {
    clearProgressToast();
    showWarningToast(onlyRefusedForImport(ended) ? { key: "dropImportRunning", files: true } : dropResultMessage(ended.added, ended.outcomes, ended.leftOut));
  } else if (ended.progressShown || isProgressToastShown()) {
    showSuccessToast(ended.total === 1 ? { key: "dropSuccessSingle" } : { key: "dropSuccessCount", count: ended.added });
  }
}

/** Runs `batch` in the page's drop group once the group's earlier batches have settled; the group
 * ends with its last batch. `leftOut`: files of the drop past the shell's cap, never looked at,
 * which the user is told of. */
export function chainToDropGroup(leftOut: number, batch: (current: DropGroup) => Promise<void>): Promise<void> {
  const joined = currentGroup();
  if (leftOut > 0) {
    joined.leftOut += leftOut;
    perfLogLine(`tray-drop-left-out files=${leftOut}`);
  }
  joined.batches += 1;
  const number = joined.batches;
  joined.chain = joined.chain
    .then(() => batch(joined))
    .catch((error: unknown) => perfLogLine(`tray-drop-error err=${errorToken(error)}`))
    .then(() => {
      if (joined.batches === number) endGroup(joined);
    });
  return joined.chain;
}
