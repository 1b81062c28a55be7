// The drop journal's start-up recovery and its client, with the native commands faked: open
// batches are ended and counted, entries already in the trays are left, entries of deleted items
// or trays are cancelled, lost ones are put back (their tray re-created, in the inbox when nothing
// says where it belonged), and what the user must hear (files never added, a put-back that failed)
// is left with the journal as it is found, for the main panel to tell (dropNoticeTeller).

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { leaf, leafIdsByTray, tray } from "./testing/trays";
import type { Tray, TrayMeta } from "./trayTypes";

const sink = vi.hoisted(() => ({ lines: [] as string[], toasts: [] as unknown[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));
// A settle shows nothing itself, in any window.
vi.mock("@/core/toasts/toastState", () => ({
  showWarningToast: (message: unknown) => sink.toasts.push(message),
  showAppToastWhenPanelVisible: (message: unknown) => sink.toasts.push(message),
}));

let recovery: typeof import("./startupRecovery");
let client: typeof import("./dropJournalClient");
let host: FakeHost;
// What the shell hands this page load to settle.
let snapshot: { entries: unknown[]; batches: unknown[]; unreadable: boolean };

const TRAYS_KEY = "om_trays_v1";
const THIS_RUN = "r-this";
const storedTrays = (): Tray[] => JSON.parse(window.localStorage.getItem(TRAYS_KEY) ?? "[]") as Tray[];
const entry = (itemId: string, trayId: string, createdAt: number, trayMeta: TrayMeta | null = null) => ({
  itemId,
  trayId,
  batchId: "b1",
  item: { id: itemId, type: "file", content: `omasset:${"a".repeat(32)}.pdf`, fileName: `${itemId}.pdf`, timestamp: createdAt, createdAt },
  trayMeta,
  createdAt,
});

beforeEach(async () => {
  sink.lines.length = 0;
  sink.toasts.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  recovery = await import("./startupRecovery");
  client = await import("./dropJournalClient");
  host = installFakeHost();
  snapshot = { entries: [], batches: [], unreadable: false };
  host.handle("drop_journal_claim", () => snapshot);
  host.handle("drop_journal_batch_end", () => null);
  host.handle("drop_journal_cancel", (args) => (args as { itemIds: string[] }).itemIds.length);
  host.handle("drop_journal_notice_add", () => null);
  host.handle("data_backup_write", (args) => ({ written: true, reason: "ok", currentRev: (args as { rev: number }).rev }));
});

afterEach(() => {
  expect(sink.toasts).toEqual([]);
  host.uninstall();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe("recoverDropJournalAtStartup", () => {
  it("ends an interrupted batch, counts its missing files and restores nothing that is present", async () => {
    window.localStorage.setItem(TRAYS_KEY, JSON.stringify([tray("t1", [leaf("i1"), leaf("i2"), leaf("i3")])]));
    const before = window.localStorage.getItem(TRAYS_KEY);
    snapshot = {
      entries: [entry("i1", "t1", 1), entry("i2", "t1", 2), entry("i3", "t1", 3)],
      batches: [{ batchId: "b1", trayId: "t1", planned: 5, done: 3, startedAt: 1 }],
      unreadable: false,
    };

    const report = await recovery.recoverDropJournalAtStartup();

    expect(report).toEqual({ entries: 3, present: 3, deleted: 0, restored: 0, failed: 0, interrupted: 2, unreadable: false });
    // The end of a settled batch keeps, in the same change, the notice of its files never added.
    expect(host.callsOf("drop_journal_batch_end").map((call) => call.args)).toEqual([{ batchId: "b1", settle: true }]);
    expect(window.localStorage.getItem(TRAYS_KEY)).toBe(before);
    expect(sink.lines).toContain("tray-drop-recover entries=3 present=3 deleted=0 restored=0 failed=0 interrupted=2 unreadable=false");
  });

  // A drop cut short leaves files stored ahead of their entries, listed in its batch: those that
  // no tray and no entry holds are given to the shell to remove as the batch ends.
  it("ends a batch with the files it stored ahead that nothing holds, and only when the trays can be read", async () => {
    const name = (letter: string, ext: string) => `${letter.repeat(32)}.${ext}`;
    window.localStorage.setItem(TRAYS_KEY, JSON.stringify([tray("t1", [leaf("kept", { type: "image", content: `omasset:${name("a", "png")}` })])]));
    const held = { ...entry("e1", "t1", 1), item: { id: "e1", type: "file", content: `omasset:${name("b", "pdf")}` } };
    snapshot = {
      entries: [held],
      batches: [
        { batchId: "b1", trayId: "t1", planned: 4, done: 1, startedAt: 1, stored: [name("a", "png"), name("b", "pdf"), name("c", "jpg")] },
        { batchId: "b2", trayId: "t1", planned: 1, done: 0, startedAt: 2 },
      ],
      unreadable: false,
    };

    expect(await recovery.recoverDropJournalAtStartup()).toMatchObject({ entries: 1, present: 0, interrupted: 4 });
    expect(host.callsOf("drop_journal_batch_end").map((call) => call.args)).toEqual([
      { batchId: "b1", discard: [name("c", "jpg")], settle: true },
      { batchId: "b2", settle: true },
    ]);
    expect(sink.lines).toContain("tray-drop-recover-removed files=1");

    // Storage that cannot be read holds back every removal; the batch still ends.
    host.calls.length = 0;
    sink.lines.length = 0;
    snapshot = { entries: [], batches: [snapshot.batches[0]], unreadable: false };
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage unreadable");
    });
    await recovery.recoverDropJournalAtStartup();
    expect(host.callsOf("drop_journal_batch_end").map((call) => call.args)).toEqual([{ batchId: "b1", settle: true }]);
    expect(sink.lines.filter((line) => line.startsWith("tray-drop-recover-removed"))).toEqual([]);
  });

  // The board stored 5 of 40 photos when the web process ended: the page loading again in the same
  // run is handed that drop by the shell, and settles it at once as it would an earlier run's.
  it("settles this run's work whose page has gone at once, and only what the shell hands it", async () => {
    const name = (letter: string) => `${letter.repeat(32)}.jpg`;
    window.localStorage.setItem(TRAYS_KEY, JSON.stringify([tray("t1", [leaf("s1"), leaf("s2")])]));
    const dead = (itemId: string, createdAt: number) => ({ ...entry(itemId, "t1", createdAt), batchId: "b40", runId: THIS_RUN, pageId: "integrated-board:4" });
    snapshot = {
      entries: [dead("s1", 1), dead("s2", 2), dead("s3", 3)],
      batches: [{ batchId: "b40", trayId: "t1", planned: 40, done: 3, startedAt: 1, stored: [name("a"), name("b")], runId: THIS_RUN, pageId: "integrated-board:4" }],
      unreadable: false,
    };
    // The journal also holds the live drop of the other window: not handed out, never looked at.
    host.handle("drop_journal_snapshot", () => {
      throw new Error("a page load reads only what it was handed");
    });

    const report = await recovery.recoverDropJournalAtStartup();

    expect(report).toMatchObject({ entries: 3, present: 2, restored: 1, interrupted: 37 });
    expect(host.callsOf("drop_journal_batch_end").map((call) => call.args)).toEqual([
      { batchId: "b40", discard: [name("a"), name("b")], settle: true },
    ]);
    expect(leafIdsByTray(storedTrays())).toEqual({ t1: ["s3", "s1", "s2"] });
    expect(sink.lines).toContain("tray-drop-recover entries=3 present=2 deleted=0 restored=1 failed=0 interrupted=37 unreadable=false");

    // The next load is handed nothing (the shell gave the work to one load): nothing is logged.
    snapshot = { entries: [], batches: [], unreadable: false };
    sink.lines.length = 0;
    host.calls.length = 0;
    expect(await recovery.recoverDropJournalAtStartup()).toMatchObject({ entries: 0, interrupted: 0 });
    expect(host.callsOf("drop_journal_batch_end")).toEqual([]);
    expect(sink.lines).toEqual([]);
  });

  it("cancels the entries of a deleted item or tray and re-creates nothing for them", async () => {
    window.localStorage.setItem(TRAYS_KEY, JSON.stringify([tray("t1", [leaf("keep")])]));
    window.localStorage.setItem("om_tombstones_trays_v1", JSON.stringify(["gone-tray"]));
    window.localStorage.setItem("om_tombstones_tray_items_v1", JSON.stringify(["gone-item"]));
    snapshot = { entries: [entry("x", "gone-tray", 1), entry("gone-item", "t1", 2)], batches: [], unreadable: false };

    const report = await recovery.recoverDropJournalAtStartup();

    expect(report).toMatchObject({ deleted: 2, restored: 0, failed: 0 });
    expect(host.callsOf("drop_journal_cancel").map((call) => call.args)).toEqual([{ itemIds: ["x", "gone-item"], trayIds: [] }]);
    expect(leafIdsByTray(storedTrays())).toEqual({ t1: ["keep"] });
    expect(host.callsOf("drop_journal_notice_add")).toEqual([]);
  });

  it("re-creates a lost tray from its record, the newer item first and with the higher order", async () => {
    window.localStorage.setItem(TRAYS_KEY, JSON.stringify([tray("other", [leaf("o")])]));
    const meta = { dateKey: "2026-01-05", caption: "Refs", createdAt: 100 };
    snapshot = { entries: [entry("new", "t9", 20, meta), entry("old", "t9", 10, meta)], batches: [], unreadable: false };

    const report = await recovery.recoverDropJournalAtStartup();

    expect(report).toMatchObject({ entries: 2, restored: 2, failed: 0 });
    const [first, second] = storedTrays();
    expect(first).toMatchObject({ id: "t9", dateKey: "2026-01-05", caption: "Refs", createdAt: 100 });
    expect(first.items.map((node) => [node.id, node.order])).toEqual([
      ["new", 1],
      ["old", 0],
    ]);
    expect(second.id).toBe("other");
    expect(host.callsOf("drop_journal_notice_add")).toEqual([]);
  });

  it("puts an item into an existing tray in front of its nodes", async () => {
    window.localStorage.setItem(TRAYS_KEY, JSON.stringify([tray("t1", [leaf("a"), leaf("b")])]));
    snapshot = { entries: [entry("c", "t1", 5)], batches: [], unreadable: false };

    await recovery.recoverDropJournalAtStartup();

    const [only] = storedTrays();
    expect(only.items.map((node) => [node.id, node.order])).toEqual([
      ["c", 2],
      ["a", 0],
      ["b", 1],
    ]);
  });

  it("restores an item whose tray is gone without a tray record into the inbox, and says so", async () => {
    snapshot = { entries: [entry("lone", "vanished", 5, null)], batches: [], unreadable: false };

    const report = await recovery.recoverDropJournalAtStartup();

    expect(report).toMatchObject({ restored: 1 });
    expect(storedTrays()).toEqual([expect.objectContaining({ id: "vanished", dateKey: "inbox" })]);
    expect(leafIdsByTray(storedTrays())).toEqual({ vanished: ["lone"] });
    expect(sink.lines).toContain("tray-drop-recover-inbox tray=vanished item=lone");
  });

  it("counts items as failed when storage refuses the save, and leaves the journal a notice of them", async () => {
    const { refuseWritesOf } = await import("@/data/testing/refuseWrites");
    refuseWritesOf(TRAYS_KEY);
    snapshot = { entries: [entry("a", "t1", 1, { dateKey: "2026-01-05", createdAt: 1 })], batches: [], unreadable: false };

    const report = await recovery.recoverDropJournalAtStartup();

    expect(report).toMatchObject({ restored: 0, failed: 1 });
    expect(host.callsOf("drop_journal_notice_add").map((call) => call.args)).toEqual([{ kind: "failed", count: 1 }]);

    // A notice the journal cannot keep is logged; the entries stay for the next settle to try again.
    host.handle("drop_journal_notice_add", () => {
      throw "write:StorageFull";
    });
    expect(await recovery.recoverDropJournalAtStartup()).toMatchObject({ failed: 1 });
    expect(sink.lines).toContain("tray-drop-recover-notice-fail err=write:StorageFull");
  });

  // The claim that found the journal unreadable keeps its notice itself.
  it("logs an unreadable journal", async () => {
    snapshot = { entries: [], batches: [{ batchId: "b", trayId: "t", planned: 1, startedAt: 1 }], unreadable: true };

    const report = await recovery.recoverDropJournalAtStartup();

    expect(report).toMatchObject({ entries: 0, interrupted: 1, unreadable: true });
    expect(sink.lines).toContain("tray-drop-recover entries=0 present=0 deleted=0 restored=0 failed=0 interrupted=1 unreadable=true");
    expect(host.callsOf("drop_journal_notice_add")).toEqual([]);
  });

  it("goes on when a batch end or a cancel fails, and skips everything when the claim fails", async () => {
    window.localStorage.setItem("om_tombstones_tray_items_v1", JSON.stringify(["d"]));
    host.handle("drop_journal_batch_end", () => {
      throw "write:PermissionDenied";
    });
    host.handle("drop_journal_cancel", () => {
      throw "write:PermissionDenied";
    });
    snapshot = { entries: [entry("d", "t", 1)], batches: [{ batchId: "b", trayId: "t", planned: 2, done: 1, startedAt: 1 }], unreadable: false };

    expect(await recovery.recoverDropJournalAtStartup()).toMatchObject({ deleted: 1, interrupted: 1 });
    expect(sink.lines).toContain("drop-journal-batch-end-fail err=write:PermissionDenied");
    expect(sink.lines).toContain("tray-drop-recover-cancel-fail err=write:PermissionDenied");

    host.handle("drop_journal_claim", () => {
      throw "journal path unavailable";
    });
    expect(await recovery.recoverDropJournalAtStartup()).toBeNull();
    expect(sink.lines).toContain("tray-drop-recover-skip why=claim-failed err=journal_path_unavailable");
  });

  it("does nothing outside the native host", async () => {
    host.uninstall();
    expect(await recovery.recoverDropJournalAtStartup()).toBeNull();
    await client.journalCancelAll();
    expect(client.deletionNeedsJournalCancel([{ id: "x", content: "omasset:x", createdAt: Date.now() }])).toBe(false);
    expect(host.calls).toEqual([]);
  });
});

describe("deletionNeedsJournalCancel", () => {
  const now = 1_000_000;

  it.each([
    ["a stored file added 30 s ago", { id: "a", content: "omasset:f.png", createdAt: now - 30_000 }, true],
    ["a stored file added 3 min ago", { id: "a", content: "omasset:f.png", createdAt: now - 180_000 }, false],
    ["a text leaf added just now", { id: "a", content: "hello", createdAt: now }, false],
    ["an old leaf the journal holds", { id: "held", content: "hello", createdAt: 0 }, true],
  ])("%s: %s", async (_, node, expected) => {
    host.handle("drop_journal_entry_add", () => null);
    await client.journalEntryAdd(entry("held", "t", 1));
    expect(client.deletionNeedsJournalCancel([node], now)).toBe(expected);
  });

  it("follows the journal's change event and forgets cancelled items at once", async () => {
    client.startDropJournalMirror();
    await vi.waitFor(() => expect(host.listenerCount("drop-journal-changed")).toBe(1));
    host.dispatch("drop-journal-changed", ["m1", "m2"]);
    const old = (id: string) => ({ id, content: "", createdAt: 0 });
    expect(client.deletionNeedsJournalCancel([old("m2")], 1)).toBe(true);
    await client.journalCancel(["m2"], []);
    expect(client.deletionNeedsJournalCancel([old("m2")], 1)).toBe(false);
    expect(client.deletionNeedsJournalCancel([old("m1")], 1)).toBe(true);
  });
});
