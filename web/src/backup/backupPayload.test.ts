// The backup payload: what a backup file must look like to be read, whether it fits, and its
// restore: preserved first, written smallest growth first, rolled back when a write in the middle
// fails, and, when even the rollback fails, the user pointed at the preserved copies.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { recordStorageNotices } from "@/data/testing/storageNotices";

const sink = vi.hoisted(() => ({ lines: [] as string[], toasts: [] as unknown[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));
vi.mock("@/core/toasts/toastState", () => ({
  showWarningToast: (message: unknown) => sink.toasts.push(message),
  showAppToastWhenPanelVisible: () => undefined,
}));

let payload: typeof import("./backupPayload");
let host: FakeHost;

const TODOS_KEY = "ombrelute-todos";
const WIDGETS_KEY = "om_widgets";
const TRAYS_KEY = "om_trays_v1";
const todo = (id: string) => ({ id, text: id, completed: false, createdAt: 1, updatedAt: 1 });
const memo = (id: string) => ({ id, type: "postit", content: id, date: "2026-03-02" });
const TODO_WIDGET = { id: "integrated_todo_widget", type: "todo", todos: [] };

beforeEach(async () => {
  sink.lines.length = 0;
  sink.toasts.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  payload = await import("./backupPayload");
  host = installFakeHost();
  let preserved = 0;
  host.handle("data_backup_preserve", (args) => `${(args as { domain: string }).domain}-2026031300000${(preserved += 1)}-pre-import.json`);
  host.handle("data_backup_write", (args) => ({ written: true, reason: "ok", currentRev: (args as { rev: number }).rev }));
  host.handle("page_stamp", () => ({ runId: "run-2", pageId: "integrated-board:7" }));
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe("parseBackupFile", () => {
  it.each([
    ["text that is not JSON", "not json", { ok: false, error: "parse" }],
    ["a list at the top", "[]", { ok: false, error: "parse" }],
    ["widgets holding a number", '{"widgets":3}', { ok: false, error: "parse" }],
    ["a date key holding a text", '{"todosByDate":{"2026-03-02":"x"}}', { ok: false, error: "parse" }],
    ["a tray that is not an object", '{"trays":[1]}', { ok: false, error: "parse" }],
    ["one empty todo list and nothing else", '{"todosByDate":{"2026-03-02":[]}}', { ok: false, error: "empty" }],
  ])("refuses %s", (_, text, expected) => {
    expect(payload.parseBackupFile(text)).toEqual(expected);
  });

  it("counts the parts, keeps a settings record and drops settings that are a list", () => {
    const read = payload.parseBackupFile(
      JSON.stringify({ schemaVersion: 3, exportedAt: "x", todosByDate: { a: [todo("1"), todo("2")], b: [todo("3")] }, trays: [{ id: "t" }], settings: [true] }),
    );
    expect(read).toEqual({
      ok: true,
      data: { schemaVersion: 3, exportedAt: "x", todosByDate: { a: [todo("1"), todo("2")], b: [todo("3")] }, trays: [{ id: "t" }] },
      counts: { todos: 3, widgets: 0, trays: 1 },
    });
    const withSettings = payload.parseBackupFile('{"widgets":[{"id":"w"}],"settings":{"confirmBeforeDelete":false}}');
    expect(withSettings.ok && withSettings.data.settings).toEqual({ confirmBeforeDelete: false });
    expect(withSettings.ok && withSettings.data.schemaVersion).toBe(1);
  });

  // The widget list also holds the board's todo widget, which the messages must not call a note.
  it.each([
    ["two memos and the board's todo widget", [memo("m1"), { id: "m2" }, TODO_WIDGET], 2],
    ["a memo given twice, one without an id", [memo("m1"), memo("m1"), { type: "postit" }], 1],
    ["only the board's todo widget (still restored)", [TODO_WIDGET], 0],
  ])("counts memos as notes: %s", (_, widgets, notes) => {
    const read = payload.parseBackupFile(JSON.stringify({ widgets }));
    expect(read.ok && read.counts).toEqual({ todos: 0, widgets: notes, trays: 0 });
  });

  it("collects tray and leaf ids at any depth, a stack's own id left out", () => {
    const ids = payload.collectImportTrayIds([
      { id: " t1 ", items: [{ id: "a" }, { kind: "stack", id: "s", children: [{ id: "b" }, { kind: "stack", id: "s2", children: [{ id: "c" }] }] }] },
      { id: "  ", items: [{ id: "" }, { id: 4 }] },
    ]);
    expect([...ids.trayIds]).toEqual(["t1"]);
    expect([...ids.itemIds].sort()).toEqual(["a", "b", "c"]);
  });
});

describe("space", () => {
  it("fails when the writes and their shadow copies would pass the limit, and passes when storage cannot be measured", async () => {
    const usage = await import("@/core/storage/usage");
    const big = "x".repeat(1_400_000);
    const data = { schemaVersion: 1, exportedAt: "x", widgets: [{ id: big }], trays: [{ id: big }] };
    expect(payload.checkImportSpace(data)).toEqual({ ok: false, usedChars: 0, peakChars: expect.any(Number) });
    expect(sink.lines[0]).toMatch(/^data-import-space-fail stage=confirm used_kchars=0 peak_kchars=\d+ limit_kchars=5120$/);
    vi.spyOn(usage, "measureLocalStorageChars").mockReturnValue(-1);
    expect(payload.checkImportSpace(data)).toEqual({ ok: true });
  });
});

describe("space in the web view's storage bytes", () => {
  // The quota counts a string one byte a character, or two once any character is above U+00FF.
  const bytes = (text: string) => (/[^\u0000-\u00ff]/.test(text) ? 2 : 1) * text.length;
  const entry = (key: string, value: string | null) => (value === null ? 0 : bytes(key) + bytes(value));
  const LIMIT = 5_242_880;
  const RESERVE = 1024;
  // Room for the small marker an import keeps while it writes.
  const MARKER_ROOM = 4096;

  it.each([
    { name: "ASCII tasks into an empty storage", text: "b".repeat(200_000), old: null },
    { name: "Korean tasks into an empty storage", text: "장보기 ".repeat(50_000), old: null },
    { name: "Korean tasks over shorter Korean tasks", text: "장보기 ".repeat(60_000), old: "할 일 ".repeat(10_000) },
    { name: "ASCII tasks over Korean tasks of the same length", text: "b".repeat(200_000), old: "가".repeat(200_000) },
  ])("$name: fits exactly when the bytes it adds fit, and not one byte less", async ({ text, old }) => {
    const usage = await import("@/core/storage/usage");
    const next = JSON.stringify({ inbox: [{ id: "t", text }] });
    const oldText = old === null ? null : JSON.stringify({ inbox: [{ id: "t", text: old }] });
    if (oldText !== null) {
      window.localStorage.setItem(TODOS_KEY, oldText);
      window.localStorage.setItem(`${TODOS_KEY}__backup`, oldText);
    }
    // The main text and its shadow both change; the fullest moment is with both written.
    const added = Math.max(0, 2 * (entry(TODOS_KEY, next) - entry(TODOS_KEY, oldText)));
    const data = { schemaVersion: 1, exportedAt: "x", todosByDate: JSON.parse(next) };
    const measure = vi.spyOn(usage, "measureLocalStorageChars");

    measure.mockReturnValue(LIMIT - RESERVE - added - MARKER_ROOM);
    expect(payload.checkImportSpace(data)).toEqual({ ok: true });
    if (added > 0) {
      measure.mockReturnValue(LIMIT - RESERVE - added + 1);
      expect(payload.checkImportSpace(data)).toMatchObject({ ok: false });
      // The restore refuses too, before anything is preserved or written.
      expect(await payload.restoreBackupFile(data)).toEqual({ ok: false, error: "space", preservedFiles: [] });
      expect(window.localStorage.getItem(TODOS_KEY)).toBe(oldText);
      expect(host.callsOf("data_backup_preserve")).toEqual([]);
    }
  });
});

describe("restoreBackupFile", () => {
  const backup = () => ({
    schemaVersion: 1,
    exportedAt: "x",
    todosByDate: { "2026-03-02": [todo("t1")] },
    widgets: [{ id: "w1" }],
    settings: { confirmBeforeDelete: false },
  });

  it("preserves the current data, releases tombstones, writes the domains and announces them", async () => {
    window.localStorage.setItem(TODOS_KEY, JSON.stringify({ inbox: [todo("old")] }));
    window.localStorage.setItem(TRAYS_KEY, '[{"id":"untouched"}]');
    window.localStorage.setItem("om_tombstones_todos_v1", '["t1","other"]');
    const notices = recordStorageNotices();

    const result = await payload.restoreBackupFile({ ...backup(), widgets: [{ id: "w1" }, TODO_WIDGET] });

    expect(result).toEqual({ ok: true, counts: { todos: 1, widgets: 1, trays: 1 } });
    expect(host.callsOf("data_backup_preserve").map((call) => call.args)).toEqual([
      { domain: "todos", reason: "pre-import", raw: JSON.stringify({ inbox: [todo("old")] }) },
    ]);
    expect(window.localStorage.getItem(TODOS_KEY)).toBe(JSON.stringify(backup().todosByDate));
    expect(JSON.parse(window.localStorage.getItem(TRAYS_KEY) ?? "[]")).toEqual([expect.objectContaining({ id: "untouched" })]);
    expect(window.localStorage.getItem("om_tombstones_todos_v1")).toBe('["other"]');
    expect(JSON.parse(window.localStorage.getItem("ombrelute-settings") ?? "{}")).toMatchObject({ confirmBeforeDelete: false });
    expect(notices).toContainEqual({ keys: ["todos", "widgets", "trays"] });
    expect(sink.lines).toContain("data-import domains=todos,widgets recorded=2");
  });

  it("rolls a failing write in the middle back and answers why", async () => {
    window.localStorage.setItem(WIDGETS_KEY, '[{"id":"before"}]');
    window.localStorage.setItem("om_tombstones_widgets_v1", '["w1"]');
    const original = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === TODOS_KEY) throw new DOMException("full", "QuotaExceededError");
      original.call(this, key, value);
    });

    const result = await payload.restoreBackupFile(backup());

    expect(result).toEqual({ ok: false, error: "space", preservedFiles: ["widgets-20260313000001-pre-import.json"] });
    expect(window.localStorage.getItem(WIDGETS_KEY)).toBe('[{"id":"before"}]');
    expect(window.localStorage.getItem(TODOS_KEY)).toBeNull();
    expect(window.localStorage.getItem("om_tombstones_widgets_v1")).toBe('["w1"]');
    expect(window.localStorage.getItem("ombrelute-settings")).toBeNull();
    expect(sink.lines).toContain("data-import-write-fail key=ombrelute-todos reason=space err=QuotaExceededError:_full undone=1 rollback=ok");
    expect(sink.toasts).toEqual([]);
  });

  it("points the user at the preserved copies when the rollback itself fails", async () => {
    window.localStorage.setItem(WIDGETS_KEY, '[{"id":"before"}]');
    const original = Storage.prototype.setItem;
    let widgetWrites = 0;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === TODOS_KEY) throw new Error("disk gone");
      if (key === WIDGETS_KEY && (widgetWrites += 1) > 1) throw new Error("disk gone");
      original.call(this, key, value);
    });

    const result = await payload.restoreBackupFile(backup());

    expect(result).toEqual({ ok: false, error: "rollback", preservedFiles: ["widgets-20260313000001-pre-import.json"] });
    expect(sink.lines).toContain("data-import-write-fail key=ombrelute-todos reason=write err=disk_gone undone=1 rollback=fail");
    expect(sink.lines).toContain("data-import-rollback-incomplete preserved=widgets-20260313000001-pre-import.json");
    expect(sink.toasts).toEqual([{ key: "importRollbackKept" }]);
  });

  it("reports a shadow copy that cannot follow the import and removes the old one rather than keep it", async () => {
    window.localStorage.setItem(WIDGETS_KEY, '[{"id":"before"}]');
    window.localStorage.setItem(`${WIDGETS_KEY}__backup`, '[{"id":"before"}]');
    const original = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === `${WIDGETS_KEY}__backup` && value !== '[{"id":"before"}]') throw new DOMException("full", "QuotaExceededError");
      original.call(this, key, value);
    });

    const result = await payload.restoreBackupFile(backup());

    // The import itself stands, whole; the stale shadow would bring the old memos back.
    expect(result).toMatchObject({ ok: true });
    expect(window.localStorage.getItem(WIDGETS_KEY)).toBe('[{"id":"w1"}]');
    expect(window.localStorage.getItem(`${WIDGETS_KEY}__backup`)).toBeNull();
    expect(window.localStorage.getItem(`${TODOS_KEY}__backup`)).toBe(JSON.stringify(backup().todosByDate));
    expect(sink.lines).toContain("data-import-mirror-fail key=om_widgets reason=space err=QuotaExceededError:_full");
    expect(sink.toasts).toEqual([{ key: "saveFailed", cause: "storage-full" }]);
    expect(window.localStorage.getItem("om_import_pending_v1")).toBeNull();
  });

  it("writes a shrinking domain before a growing one", async () => {
    window.localStorage.setItem(TODOS_KEY, JSON.stringify({ inbox: Array.from({ length: 20 }, (_, index) => todo(`old${index}`)) }));
    const order: string[] = [];
    const original = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === TODOS_KEY || key === WIDGETS_KEY) order.push(key);
      original.call(this, key, value);
    });

    await payload.restoreBackupFile({ schemaVersion: 1, exportedAt: "x", todosByDate: { inbox: [todo("a")] }, widgets: [{ id: "w" }] });

    expect(order.slice(0, 2)).toEqual([TODOS_KEY, WIDGETS_KEY]);
  });

  // A page of the other window that loads while the import writes must be able to tell the import
  // from one that died: without its page's name, the import does not begin.
  it.each([
    ["names the page it runs in", () => ({ runId: "run-2", pageId: "integrated-board:7" }), { runId: "run-2", pageId: "integrated-board:7" }],
    ["does not begin when the shell cannot name the page", () => {
      throw "state not managed";
    }, null],
    ["does not begin when the shell names no page", () => ({ runId: "run-2", pageId: "" }), null],
  ])("marks the import with its page: %s", async (_, answer, named) => {
    host.handle("page_stamp", answer);
    const markers: string[] = [];
    const original = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === "om_import_pending_v1") markers.push(value);
      original.call(this, key, value);
    });

    const result = await payload.restoreBackupFile(backup());

    if (named === null) {
      expect(result).toEqual({ ok: false, error: "prepare", preservedFiles: [] });
      expect(markers).toEqual([]);
      expect(host.callsOf("data_backup_preserve")).toEqual([]);
      expect(window.localStorage.getItem(TODOS_KEY)).toBeNull();
      expect(sink.lines.some((line) => line.startsWith("data-import-stamp-fail "))).toBe(true);
      return;
    }
    expect(result).toMatchObject({ ok: true });
    expect(markers.map((text) => JSON.parse(text) as Record<string, unknown>)).toEqual([
      expect.objectContaining({ phase: "write", ...named }),
      expect.objectContaining({ phase: "done", ...named }),
    ]);
  });

  it("refuses to go on while another window keeps changing the data, or when a preserve fails", async () => {
    window.localStorage.setItem(WIDGETS_KEY, '[{"id":"before"}]');
    let turn = 0;
    host.handle("data_backup_preserve", () => {
      window.localStorage.setItem(WIDGETS_KEY, `[{"id":"other-window-${(turn += 1)}"}]`);
      return "kept.json";
    });
    expect(await payload.restoreBackupFile(backup())).toMatchObject({ ok: false, error: "prepare" });
    expect(sink.lines).toContain("data-import-preserve-fail why=changing");
    expect(window.localStorage.getItem(TODOS_KEY)).toBeNull();

    host.handle("data_backup_preserve", () => {
      throw "write:no storage space";
    });
    expect(await payload.restoreBackupFile(backup())).toMatchObject({ ok: false, error: "prepare" });
    expect(sink.lines).toContain("data-import-preserve-fail err=write:no_storage_space");
  });
});
