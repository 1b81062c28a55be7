// The main panel tells what settles of work whose page had gone found, from the journal's notices:
// a toast per kind in its order once the panel is visible, each notice removed from the journal
// only once its toast has been drawn and on screen for its time, so a panel page that goes first
// leaves them to the next one, and a notice is never told twice.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import type { NoticeRec } from "./dropJournalClient";

const sink = vi.hoisted(() => ({ lines: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));

let host: FakeHost;
// The journal's notices, as the shell keeps them.
let notices: NoticeRec[];

type Page = { teller: typeof import("./dropNoticeTeller"); toasts: typeof import("@/core/toasts/toastState") };

/** A page load of the main window: modules afresh, the teller started. */
async function loadPage(): Promise<Page> {
  vi.resetModules();
  const modules = await import("@/shell/modules");
  await modules.loadEvent();
  const page = { teller: await import("./dropNoticeTeller"), toasts: await import("@/core/toasts/toastState") };
  page.teller.startDropNoticeTeller();
  await vi.waitFor(() => expect(host.callsOf("drop_journal_notices").length).toBeGreaterThan(0));
  await page.teller.lookForNotices();
  return page;
}

const shown = (page: Page) => page.toasts.getAppToastState();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  sink.lines.length = 0;
  host = installFakeHost();
  notices = [];
  host.handle("drop_journal_notices", () => notices);
  host.handle("drop_journal_told", (args) => {
    const ids = new Set((args as { noticeIds: string[] }).noticeIds);
    const before = notices.length;
    notices = notices.filter((notice) => !ids.has(notice.noticeId));
    return before - notices.length;
  });
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
});

// The view drawing the page's current toast.
const drawn = (page: Page) => page.toasts.noteToastDrawn(page.toasts.getAppToastState()!);
const toldIds = () => host.callsOf("drop_journal_told").map((call) => (call.args as { noticeIds: string[] }).noticeIds);
/** The notices the page has told so far, once its calls on their way have reached the shell. */
async function told(): Promise<string[][]> {
  for (let tick = 0; tick < 20; tick += 1) await Promise.resolve();
  return toldIds();
}

describe("the drop notice teller", () => {
  it("tells each kind in its order, each notice removed only once its toast has been drawn and stayed its time", async () => {
    notices = [
      { noticeId: "n1", kind: "unreadable", count: 1 },
      { noticeId: "n2", kind: "interrupted", count: 35 },
      { noticeId: "n3", kind: "failed", count: 2 },
      { noticeId: "n4", kind: "interrupted", count: 3 },
    ];
    const page = await loadPage();
    expect(shown(page)).toBeNull();

    page.toasts.setSidebarPanelVisible(true);
    expect(shown(page)?.message).toEqual({ key: "startupInterrupted", count: 38 });
    // On screen but not yet drawn: nothing is told, and the next kind waits.
    vi.advanceTimersByTime(60_000);
    expect(shown(page)?.message).toEqual({ key: "startupInterrupted", count: 38 });
    expect(await told()).toEqual([]);
    drawn(page);
    vi.advanceTimersByTime(5999);
    expect(await told()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(await told()).toEqual([["n2", "n4"]]);
    expect(shown(page)?.message).toEqual({ key: "startupRecoverFailed", count: 2 });
    drawn(page);
    vi.advanceTimersByTime(6000);
    expect(shown(page)?.message).toEqual({ key: "startupJournalUnreadable" });
    drawn(page);
    vi.advanceTimersByTime(6000);
    await vi.waitFor(() => expect(notices).toEqual([]));
    expect(await told()).toEqual([["n2", "n4"], ["n3"], ["n1"]]);
    expect(sink.lines).toContain("tray-drop-told kind=interrupted count=38 notices=2");

    // Looking again tells nothing twice.
    await page.teller.lookForNotices();
    expect(shown(page)).toBeNull();
  });

  it("adds a notice of the same kind recorded while the first is on screen to its count", async () => {
    notices = [{ noticeId: "n1", kind: "interrupted", count: 20 }];
    const page = await loadPage();
    page.toasts.setSidebarPanelVisible(true);
    drawn(page);
    vi.advanceTimersByTime(300);
    notices = [...notices, { noticeId: "n2", kind: "interrupted", count: 10 }];
    host.dispatch("drop-journal-notices");
    await vi.waitFor(() => expect(shown(page)?.message).toEqual({ key: "startupInterrupted", count: 30 }));
    drawn(page);
    vi.advanceTimersByTime(5999);
    expect(await told()).toEqual([]);
    vi.advanceTimersByTime(1);
    await vi.waitFor(() => expect(notices).toEqual([]));
    expect(await told()).toEqual([["n1"], ["n2"]]);
  });

  // The board settled a drop; the panel's page showed its toast for part of its time and went.
  it("leaves what a page that went before its toast's time was up to the next page, and tells notices recorded later", async () => {
    notices = [{ noticeId: "n1", kind: "interrupted", count: 17 }];
    const gone = await loadPage();
    gone.toasts.setSidebarPanelVisible(true);
    drawn(gone);
    vi.advanceTimersByTime(5000);
    // The page's timers end with it.
    vi.clearAllTimers();

    const next = await loadPage();
    next.toasts.setSidebarPanelVisible(true);
    expect(shown(next)?.message).toEqual({ key: "startupInterrupted", count: 17 });
    expect(await told()).toEqual([]);
    drawn(next);
    vi.advanceTimersByTime(6000);
    await vi.waitFor(() => expect(notices).toEqual([]));
    expect(await told()).toEqual([["n1"]]);

    notices = [{ noticeId: "n2", kind: "interrupted", count: 4 }];
    host.dispatch("drop-journal-notices");
    await vi.waitFor(() => expect(shown(next)?.message).toEqual({ key: "startupInterrupted", count: 4 }));
    drawn(next);
    vi.advanceTimersByTime(6000);
    await vi.waitFor(() => expect(notices).toEqual([]));
  });
});
