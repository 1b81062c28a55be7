// An import is all or nothing across a crash: the page is cut off before each of its storage
// writes in turn, a new page starts and runs the start-up check, and every data domain, the
// settings and the tombstones are then all as before the import or all as the import left them.
// The marker names the importing page: a page load leaves the marker of a page still there (its
// import may still be writing in the other window), and settles it once that page has gone.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { recordStorageNotices } from "@/data/testing/storageNotices";
import { storedMemo } from "@/memos/testing/memos";

const sink = vi.hoisted(() => ({ lines: [] as string[], toasts: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line), perfMeasure: () => undefined }));
vi.mock("@/core/toasts/toastState", () => ({
  showWarningToast: ({ key }: { key: string }) => sink.toasts.push(key),
  showAppToastWhenPanelVisible: () => undefined,
}));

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

// The shell as the tests set it: this run, the page an import runs in, and what it answers about
// the page a marker names.
type Stamp = { runId: string; pageId: string };
const RUN = "run-2";
const shell: { claim: (stamp: Stamp) => unknown; writer: Stamp } = { claim: () => "settle", writer: { runId: "", pageId: "" } };

function seedOldData() {
  for (const key of KEYS) window.localStorage.setItem(key, OLD[key]);
  for (const key of [TODOS_KEY, WIDGETS_KEY, TRAYS_KEY]) window.localStorage.setItem(`${key}__backup`, OLD[key]);
}

function startHost(label = "main") {
  host = installFakeHost({ label });
  host.handle("data_backup_preserve", () => "kept.json");
  host.handle("data_backup_write", (args) => ({ written: true, reason: "ok", currentRev: (args as { rev: number }).rev }));
  host.handle("data_backup_status", () => ({ domains: [], notes: [] }));
  host.handle("program_run_id", () => RUN);
  host.handle("page_stamp", () => shell.writer);
  host.handle("page_work_claim", (args) => shell.claim(args as Stamp));
  host.handle("drop_journal_claim", () => ({ entries: [], batches: [], unreadable: false }));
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
  sink.toasts.length = 0;
  shell.claim = () => "settle";
  shell.writer = { runId: RUN, pageId: "integrated-board:7" };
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
    host.handle("page_work_claim", () => "settle");
    host.handle("data_backup_status", () => {
      throw "unavailable";
    });
    const { checkDomainsAgainstSnapshots } = await import("./startupDataCheck");
    await checkDomainsAgainstSnapshots();
    expect(stored()).toEqual(OLD);
    expect(sink.lines).toContain("data-import-recover action=rollback keys=8 result=ok");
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

/** A page load of `label`'s window, after the crash: fresh modules, and its start-up work. */
async function pageLoad(label: string) {
  host.uninstall();
  vi.resetModules();
  startHost(label);
  await (await import("@/shell/modules")).loadWebview();
  const { runStartupWork } = await import("./startupRun");
  await runStartupWork();
}

describe("a page load that finds an import's marker", () => {
  type Case = {
    name: string;
    /** The page the import ran in, as the shell named it; null: a marker of an older version, naming none. */
    writer: Stamp | null;
    /** The stamp as the marker holds it, when it is not the writer's (a marker changed on disk). */
    held?: Record<string, unknown>;
    /** The window whose page loads. */
    loads: "main" | "integrated-board";
    /** What the shell says of the writer's page. */
    shell: "live" | "settling" | "settle" | "fails";
    settled: boolean;
    line: string;
  };
  const board = (runId: string, serial = 7) => ({ runId, pageId: `integrated-board:${serial}` });
  const cases: Case[] = [
    { name: "an earlier run's", writer: board("run-1"), loads: "main", shell: "settle", settled: true, line: "data-import-recover action=rollback keys=8 result=ok" },
    { name: "a page of this run still importing", writer: board(RUN), loads: "main", shell: "live", settled: false, line: "data-import-recover-skip why=page-live page=integrated-board:7" },
    { name: "a page of this run that has gone", writer: board(RUN), loads: "main", shell: "settle", settled: true, line: "data-import-recover action=rollback keys=8 result=ok" },
    { name: "the board's page that has gone, as the board loads again", writer: board(RUN), loads: "integrated-board", shell: "settle", settled: true, line: "data-import-recover action=rollback keys=8 result=ok" },
    { name: "the loading page's own", writer: { runId: RUN, pageId: "main:3" }, loads: "main", shell: "live", settled: false, line: "data-import-recover-skip why=page-live page=main:3" },
    { name: "a gone page's that a page loading at once settles", writer: board(RUN), loads: "integrated-board", shell: "settling", settled: false, line: "data-import-recover-skip why=page-settling page=integrated-board:7" },
    { name: "an older version's, naming no page", writer: null, loads: "main", shell: "settle", settled: true, line: "data-import-recover action=rollback keys=8 result=ok" },
    // The shell reads a stamp past its cap as naming no page; the page asks about it as it is.
    { name: "one whose page id is past the shell's cap", writer: { runId: RUN, pageId: "p".repeat(200) }, loads: "main", shell: "settle", settled: true, line: "data-import-recover action=rollback keys=8 result=ok" },
    { name: "one whose stamp does not read, as naming no page", writer: null, held: { runId: 7, pageId: "integrated-board:7" }, loads: "main", shell: "settle", settled: true, line: "data-import-recover action=rollback keys=8 result=ok" },
    { name: "a page's the shell cannot tell", writer: board(RUN), loads: "main", shell: "fails", settled: false, line: "data-import-recover-skip why=check-failed page=integrated-board:7 err=state_not_managed" },
  ];

  it.each(cases)("finds $name: settled $settled", async ({ writer, held, loads, shell: says, settled, line }) => {
    shell.writer = writer ?? board("run-0");
    seedOldData();
    await importCrashingAt(6);
    if (writer === null) {
      const older = JSON.parse(window.localStorage.getItem(MARKER_KEY)!) as Record<string, unknown>;
      delete older.runId;
      delete older.pageId;
      window.localStorage.setItem(MARKER_KEY, JSON.stringify({ ...older, ...held }));
    }
    const marker = window.localStorage.getItem(MARKER_KEY);
    const crashed = stored();
    expect(crashed).not.toEqual(OLD);
    const asked: unknown[] = [];
    shell.claim = (stamp) => {
      asked.push(stamp);
      if (says === "fails") throw "state not managed";
      return says;
    };

    await pageLoad(loads);

    // The shell is asked about the page the marker names, never about the loading page.
    expect(asked).toEqual([writer ?? { runId: "", pageId: "" }]);
    expect(sink.lines).toContain(line);
    if (settled) {
      expect(stored()).toEqual(OLD);
      expect(window.localStorage.getItem(MARKER_KEY)).toBeNull();
    } else {
      expect(stored()).toEqual(crashed);
      expect(window.localStorage.getItem(MARKER_KEY)).toBe(marker);
    }
  });

  it("tells the other window's live stores of a settle, and a later load settles what an earlier one left", async () => {
    seedOldData();
    await importCrashingAt(6);
    shell.claim = () => "live";
    await pageLoad("main");
    expect(window.localStorage.getItem(MARKER_KEY)).not.toBeNull();

    // The board's page has gone; its own page loads again.
    shell.claim = () => "settle";
    const notices = recordStorageNotices();
    await pageLoad("integrated-board");
    expect(stored()).toEqual(OLD);
    expect(notices.map((notice) => [...(notice.keys ?? [])].sort())).toEqual([["todos", "trays", "widgets"]]);
  });
});

describe("a live page while another page's import is writing a domain", () => {
  // The list before the import, with the board's todo widget, and what the import had written of
  // it when its page went: no todo widget, so the board's own load would add one and save.
  const todoWidget = { ...storedMemo("integrated_todo_widget"), type: "todo", todos: [] };
  const before = [storedMemo("memo-old"), todoWidget];
  const halfWritten = [storedMemo("memo-half-written")];
  const userMemo = storedMemo("memo-user", { updated_at: "2026-03-02T10:00:00.000Z" });
  const ids = (text: string | null) => (JSON.parse(text ?? "[]") as Array<{ id: string }>).map(({ id }) => id);

  async function markerOfGonePage(print?: string) {
    const { importMarkerText } = await import("@/data/importMarkerRecord");
    const { textPrint } = await import("@/core/text/fnv1a32");
    const old = JSON.stringify(before);
    window.localStorage.setItem(WIDGETS_KEY, old);
    window.localStorage.setItem(`${WIDGETS_KEY}__backup`, old);
    const marker = importMarkerText({
      v: 1,
      phase: "write",
      domains: [{ domain: "widgets", key: WIDGETS_KEY, had: true, print: print ?? textPrint(old) }],
      plain: [{ key: "om_tombstones_widgets_v1", old: JSON.stringify(["gone-long-ago"]) }],
      runId: RUN,
      pageId: "integrated-board:7",
    });
    window.localStorage.setItem(MARKER_KEY, marker);
    window.localStorage.setItem(WIDGETS_KEY, JSON.stringify(halfWritten));
    window.localStorage.setItem("om_tombstones_widgets_v1", "[]");
    return marker;
  }

  type Row = {
    name: string;
    /** What the shell answers, ask after ask, about the marker's page. */
    claims: Array<"live" | "settling" | "settle">;
    /** Between asks: the marker changes in storage (another page settled it), or time passes. */
    between?: "other-page-settles" | "time-passes";
    /** The shadow was not the old text any more (a marker of a version that let saves through). */
    shadowChanged?: boolean;
    list: string[];
    line: string;
  };
  const rows: Row[] = [
    { name: "the import's page has gone: rolled back at once, the save on top", claims: ["settle"], list: ["memo-user", "memo-old", "integrated_todo_widget"], line: "data-import-recover action=rollback keys=2 result=ok" },
    {
      name: "the import still writes, then its page goes: asked again after a wait",
      claims: ["live", "settle"],
      between: "time-passes",
      list: ["memo-user", "memo-old", "integrated_todo_widget"],
      line: "data-import-recover action=rollback keys=2 result=ok",
    },
    {
      name: "another page settles it: the save waits for the marker to go",
      claims: ["settling"],
      between: "other-page-settles",
      list: ["memo-user", "memo-old", "integrated_todo_widget"],
      line: "data-import-recover-skip why=page-settling page=integrated-board:7",
    },
    {
      name: "the shadow is not the old text: nothing is put back as if it were, the user is told, nothing is dropped",
      claims: ["settle"],
      shadowChanged: true,
      list: ["memo-user", "memo-old", "integrated_todo_widget", "memo-half-written"],
      line: "data-import-recover action=rollback keys=2 result=fail",
    },
  ];

  it.each(rows)("$name", async ({ claims, between, shadowChanged, list, line }) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const marker = await markerOfGonePage(shadowChanged ? "0-00000000" : undefined);
    const answers = [...claims];
    const asked: unknown[] = [];
    shell.claim = (stamp) => {
      asked.push(stamp);
      return answers.length > 1 ? answers.shift() : answers[0];
    };
    const { loadWidgets, saveWidgets } = await import("@/memos/widgetStore");
    const { mirrorMainToBackup } = await import("@/data/shadowCopies");

    // The live window shows the list as it was before the import, never the half-written one.
    const shown = loadWidgets().widgets;
    expect(shown.map(({ id }) => id)).toEqual(["memo-old", "integrated_todo_widget"]);
    // Its user adds a memo; a retry of an old shadow mirror comes due; a memo is deleted.
    saveWidgets([userMemo, ...shown]);
    // What waits for held saves (a drop's journal) goes on once the memo is stored.
    const landed = (await import("@/data/importSettle")).heldSavesWritten().then(() => ids(window.localStorage.getItem(WIDGETS_KEY)));
    mirrorMainToBackup(WIDGETS_KEY);
    window.localStorage.setItem("om_tombstones_widgets_v1", JSON.stringify(["deleted-meanwhile"]));
    // The save is held: the half-written text and the copy the rollback restores are untouched.
    expect(ids(window.localStorage.getItem(WIDGETS_KEY))).toEqual(["memo-half-written"]);
    expect(window.localStorage.getItem(`${WIDGETS_KEY}__backup`)).toBe(JSON.stringify(before));

    if (between === "time-passes") {
      await vi.waitFor(() => expect(asked).toHaveLength(1));
      expect(window.localStorage.getItem(MARKER_KEY)).toBe(marker);
      await vi.advanceTimersByTimeAsync(1_000);
    }
    if (between === "other-page-settles") {
      await vi.waitFor(() => expect(asked).toHaveLength(1));
      window.localStorage.setItem(WIDGETS_KEY, JSON.stringify(before));
      window.localStorage.removeItem(MARKER_KEY);
      window.dispatchEvent(new StorageEvent("storage", { key: MARKER_KEY, oldValue: marker, newValue: null }));
    }
    await vi.waitFor(() => expect(window.localStorage.getItem(MARKER_KEY)).toBeNull());
    await vi.waitFor(() => expect(ids(window.localStorage.getItem(WIDGETS_KEY))).toEqual(list));
    expect(await landed).toEqual(list);
    expect(sink.lines).toContain(line);
    expect(sink.toasts).toEqual(shadowChanged ? ["importRollbackKept"] : []);
    // A deletion made meanwhile stays recorded on top of the tombstones from before the import.
    if (!between) expect(JSON.parse(window.localStorage.getItem("om_tombstones_widgets_v1")!)).toEqual(["gone-long-ago", "deleted-meanwhile"]);
    vi.useRealTimers();
  });

  it("outside the program's shell, where no page can be asked, settles the marker itself and saves", async () => {
    await markerOfGonePage();
    host.uninstall();
    const { loadWidgets, saveWidgets } = await import("@/memos/widgetStore");
    saveWidgets([userMemo, ...loadWidgets().widgets]);
    await vi.waitFor(() => expect(window.localStorage.getItem(MARKER_KEY)).toBeNull());
    expect(ids(window.localStorage.getItem(WIDGETS_KEY))).toEqual(["memo-user", "memo-old", "integrated_todo_widget"]);
    startHost();
  });

  it("rolls back its own import's marker that a failed rollback left, though the shell calls its page live", async () => {
    const marker = await markerOfGonePage();
    shell.claim = () => "live";
    const { settleOwnImportMarker } = await import("@/data/importSettle");
    const { loadWidgets, saveWidgets } = await import("@/memos/widgetStore");
    saveWidgets([userMemo, ...loadWidgets().widgets]);
    settleOwnImportMarker(marker);
    await vi.waitFor(() => expect(window.localStorage.getItem(MARKER_KEY)).toBeNull());
    expect(ids(window.localStorage.getItem(WIDGETS_KEY))).toEqual(["memo-user", "memo-old", "integrated_todo_widget"]);
  });
});

describe("an import while an earlier import's marker waits", () => {
  it.each([
    { says: "settle", result: { ok: true }, stored: NEW, line: "data-import-recover action=rollback keys=8 result=ok" },
    { says: "live", result: { ok: false, error: "prepare" }, stored: null, line: "data-import-prepare-fail why=import-pending" },
  ] as const)("whose page the shell calls $says: settled first, or the new one refused", async ({ says, result, stored: expected, line }) => {
    seedOldData();
    await importCrashingAt(6);
    const crashed = stored();
    const marker = window.localStorage.getItem(MARKER_KEY);
    shell.claim = () => says;
    vi.resetModules();
    const { restoreBackupFile } = await import("@/backup/backupPayload");
    expect(await restoreBackupFile(backup)).toMatchObject(result);
    expect(sink.lines).toContain(line);
    expect(stored()).toEqual(expected ?? crashed);
    expect(window.localStorage.getItem(MARKER_KEY)).toBe(expected ? null : marker);
  });
});
