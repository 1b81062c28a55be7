// The start-up work the data gate waits for: in the main window inside the native host, the data
// check, then the image migration, then the journal recovery; in the board's window the journal
// recovery alone; the gate is let go at 10 s, and a restore that finishes after that announces
// itself so the loaded stores reload.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { recordStorageNotices } from "@/data/testing/storageNotices";

const sink = vi.hoisted(() => ({ lines: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));
const toasts = vi.hoisted(() => ({ now: [] as unknown[], whenPanelVisible: [] as unknown[] }));
vi.mock("@/core/toasts/toastState", () => ({
  showWarningToast: (message: unknown) => toasts.now.push(message),
  showAppToastWhenPanelVisible: (message: unknown) => toasts.whenPanelVisible.push(message),
}));

// The main window's page tells what settles found; the board's never does.
const teller = vi.hoisted(() => ({ starts: 0 }));
vi.mock("@/trays/dropNoticeTeller", () => ({ startDropNoticeTeller: () => (teller.starts += 1) }));

let run: typeof import("./startupRun");
let host: FakeHost | null = null;

const owned = (calls: { cmd: string }[]) => calls.map((call) => call.cmd).filter((cmd) => !cmd.startsWith("plugin:"));

async function loadShellModules() {
  const modules = await import("@/shell/modules");
  await Promise.all([modules.loadCore(), modules.loadWebview(), modules.loadEvent()]);
}

function answerEmptyStore(fake: FakeHost, programRun = "run-1") {
  fake.handle("program_run_id", () => programRun);
  fake.handle("data_backup_status", () => ({ domains: [], notes: ["tmp-removed dir=current"] }));
  fake.handle("drop_journal_claim", () => ({ entries: [], batches: [], unreadable: false }));
  fake.handle("drop_journal_batch_end", () => null);
}

beforeEach(async () => {
  sink.lines.length = 0;
  toasts.now.length = 0;
  toasts.whenPanelVisible.length = 0;
  teller.starts = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  run = await import("./startupRun");
  await loadShellModules();
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("runStartupWork", () => {
  it("checks the snapshots and then recovers the journal, in the main window", async () => {
    host = installFakeHost();
    answerEmptyStore(host);
    await run.runStartupWork();
    expect(owned(host.calls)).toEqual(["program_run_id", "data_backup_status", "drop_journal_claim"]);
    expect(sink.lines[0]).toBe("data-backup-note tmp-removed dir=current");
    expect(teller.starts).toBe(1);
  });

  // The board's page loads again after its web process ended: the drop it ran is dead work, which
  // its own load settles; what it found is the main panel's to tell, from the journal.
  it("settles work whose page has gone in the board window, and nothing else of the start-up work", async () => {
    host = installFakeHost({ label: "integrated-board" });
    answerEmptyStore(host);
    host.handle("drop_journal_claim", () => ({
      entries: [],
      batches: [{ batchId: "b1", trayId: "t1", planned: 40, done: 5, startedAt: 1 }],
      unreadable: false,
    }));
    await run.runStartupWork();
    expect(owned(host.calls)).toEqual(["drop_journal_claim", "drop_journal_batch_end"]);
    expect(host.callsOf("drop_journal_batch_end").map((call) => call.args)).toEqual([{ batchId: "b1", settle: true }]);
    expect(toasts.now).toEqual([]);
    expect(toasts.whenPanelVisible).toEqual([]);
    expect(teller.starts).toBe(0);
  });

  it("calls nothing in a window whose label cannot be read", async () => {
    host = installFakeHost({ only: "marker" });
    answerEmptyStore(host);
    await run.runStartupWork();
    expect(owned(host.calls)).toEqual([]);
    expect(sink.lines.map((line) => line.split(" err=")[0])).toEqual(["data-backup-check-skip why=window-unknown"]);
  });

  it("lets the gate go at 10 s; a restore that ends later merges and announces itself", async () => {
    vi.useFakeTimers();
    host = installFakeHost();
    answerEmptyStore(host);
    const data = JSON.stringify({ inbox: [{ id: "a", text: "a", completed: false, createdAt: 1, updatedAt: 1 }] });
    let answerRead: (text: string) => void = () => undefined;
    host.handle("data_backup_status", () => ({
      domains: [{ domain: "todos", source: "current", fileName: "todos.json", rev: 3, savedAtMs: 1, len: data.length }],
      notes: [],
    }));
    host.handle("data_backup_read", () => new Promise<string>((resolve) => (answerRead = resolve)));
    const notices = recordStorageNotices();

    let open = false;
    void run.runStartupWork().then(() => (open = true));
    await vi.advanceTimersByTimeAsync(9_999);
    expect(open).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(open).toBe(true);
    expect(sink.lines).toContain("data-backup-check-slow why=gate-timeout");

    answerRead(data);
    await vi.advanceTimersByTimeAsync(10);
    expect(window.localStorage.getItem("ombrelute-todos")).toBe(data);
    expect(notices).toContainEqual({ keys: ["todos"] });
    expect(owned(host.calls)).toContain("drop_journal_claim");
  });

  // The panel's page loads again while the board's stores are live: a restore then merges with
  // what they hold and tells them, as one after the cap does; a new run's first load does not.
  it.each([
    ["the first load of a run", "run-2", false],
    ["a page loading again in the same run", "run-1", true],
  ])("restores a snapshot on %s, merged and announced only when the page loads again", async (_, programRun, announced) => {
    window.localStorage.setItem("om_startup_run_v1", "run-1");
    host = installFakeHost();
    answerEmptyStore(host, programRun);
    const data = JSON.stringify({ inbox: [{ id: "a", text: "a", completed: false, createdAt: 1, updatedAt: 1 }] });
    host.handle("data_backup_status", () => ({
      domains: [{ domain: "todos", source: "current", fileName: "todos.json", rev: 3, savedAtMs: 1, len: data.length }],
      notes: [],
    }));
    host.handle("data_backup_read", () => data);
    const notices = recordStorageNotices();

    await run.runStartupWork();

    expect(window.localStorage.getItem("ombrelute-todos")).toBe(data);
    expect(notices.some((notice) => JSON.stringify(notice) === JSON.stringify({ keys: ["todos"] }))).toBe(announced);
    expect(sink.lines.some((line) => line.startsWith("data-backup-restore ") && line.endsWith(" late=announced"))).toBe(announced);
    expect(window.localStorage.getItem("om_startup_run_v1")).toBe(programRun);
  });

  it("ends at once outside the native host", async () => {
    await expect(run.runStartupWork()).resolves.toBeUndefined();
    expect(sink.lines).toEqual([]);
  });
});
