// The main panel tells what settles of work whose page had gone found, from the journal's notices:
// a toast per kind in its order once the panel is visible, each notice removed from the journal
// only once its toast is on screen, so a panel page that goes first leaves them to the next one,
// and a notice is never told twice.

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

describe("the drop notice teller", () => {
  it("tells each kind once the panel is visible, in its order, and removes a notice only once its toast is shown", async () => {
    notices = [
      { noticeId: "n1", kind: "unreadable", count: 1 },
      { noticeId: "n2", kind: "interrupted", count: 35 },
      { noticeId: "n3", kind: "failed", count: 2 },
      { noticeId: "n4", kind: "interrupted", count: 3 },
    ];
    const page = await loadPage();
    expect(shown(page)).toBeNull();
    expect(host.callsOf("drop_journal_told")).toEqual([]);

    page.toasts.setSidebarPanelVisible(true);
    expect(shown(page)?.message).toEqual({ key: "startupInterrupted", count: 38 });
    await vi.waitFor(() => expect(notices.map((notice) => notice.noticeId)).toEqual(["n1", "n3"]));
    vi.advanceTimersByTime(6000);
    expect(shown(page)?.message).toEqual({ key: "startupRecoverFailed", count: 2 });
    vi.advanceTimersByTime(6000);
    expect(shown(page)?.message).toEqual({ key: "startupJournalUnreadable" });
    await vi.waitFor(() => expect(notices).toEqual([]));
    expect(sink.lines).toContain("tray-drop-told kind=interrupted count=38 notices=2");

    // Looking again tells nothing twice.
    vi.advanceTimersByTime(6000);
    await page.teller.lookForNotices();
    expect(shown(page)).toBeNull();
  });

  // The board settled a drop while the panel was closed, and the panel's page then loaded again.
  it("leaves what a page that went never showed to the next page, and tells notices recorded later", async () => {
    notices = [{ noticeId: "n1", kind: "interrupted", count: 17 }];
    const gone = await loadPage();
    expect(shown(gone)).toBeNull();

    const next = await loadPage();
    next.toasts.setSidebarPanelVisible(true);
    expect(shown(next)?.message).toEqual({ key: "startupInterrupted", count: 17 });
    await vi.waitFor(() => expect(notices).toEqual([]));
    expect(host.callsOf("drop_journal_told").map((call) => call.args)).toEqual([{ noticeIds: ["n1"] }]);

    vi.advanceTimersByTime(6000);
    notices = [{ noticeId: "n2", kind: "interrupted", count: 4 }];
    host.dispatch("drop-journal-notices");
    await vi.waitFor(() => expect(shown(next)?.message).toEqual({ key: "startupInterrupted", count: 4 }));
    await vi.waitFor(() => expect(notices).toEqual([]));
  });
});
