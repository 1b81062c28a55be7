// The snapshot queue: saves of a domain within 1.5 s go out as one send of the newest text and
// revision, a running timer is not restarted, a rejected send is kept and retried until a send of
// the same or a higher revision succeeds, a stale answer is only logged, failure lines come once a
// minute, a quit waits at most 1 s for sends in flight, and outside the shell only the revision
// moves. A revision that could not be stored is never sent.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";

const sink = vi.hoisted(() => ({ lines: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));

type WriteArgs = { domain: string; rev: number; data: string };

let queue: typeof import("./snapshotQueue");
let host: FakeHost | null = null;
let answer: (args: WriteArgs) => unknown;

const writes = () => (host?.callsOf("data_backup_write") ?? []).map((call) => call.args as WriteArgs);
const revisions = () => JSON.parse(window.localStorage.getItem("om_storage_rev_v1") ?? "{}") as Record<string, number>;

/** Lets the answers of the sends settle without moving the clock. */
async function settle() {
  for (let turn = 0; turn < 10; turn += 1) await Promise.resolve();
}

beforeEach(async () => {
  vi.useFakeTimers();
  sink.lines.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  queue = await import("./snapshotQueue");
  // The command module is loaded once per page; load it before the clock matters.
  await (await import("@/shell/modules")).loadCore();
  host = installFakeHost();
  answer = (args) => ({ written: true, reason: "ok", currentRev: args.rev });
  host.handle("data_backup_write", (args) => answer(args as WriteArgs));
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("batching", () => {
  it("sends three saves within 1.5 s as one write of the third text and revision", async () => {
    queue.recordMainWrite("todos", "a");
    vi.advanceTimersByTime(500);
    queue.recordMainWrite("todos", "b");
    vi.advanceTimersByTime(500);
    queue.recordMainWrite("todos", "c");
    vi.advanceTimersByTime(499);
    expect(writes()).toEqual([]);
    vi.advanceTimersByTime(1);
    await settle();
    expect(writes()).toEqual([{ domain: "todos", rev: 3, data: "c" }]);
    expect(revisions()).toEqual({ todos: 3 });
  });

  it("does not restart a running timer; a save after it starts the next batch", async () => {
    queue.recordMainWrite("widgets", "w1");
    vi.advanceTimersByTime(1400);
    queue.recordMainWrite("trays", "t1");
    vi.advanceTimersByTime(100);
    await settle();
    expect(writes().map((w) => [w.domain, w.data])).toEqual([
      ["widgets", "w1"],
      ["trays", "t1"],
    ]);
    vi.advanceTimersByTime(100);
    queue.recordMainWrite("widgets", "w2");
    vi.advanceTimersByTime(1499);
    await settle();
    expect(writes()).toHaveLength(2);
    vi.advanceTimersByTime(1);
    await settle();
    expect(writes()[2]).toEqual({ domain: "widgets", rev: 2, data: "w2" });
  });

  it("queues a start-up snapshot under the given revision without touching the stored one", async () => {
    queue.queueInitialFileBackup("trays", 0, "[1]");
    queue.flushPendingFileBackups();
    await settle();
    expect(writes()).toEqual([{ domain: "trays", rev: 0, data: "[1]" }]);
    expect(window.localStorage.getItem("om_storage_rev_v1")).toBeNull();
  });

  it("outside the shell only raises the revision", () => {
    host!.uninstall();
    queue.recordMainWrite("todos", "x");
    queue.queueInitialFileBackup("todos", 0, "x");
    vi.advanceTimersByTime(5000);
    expect(host!.calls).toEqual([]);
    expect(revisions()).toEqual({ todos: 1 });
  });
});

describe("failures", () => {
  it("keeps a rejected send and stops retrying once a higher revision succeeds", async () => {
    answer = () => {
      throw "write:permission denied";
    };
    queue.recordMainWrite("todos", "v1");
    vi.advanceTimersByTime(1500);
    await settle();
    expect(sink.lines).toEqual(["data-backup-fail domain=todos rev=1 chars=2 err=write:permission_denied"]);

    answer = (args) => ({ written: true, reason: "ok", currentRev: args.rev });
    queue.recordMainWrite("todos", "v2");
    vi.advanceTimersByTime(1500);
    await settle();
    vi.advanceTimersByTime(60 * 60_000);
    await settle();
    expect(writes().map((w) => w.rev)).toEqual([1, 2]);
  });

  it("resends the failed entry on the retry schedule until it is written", async () => {
    let refusals = 2;
    answer = (args) => {
      if (refusals-- > 0) throw new Error("disk  gone");
      return { written: true, reason: "ok", currentRev: args.rev };
    };
    queue.recordMainWrite("widgets", "[]");
    vi.advanceTimersByTime(1500);
    await settle();
    vi.advanceTimersByTime(30_000);
    await settle();
    expect(writes()).toHaveLength(2);
    // The second rejection within a minute writes no second line.
    expect(sink.lines.filter((line) => line.startsWith("data-backup-fail"))).toEqual([
      "data-backup-fail domain=widgets rev=1 chars=2 err=disk_gone",
    ]);
    vi.advanceTimersByTime(120_000);
    await settle();
    expect(writes()).toHaveLength(3);
    vi.advanceTimersByTime(60 * 60_000);
    await settle();
    expect(writes()).toHaveLength(3);
    expect(sink.lines.filter((line) => line.startsWith("storage-retry-done id=file-backup:widgets attempts=2"))).toHaveLength(1);
  });

  it("sends nothing from a retry while a newer entry waits for the timer", async () => {
    answer = () => {
      throw "offline";
    };
    queue.recordMainWrite("trays", "t1");
    vi.advanceTimersByTime(1500);
    await settle();
    vi.advanceTimersByTime(29_000);
    queue.recordMainWrite("trays", "t2");
    vi.advanceTimersByTime(1000);
    await settle();
    expect(writes().map((w) => w.data)).toEqual(["t1"]);
    vi.advanceTimersByTime(500);
    await settle();
    expect(writes().map((w) => w.data)).toEqual(["t1", "t2"]);
  });

  it("writes one failure line a minute per domain", async () => {
    answer = () => {
      throw "busy";
    };
    for (let second = 0; second < 130; second += 5) {
      queue.recordMainWrite("todos", `t${second}`);
      queue.flushPendingFileBackups();
      await settle();
      vi.advanceTimersByTime(5000);
    }
    expect(sink.lines.filter((line) => line.startsWith("data-backup-fail"))).toHaveLength(3);
  });

  it("logs a stale answer and keeps no failure", async () => {
    answer = () => ({ written: false, reason: "stale", currentRev: 9 });
    queue.queueInitialFileBackup("todos", 4, "{}");
    queue.flushPendingFileBackups();
    await settle();
    vi.advanceTimersByTime(60 * 60_000);
    expect(sink.lines).toEqual(["data-backup-stale domain=todos rev=4 file_rev=9"]);
    expect(writes()).toHaveLength(1);
  });

  it("sends no revision that could not be stored, and sends the stored text once it can", async () => {
    const original = Storage.prototype.setItem;
    let refuse = true;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (refuse && key === "om_storage_rev_v1") throw new DOMException("full", "QuotaExceededError");
      original.call(this, key, value);
    });
    window.localStorage.setItem("ombrelute-todos", '{"2026-03-01":[]}');
    queue.recordMainWrite("todos", '{"2026-03-01":[]}');
    vi.advanceTimersByTime(1500);
    await settle();
    expect(writes()).toEqual([]);
    refuse = false;
    window.localStorage.setItem("ombrelute-todos", '{"2026-03-02":[]}');
    vi.advanceTimersByTime(30_000);
    vi.advanceTimersByTime(1500);
    await settle();
    expect(writes()).toEqual([{ domain: "todos", rev: 1, data: '{"2026-03-02":[]}' }]);
    expect(revisions()).toEqual({ todos: 1 });
  });
});

describe("quit", () => {
  it("continues at once with nothing pending or in flight", async () => {
    let done = false;
    void queue.flushFileBackupsBeforeQuit().then(() => (done = true));
    await settle();
    expect(done).toBe(true);
  });

  it("sends what is pending at once and waits for it", async () => {
    queue.recordMainWrite("todos", "late");
    let done = false;
    void queue.flushFileBackupsBeforeQuit().then(() => (done = true));
    await settle();
    expect(writes()).toEqual([{ domain: "todos", rev: 1, data: "late" }]);
    expect(done).toBe(true);
    vi.advanceTimersByTime(1500);
    await settle();
    expect(writes()).toHaveLength(1);
  });

  it("continues after 1 s while a send takes 5 s", async () => {
    answer = (args) => new Promise((resolve) => setTimeout(() => resolve({ written: true, reason: "ok", currentRev: args.rev }), 5000));
    queue.recordMainWrite("widgets", "[]");
    let done = false;
    void queue.flushFileBackupsBeforeQuit().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });
});
