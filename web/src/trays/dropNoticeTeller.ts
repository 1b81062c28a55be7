// Tells the user, in the main panel, what settles of work whose page had gone found: files of an
// interrupted drop never added, entries that could not be put back, a journal that could not be
// read. Any page may settle (the panel's, the board's, the next start's); the journal keeps each
// finding as a notice until a main panel has shown it, and the panel removes exactly the notices a
// toast showed once that toast has been on screen for its whole time (the toast state decides
// that, and adds a later notice of a kind to the toast of that kind). A panel page that goes
// before then leaves them to the next one, so each is said once, whatever order the pages load in.

import { isNativeHost } from "@/core/host/isNativeHost";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { showAppToastWhenPanelVisible, type ToastMessage } from "@/core/toasts/toastState";
import { loadEvent } from "@/shell/modules";
import { DROP_JOURNAL_NOTICES_EVENT, journalNotices, journalTold, type NoticeKind, type NoticeRec } from "./dropJournalClient";

/** The toast of each kind, in the order they are shown. */
const TOLD: ReadonlyArray<[NoticeKind, (count: number) => ToastMessage]> = [
  ["interrupted", (count) => ({ key: "startupInterrupted", count })],
  ["failed", (count) => ({ key: "startupRecoverFailed", count })],
  ["unreadable", () => ({ key: "startupJournalUnreadable" })],
];

// Notices this page has raised a toast for; each is raised once per page.
const raised = new Set<string>();
let started = false;
let looking: Promise<void> | null = null;
let lookAgain = false;

function acknowledge(kind: NoticeKind, notices: readonly NoticeRec[]): void {
  const count = notices.reduce((sum, notice) => sum + notice.count, 0);
  void journalTold(notices.map((notice) => notice.noticeId)).then(
    (removed) => perfLogLine(`tray-drop-told kind=${kind} count=${count} notices=${removed}`),
    (error: unknown) => perfLogLine(`tray-drop-told-fail kind=${kind} err=${errorToken(error)}`),
  );
}

/** Raises a toast per kind for the notices not raised yet, each acknowledged once it has been seen. */
export function raiseNotices(notices: readonly NoticeRec[]): void {
  const fresh = notices.filter((notice) => !raised.has(notice.noticeId));
  for (const notice of fresh) raised.add(notice.noticeId);
  for (const [kind, message] of TOLD) {
    const ofKind = fresh.filter((notice) => notice.kind === kind);
    if (ofKind.length === 0) continue;
    const count = ofKind.reduce((sum, notice) => sum + notice.count, 0);
    showAppToastWhenPanelVisible(message(count), () => acknowledge(kind, ofKind));
  }
}

async function lookOnce(): Promise<void> {
  try {
    raiseNotices(await journalNotices());
  } catch (error) {
    perfLogLine(`tray-drop-notices-fail err=${errorToken(error)}`);
  }
}

/** Reads the journal's notices; a look asked for while one runs follows it. */
export function lookForNotices(): Promise<void> {
  if (looking) {
    lookAgain = true;
    return looking;
  }
  looking = (async () => {
    do {
      lookAgain = false;
      await lookOnce();
    } while (lookAgain);
  })().finally(() => {
    looking = null;
  });
  return looking;
}

/** The main window's page: tells the notices there are and those recorded later; started once. */
export function startDropNoticeTeller(): void {
  if (started || !isNativeHost()) return;
  started = true;
  void loadEvent()
    .then(({ listen }) => listen(DROP_JOURNAL_NOTICES_EVENT, () => void lookForNotices()))
    .catch((error: unknown) => perfLogLine(`tray-drop-notices-listen-fail err=${errorToken(error)}`))
    // Listening first: a notice recorded meanwhile is in this look or brings the next.
    .finally(() => void lookForNotices());
}
