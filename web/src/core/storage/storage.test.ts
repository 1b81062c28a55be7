// Guarded storage writes: a refused write becomes false plus a throttled line instead of an
// exception, the failure is classed as a full storage or another error, a key's recovery is
// logged, and a retry id follows its back-off schedule for as long as it stays pending, raising at
// most one user notice. Every test loads a fresh module, as a newly loaded page would.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const sink = vi.hoisted(() => ({ lines: [] as string[], toasts: [] as unknown[] }));

vi.mock("../perfLog/perfLogLine", () => ({
  perfLogLine: (line: string) => sink.lines.push(line),
}));
vi.mock("@/core/toasts/toastState", () => ({
  showWarningToast: (message: unknown) => sink.toasts.push(message),
}));

type StorageModule = typeof import("./storage");
let storage: StorageModule;

const START = Date.UTC(2026, 0, 5, 9, 0, 0);
const quotaError = () => new DOMException("The quota has been exceeded.", "QuotaExceededError");

function failWrites(error: unknown = quotaError()) {
  return vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw error;
  });
}

function linesStarting(prefix: string): string[] {
  return sink.lines.filter((line) => line.startsWith(prefix));
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
  sink.lines.length = 0;
  sink.toasts.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  storage = await import("./storage");
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("guarded writes", () => {
  it("throttles failure lines per key and logs the recovery of the streak", () => {
    const setItem = failWrites();
    expect(storage.storageSetItem("om_widgets", "[1]")).toBe(false);
    vi.advanceTimersByTime(10_000);
    expect(storage.storageSetItem("om_widgets", "[1,2]")).toBe(false);
    // Another key is not held back by the first key's throttle.
    expect(storage.storageSetItem("om_trays_v1", "[]")).toBe(false);
    vi.advanceTimersByTime(51_000);
    expect(storage.storageSetItem("om_widgets", "[1,2,3]")).toBe(false);

    expect(linesStarting("storage-fail ")).toEqual([
      "storage-fail key=om_widgets chars=3 op=set reason=quota used_kchars=0 pct=0",
      "storage-fail key=om_trays_v1 chars=2 op=set reason=quota used_kchars=0 pct=0",
      "storage-fail key=om_widgets chars=7 op=set reason=quota used_kchars=0 pct=0 repeat=1",
    ]);

    setItem.mockRestore();
    vi.advanceTimersByTime(4_000);
    expect(storage.storageSetItem("om_widgets", "[1,2,3]")).toBe(true);
    expect(window.localStorage.getItem("om_widgets")).toBe("[1,2,3]");
    expect(linesStarting("storage-recovered")).toEqual([
      "storage-recovered key=om_widgets failures=3 after_ms=65000",
    ]);

    // The streak ended, so the next failure is logged at once again.
    failWrites();
    storage.storageSetItem("om_widgets", "[]");
    expect(linesStarting("storage-fail key=om_widgets")).toHaveLength(3);
  });

  it.each([
    ["a full storage", quotaError(), "reason=quota used_kchars"],
    ["another storage error", new DOMException("denied", "SecurityError"), "reason=error err=SecurityError used_kchars"],
    ["an error object", new TypeError("bad"), "reason=error err=TypeError used_kchars"],
    ["a thrown text", "broken", "reason=error err=string used_kchars"],
  ])("classes %s", (_name, error, fields) => {
    failWrites(error);
    storage.storageSetItem("ombrelute-todos", "{}");
    expect(linesStarting("storage-fail")[0]).toContain(fields);
  });

  it("reports the storage in use in the web view's unit", () => {
    window.localStorage.setItem("ombrelute-todos", "할".repeat(5000));
    failWrites();
    storage.storageSetItem("om_widgets", "[]");
    // 15 key bytes + 10,000 value bytes = 10,015 bytes, about 10 KiB.
    expect(linesStarting("storage-fail")[0]).toContain("used_kchars=10 pct=0");
  });

  it("ends a key's failure record on a successful removal and logs a failed one without chars", () => {
    const removeItem = vi.spyOn(Storage.prototype, "removeItem").mockImplementation(() => {
      throw new Error("locked");
    });
    expect(storage.storageRemoveItem("om_install_date")).toBe(false);
    expect(linesStarting("storage-fail")).toEqual([
      "storage-fail key=om_install_date chars=0 op=remove reason=error err=Error used_kchars=0 pct=0",
    ]);
    removeItem.mockRestore();
    expect(storage.storageRemoveItem("om_install_date")).toBe(true);
    expect(linesStarting("storage-recovered")).toEqual([
      "storage-recovered key=om_install_date failures=1 after_ms=0",
    ]);
  });

  it("throws the storage's own error from storageSetItemOrThrow after logging it", () => {
    const error = quotaError();
    const setItem = failWrites(error);
    let thrown: unknown;
    try {
      storage.storageSetItemOrThrow("ombrelute-settings", "{}");
    } catch (caught) {
      thrown = caught;
    }
    expect(thrown).toBe(error);
    expect(linesStarting("storage-fail")).toHaveLength(1);
    setItem.mockRestore();
    storage.storageSetItemOrThrow("ombrelute-settings", "{}");
    expect(linesStarting("storage-recovered key=ombrelute-settings")).toHaveLength(1);
  });

  it("throttles error places and never forgets them", () => {
    storage.reportStorageError("save-todos", new SyntaxError("x"));
    vi.advanceTimersByTime(30_000);
    storage.reportStorageError("save-todos", new SyntaxError("x"));
    vi.advanceTimersByTime(30_000);
    storage.reportStorageError("save-todos", 42);
    expect(linesStarting("storage-error")).toEqual([
      "storage-error at=save-todos err=SyntaxError",
      "storage-error at=save-todos err=number repeat=1",
    ]);
  });
});

describe("retry scheduler", () => {
  it("runs a pending id after 30 s, 2 min, 10 min, 30 min and then every 30 min", () => {
    const attemptsAt: number[] = [];
    storage.scheduleStorageRetry("backup:om_widgets", () => attemptsAt.push((Date.now() - START) / 1000));
    vi.advanceTimersByTime(4_350_000 + 1_799_000);
    expect(attemptsAt).toEqual([30, 150, 750, 2550, 4350]);
  });

  it("keeps the data of a refused save and writes it on a later attempt", () => {
    // The caller's side of the contract: keep the unsaved value, retry under one id, resolve.
    const unsaved = JSON.stringify({ inbox: ["장보기"] });
    const save = () => {
      if (storage.storageSetItem("ombrelute-todos", unsaved)) storage.resolveStorageRetry("todos");
      else storage.scheduleStorageRetry("todos", save);
    };
    const setItem = failWrites();
    save();
    vi.advanceTimersByTime(30_000);
    vi.advanceTimersByTime(120_000);
    expect(window.localStorage.getItem("ombrelute-todos")).toBeNull();

    setItem.mockRestore();
    vi.advanceTimersByTime(600_000);
    expect(window.localStorage.getItem("ombrelute-todos")).toBe(unsaved);
    expect(linesStarting("storage-retry-done")).toEqual(["storage-retry-done id=todos attempts=3 after_ms=750000"]);
    vi.advanceTimersByTime(10 * 1_800_000);
    expect(linesStarting("storage-retry-done")).toHaveLength(1);
  });

  it("does not start a second schedule for an id that is pending, but runs its newest function", () => {
    const runs: string[] = [];
    storage.scheduleStorageRetry("widgets", () => runs.push("A"));
    vi.advanceTimersByTime(20_000);
    storage.scheduleStorageRetry("widgets", () => runs.push("B"));
    vi.advanceTimersByTime(10_000);
    expect(runs).toEqual(["B"]);
    // The second call neither moved the timer nor reset the count: the next attempt is 2 min on.
    vi.advanceTimersByTime(119_999);
    expect(runs).toEqual(["B"]);
    vi.advanceTimersByTime(1);
    expect(runs).toEqual(["B", "B"]);
  });

  it("ends a retry on resolve and writes nothing for an id that is not pending", () => {
    const run = vi.fn();
    storage.resolveStorageRetry("settings");
    storage.scheduleStorageRetry("settings", run);
    vi.advanceTimersByTime(45_000);
    storage.resolveStorageRetry("settings");
    storage.resolveStorageRetry("settings");
    vi.advanceTimersByTime(3_600_000);
    expect(run).toHaveBeenCalledTimes(1);
    expect(linesStarting("storage-retry-done")).toEqual(["storage-retry-done id=settings attempts=1 after_ms=45000"]);
  });

  it("logs a run that throws and still makes the next attempt", () => {
    const run = vi.fn(() => {
      throw new RangeError("no");
    });
    storage.scheduleStorageRetry("file-backup:todos", run);
    vi.advanceTimersByTime(150_000);
    expect(run).toHaveBeenCalledTimes(2);
    expect(linesStarting("storage-error")).toEqual([
      "storage-error at=retry:file-backup:todos err=RangeError",
      "storage-error at=retry:file-backup:todos err=RangeError",
    ]);
  });
});

describe("failure notice", () => {
  it("tells the user once when a domain is still unsaved after its second attempt", () => {
    failWrites();
    storage.storageSetItem("ombrelute-todos", "{}");
    storage.scheduleStorageRetry("todos", () => undefined);
    vi.advanceTimersByTime(149_999);
    expect(sink.toasts).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sink.toasts).toEqual([{ key: "saveFailed", cause: "storage-full" }]);
    expect(linesStarting("storage-fail-notice")).toEqual(["storage-fail-notice id=todos attempts=2 cause=quota"]);
    vi.advanceTimersByTime(5 * 3_600_000);
    expect(sink.toasts).toHaveLength(1);
  });

  it.each(["settings", "backup:ombrelute-todos", "file-backup:trays", "tombstones:"])("never raises one for %s", (id) => {
    storage.scheduleStorageRetry(id, () => undefined);
    vi.advanceTimersByTime(3_600_000);
    expect(sink.toasts).toEqual([]);
  });

  it("holds a second domain's notice within 10 min and uses it up", () => {
    storage.scheduleStorageRetry("todos", () => undefined);
    vi.advanceTimersByTime(150_000);
    storage.scheduleStorageRetry("tombstones:todo", () => undefined);
    vi.advanceTimersByTime(150_000);
    expect(sink.toasts).toHaveLength(1);
    vi.advanceTimersByTime(3_600_000);
    expect(sink.toasts).toHaveLength(1);

    // A new streak of that id after the 10 min may raise its own notice.
    storage.resolveStorageRetry("tombstones:todo");
    storage.scheduleStorageRetry("tombstones:todo", () => undefined);
    vi.advanceTimersByTime(150_000);
    expect(sink.toasts).toEqual([
      { key: "saveFailed", cause: "other" },
      { key: "saveFailed", cause: "other" },
    ]);
  });

  it("names the cause of the window's last failure of any key", () => {
    failWrites(new Error("io"));
    storage.storageSetItem("om_widgets", "[]");
    failWrites(quotaError());
    storage.storageSetItem("om_trays_v1", "[]");
    storage.scheduleStorageRetry("tombstones:tray", () => undefined);
    vi.advanceTimersByTime(150_000);
    expect(sink.toasts).toEqual([{ key: "saveFailed", cause: "storage-full" }]);
  });
});
