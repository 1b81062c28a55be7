// An import is all or nothing across a crash: the page is cut off before each of its storage
// writes in turn, a new page starts and runs the start-up check, and every data domain, the
// settings and the tombstones are then all as before the import or all as the import left them.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";

const sink = vi.hoisted(() => ({ lines: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line), perfMeasure: () => undefined }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined, showAppToastWhenPanelVisible: () => undefined }));

const TODOS_KEY = "ombrelute-todos";
const WIDGETS_KEY = "om_widgets";
const TRAYS_KEY = "om_trays_v1";
const SETTINGS_KEY = "ombrelute-settings";
const MARKER_KEY = "om_import_pending_v1";
const TODO_TOMBSTONES = "om_tombstones_todos_v1";
const todo = (id: string, text: string) => ({ id, text, completed: false, createdAt: 1, updatedAt: 1 });
const tray = (id: string, itemId: string) => ({ id, items: [{ kind: "leaf", id: itemId, type: "text", content: itemId, order: 0 }], createdAt: 1, updatedAt: 1, dateKey: "inbox" });

const OLD: Record<string, string> = {
  [TODOS_KEY]: JSON.stringify({ "2026-03-02": [todo("old-1", "장보기")] }),
  [WIDGETS_KEY]: JSON.stringify([{ id: "old-memo" }]),
  [TRAYS_KEY]: JSON.stringify([tray("old-tray", "old-item")]),
  [SETTINGS_KEY]: JSON.stringify({ confirmBeforeDelete: true }),
  // The import brings back "new-1", which was deleted here once.
  [TODO_TOMBSTONES]: JSON.stringify(["new-1", "gone"]),
};
const backup = {
  schemaVersion: 1,
  exportedAt: "x",
  todosByDate: { "2026-03-03": [todo("new-1", "빨래"), todo("new-2", "tide")] },
  widgets: [{ id: "new-memo" }, { id: "new-memo-2" }],
  trays: [tray("new-tray", "new-item")],
  settings: { confirmBeforeDelete: false },
};
const NEW: Record<string, string> = {
  [TODOS_KEY]: JSON.stringify(backup.todosByDate),
  [WIDGETS_KEY]: JSON.stringify(backup.widgets),
  [TRAYS_KEY]: JSON.stringify(backup.trays),
  [SETTINGS_KEY]: JSON.stringify(backup.settings),
  [TODO_TOMBSTONES]: JSON.stringify(["gone"]),
};
const KEYS = Object.keys(OLD);

let host: FakeHost;

function seedOldData() {
  for (const key of KEYS) window.localStorage.setItem(key, OLD[key]);
  for (const key of [TODOS_KEY, WIDGETS_KEY, TRAYS_KEY]) window.localStorage.setItem(`${key}__backup`, OLD[key]);
}

function startHost() {
  host = installFakeHost();
  host.handle("data_backup_preserve", () => "kept.json");
  host.handle("data_backup_write", (args) => ({ written: true, reason: "ok", currentRev: (args as { rev: number }).rev }));
  host.handle("data_backup_status", () => ({ domains: [], notes: [] }));
}

/**
 * Runs the import in this page, the page dying just before its `crashAt`-th storage write: that
 * write and every later one never reach the storage. Answers the number of writes it made.
 */
async function importCrashingAt(crashAt: number): Promise<number> {
  let writes = 0;
  const setItem = Storage.prototype.setItem;
  const removeItem = Storage.prototype.removeItem;
  const alive = () => {
    writes += 1;
    return writes <= crashAt;
  };
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
    if (alive()) setItem.call(this, key, value);
  });
  vi.spyOn(Storage.prototype, "removeItem").mockImplementation(function (this: Storage, key: string) {
    if (alive()) removeItem.call(this, key);
  });
  const { restoreBackupFile } = await import("@/backup/backupPayload");
  await restoreBackupFile(backup);
  vi.restoreAllMocks();
  return writes;
}

/** A new page after the crash: fresh modules, and the main window's start-up check. */
async function nextStart() {
  host.uninstall();
  vi.resetModules();
  startHost();
  const { checkDomainsAgainstSnapshots } = await import("./startupDataCheck");
  await checkDomainsAgainstSnapshots();
}

const stored = () => Object.fromEntries(KEYS.map((key) => [key, window.localStorage.getItem(key)]));

beforeEach(() => {
  sink.lines.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  startHost();
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe("an import cut short by a crash", () => {
  it("is all old or all new after the next start, whichever write the crash came before", async () => {
    seedOldData();
    const total = await importCrashingAt(Number.MAX_SAFE_INTEGER);
    expect(stored()).toEqual(NEW);
    expect(total).toBeGreaterThan(8);

    const outcomes: string[] = [];
    for (let crashAt = 0; crashAt <= total; crashAt += 1) {
      window.localStorage.clear();
      vi.resetModules();
      seedOldData();
      await importCrashingAt(crashAt);
      await nextStart();
      const after = stored();
      const outcome = JSON.stringify(after) === JSON.stringify(OLD) ? "old" : JSON.stringify(after) === JSON.stringify(NEW) ? "new" : "mixed";
      if (outcome === "mixed") expect({ crashAt, after }).toEqual({ crashAt, after: "all old or all new" });
      outcomes.push(outcome);
      expect(window.localStorage.getItem(MARKER_KEY)).toBeNull();
      // Each shadow holds its main text again, so a later fallback brings back no other data.
      for (const key of [TODOS_KEY, WIDGETS_KEY, TRAYS_KEY]) expect(window.localStorage.getItem(`${key}__backup`)).toBe(after[key]);
    }
    // Early crashes undo the import, late ones finish it; both happen.
    expect(outcomes[0]).toBe("old");
    expect(outcomes.at(-1)).toBe("new");
    expect(new Set(outcomes)).toEqual(new Set(["old", "new"]));
  }, 60_000);

  it("finishes an import whose every key was written: the revisions rise, so the snapshot files follow", async () => {
    seedOldData();
    window.localStorage.setItem("om_storage_rev_v1", JSON.stringify({ todos: 4, widgets: 4, trays: 4 }));
    window.localStorage.setItem(MARKER_KEY, JSON.stringify({ v: 1, phase: "done", domains: [{ domain: "widgets", key: WIDGETS_KEY, had: true }], plain: [] }));
    await nextStart();
    expect(JSON.parse(window.localStorage.getItem("om_storage_rev_v1")!)).toMatchObject({ todos: 4, widgets: 5, trays: 4 });
    expect(sink.lines).toContain("data-import-recover action=finish keys=1 result=ok");
  });

  it("rolls back before the snapshot comparison, also when the snapshot store does not answer", async () => {
    seedOldData();
    await importCrashingAt(6);
    expect(stored()).not.toEqual(OLD);
    host.uninstall();
    vi.resetModules();
    host = installFakeHost();
    host.handle("data_backup_status", () => {
      throw "unavailable";
    });
    const { checkDomainsAgainstSnapshots } = await import("./startupDataCheck");
    await checkDomainsAgainstSnapshots();
    expect(stored()).toEqual(OLD);
    expect(sink.lines).toContain("data-import-recover action=rollback keys=8 result=ok");
  });

  // The import writes its marker, its keys and the marker's removal with nothing awaited between
  // them, in the web process every window shares: a page that sees the marker, even a page of the
  // same run loading again, sees an import that died with that process, never one still writing.
  it("is settled at once when the page loads again in the run that was importing", async () => {
    host.handle("program_run_id", () => "run-1");
    seedOldData();
    await importCrashingAt(6);
    expect(stored()).not.toEqual(OLD);
    host.uninstall();
    vi.resetModules();
    startHost();
    host.handle("program_run_id", () => "run-1");
    const { checkDomainsAgainstSnapshots } = await import("./startupDataCheck");
    await checkDomainsAgainstSnapshots();
    expect(stored()).toEqual(OLD);
    expect(window.localStorage.getItem(MARKER_KEY)).toBeNull();
  });

  it("drops an unreadable marker without touching the data", async () => {
    seedOldData();
    window.localStorage.setItem(MARKER_KEY, "{not json");
    await nextStart();
    expect(stored()).toEqual(OLD);
    expect(window.localStorage.getItem(MARKER_KEY)).toBeNull();
    expect(sink.lines).toContain("data-import-recover-skip why=marker-unreadable");
  });
});
