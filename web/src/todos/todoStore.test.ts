// Loading and saving the todos: a save merges with what the other window stored (the larger
// updatedAt wins, ties keep the saving window's version, local order first), drops tombstoned
// ids, writes only a changed text and then raises the revision, mirrors the shadow and announces
// the change; a failed write is retried until the stored text has caught up. A load repairs bad
// records, moves todos of days that do not exist to the inbox, keeps both copies of a reused id,
// runs the completion-time migration once, falls back to the shadow copy, and sets aside what it
// cannot carry instead of dropping it silently.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const sink = vi.hoisted(() => ({ lines: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));

import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import type { Todo, TodosByDate } from "./todoRecords";
import { recordStorageNotices } from "@/data/testing/storageNotices";

const KEY = "ombrelute-todos";
const SHADOW = "ombrelute-todos__backup";
const NOW = Date.UTC(2026, 2, 10, 8, 0);

let store: typeof import("./todoStore");
let tombstones: typeof import("@/data/tombstones");
let host: FakeHost | null = null;

function todo(id: string, fields: Partial<Todo> = {}): Todo {
  return { id, text: id, completed: false, createdAt: 1, updatedAt: 1, ...fields };
}

const put = (key: string, value: unknown) =>
  window.localStorage.setItem(key, typeof value === "string" ? value : JSON.stringify(value));
const stored = () => JSON.parse(window.localStorage.getItem(KEY) ?? "null") as TodosByDate | null;
const shape = (map: TodosByDate | null) =>
  Object.fromEntries(Object.entries(map ?? {}).map(([key, list]) => [key, list.map((item) => `${item.id}:${item.text}`)]));

beforeEach(async () => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  sink.lines.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  store = await import("./todoStore");
  tombstones = await import("@/data/tombstones");
  put("ombrelute-completedAt-migration-v1", "1");
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("merge", () => {
  it.each([
    ["the other window's later edit wins", 5, 9, "theirs"],
    ["on equal times the saving window's version wins", 5, 5, "mine"],
    ["a later local edit wins", 9, 5, "mine"],
  ])("%s", (_name, mine, theirs, expected) => {
    const merged = store.mergeTodoMaps(
      { "2026-03-05": [todo("t", { text: "mine", updatedAt: mine })] },
      { "2026-03-05": [todo("t", { text: "theirs", updatedAt: theirs })] },
    );
    expect(merged["2026-03-05"][0].text).toBe(expected);
  });

  it("keeps local order and puts todos only the stored map has after the local ones of their key", () => {
    const merged = store.mergeTodoMaps(
      { "2026-03-10": [todo("new"), todo("b"), todo("a")] },
      { "2026-03-10": [todo("a"), todo("other"), todo("b")], "2026-03-11": [todo("x")] },
    );
    expect(shape(merged)).toEqual({ "2026-03-10": ["new:new", "b:b", "a:a", "other:other"], "2026-03-11": ["x:x"] });
  });

  it("moves a todo to the key of its newer version", () => {
    const merged = store.mergeTodoMaps(
      { inbox: [todo("t", { updatedAt: 2 })] },
      { "2026-03-12": [todo("t", { updatedAt: 7 })] },
    );
    expect(shape(merged)).toEqual({ inbox: [], "2026-03-12": ["t:t"] });
  });
});

describe("save", () => {
  it("writes the merge, then the revision, the shadow and the announcement; an unchanged text writes nothing", () => {
    put(KEY, { "2026-03-10": [todo("theirs")] });
    const notices = recordStorageNotices();
    store.saveTodos({ "2026-03-10": [todo("mine")] });
    expect(shape(stored())).toEqual({ "2026-03-10": ["mine:mine", "theirs:theirs"] });
    expect(window.localStorage.getItem(SHADOW)).toBe(window.localStorage.getItem(KEY));
    expect(window.localStorage.getItem("om_storage_rev_v1")).toBe('{"todos":1}');
    expect(notices).toEqual([{ keys: ["todos"] }]);

    const setItem = vi.spyOn(Storage.prototype, "setItem");
    store.saveTodos({ "2026-03-10": [todo("mine")] });
    expect(setItem).not.toHaveBeenCalled();
    expect(notices).toHaveLength(1);
  });

  it("never writes a tombstoned todo back, from either side", () => {
    put(KEY, { "2026-03-05": [todo("gone-there"), todo("kept")] });
    tombstones.recordDeletedTodoIds(["gone-there", "gone-here"]);
    store.saveTodos({ "2026-03-05": [todo("gone-here"), todo("mine")] });
    expect(shape(stored())).toEqual({ "2026-03-05": ["mine:mine", "kept:kept"] });
  });

  it("retries a failed write with the pending todos until the stored text holds them", () => {
    put(KEY, { "2026-03-05": [todo("old")] });
    const original = Storage.prototype.setItem;
    let refuse = true;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (refuse && key === KEY) throw new DOMException("full", "QuotaExceededError");
      original.call(this, key, value);
    });
    store.saveTodos({ "2026-03-05": [todo("first")] });
    store.saveTodos({ "2026-03-05": [todo("second")] });
    expect(shape(stored())).toEqual({ "2026-03-05": ["old:old"] });
    refuse = false;
    vi.advanceTimersByTime(30_000);
    expect(shape(stored())).toEqual({ "2026-03-05": ["second:second", "first:first", "old:old"] });
    expect(sink.lines.filter((line) => line.startsWith("storage-retry-done id=todos"))).toHaveLength(1);
  });
});

describe("load", () => {
  it("unpins a completed template, fills completion times once, and writes the map back", () => {
    window.localStorage.removeItem("ombrelute-completedAt-migration-v1");
    put(KEY, {
      "2026-03-01": [
        todo("p", { pinned: true, completed: true, updatedAt: Date.UTC(2026, 2, 1, 10) }),
        todo("no-times", { completed: true, updatedAt: 0, createdAt: 0 }),
      ],
      inbox: [todo("inbox-done", { completed: true, updatedAt: 0, createdAt: 77 })],
    });
    const map = store.loadTodos();
    expect(map["2026-03-01"][0]).toMatchObject({ pinned: false, completedAt: "2026-03-01T10:00:00.000Z" });
    expect(map["2026-03-01"][1].completedAt).toBe(new Date(2026, 2, 1, 12).toISOString());
    expect(map.inbox[0].completedAt).toBe(new Date(77).toISOString());
    expect(stored()?.["2026-03-01"][0].pinned).toBe(false);
    expect(window.localStorage.getItem("ombrelute-completedAt-migration-v1")).toBe("1");

    put(KEY, { "2026-03-05": [todo("later", { completed: true })] });
    expect(store.loadTodos()["2026-03-05"][0]).not.toHaveProperty("completedAt");
  });

  it.each([
    ["a missing main text", null],
    ["an empty object", {}],
    ["only empty lists", { "2026-03-10": [] }],
  ])("restores the shadow copy for %s, unless todos were deleted", (_name, main) => {
    if (main !== null) put(KEY, main);
    put(SHADOW, { "2026-03-09": [todo("s1"), todo("s2")] });
    expect(shape(store.loadTodos())).toEqual({ "2026-03-09": ["s1:s1", "s2:s2"] });
    expect(shape(stored())).toEqual({ "2026-03-09": ["s1:s1", "s2:s2"] });

    window.localStorage.clear();
    if (main !== null) put(KEY, main);
    put(SHADOW, { "2026-03-09": [todo("s1")] });
    tombstones.recordDeletedTodoIds(["elsewhere"]);
    expect(store.loadTodos()).toEqual({});
  });

  it("takes the shadow copy for an unreadable main text even with tombstones, and sets the text aside", async () => {
    host = installFakeHost();
    host.handle("data_backup_preserve", () => "todos-20260310080000-set-aside-unreadable.json");
    put(KEY, "{\"2026-03-10\": [{\"id\": \"t\", \"text\": \"half");
    put(SHADOW, { "2026-03-10": [todo("good"), todo("gone")] });
    tombstones.recordDeletedTodoIds(["gone"]);
    expect(shape(store.loadTodos())).toEqual({ "2026-03-10": ["good:good"] });
    await vi.waitFor(() => expect(host?.callsOf("data_backup_preserve")).toHaveLength(1));
    expect(host.callsOf("data_backup_preserve")[0].args).toEqual({
      domain: "todos",
      reason: "set-aside-unreadable",
      raw: "{\"2026-03-10\": [{\"id\": \"t\", \"text\": \"half",
    });
    expect(sink.lines).toContain("todos-set-aside why=unreadable chars=41");
  });

  it("answers an empty map for a stored array with no shadow, after setting it aside", () => {
    put(KEY, [todo("in-an-array")]);
    expect(store.loadTodos()).toEqual({});
    expect(sink.lines.some((line) => line.startsWith("todos-set-aside why=unreadable"))).toBe(true);
  });

  it("repairs bad records and keys, keeps both copies of a reused id, and logs what it could not keep", () => {
    put(KEY, {
      "2026-03-10": [
        { id: "  a  ", text: "trimmed id", completed: "yes", createdAt: "x", updatedAt: 3 },
        { text: "no id" },
        "plain text task",
        42,
        null,
        { id: "a", text: "same id, other text", updatedAt: 1 },
        { id: "a", text: "trimmed id", updatedAt: 1 },
      ],
      "2026-02-30": [{ id: "feb", text: "a day that does not exist", createdAt: 1, updatedAt: 1, completed: false }],
      tomorrow: [{ id: "tm", text: "not a key", createdAt: 1, updatedAt: 1, completed: false }],
      "2026-03-11": { id: "obj", text: "not a list" },
    });
    const map = store.loadTodos();
    const day = map["2026-03-10"];
    expect(day.map((item) => item.text)).toEqual(["trimmed id", "no id", "plain text task", "same id, other text"]);
    expect(day[0]).toMatchObject({ id: "a", completed: false, createdAt: 3, updatedAt: 3 });
    expect(new Set(day.map((item) => item.id)).size).toBe(4);
    expect(map.inbox.map((item) => item.id)).toEqual(["feb", "tm"]);
    expect(map).not.toHaveProperty("2026-02-30");
    expect(map).not.toHaveProperty("2026-03-11");
    expect(shape(stored())).toEqual(shape(map));
    expect(sink.lines.some((line) => line.startsWith("todos-set-aside why=repaired"))).toBe(true);
    expect(sink.lines.find((line) => line.startsWith("todos-load-repair"))).toMatch(/^todos-load-repair lost=2 /);

    // Loading the repaired text again changes nothing.
    const text = window.localStorage.getItem(KEY);
    sink.lines.length = 0;
    expect(shape(store.loadTodos())).toEqual(shape(map));
    expect(window.localStorage.getItem(KEY)).toBe(text);
    expect(sink.lines).toEqual([]);
  });

  it("drops tombstoned ids on load and keeps fade marks only of templates pinned now", () => {
    put(KEY, { "2026-03-05": [todo("tpl", { pinned: true }), todo("deleted"), todo("was-tpl")] });
    put("ombrelute-pinned-settled-fades", { "2026-03-09": ["was-tpl"], "2026-03-10": ["tpl", "was-tpl"], bad: "x" });
    tombstones.recordDeletedTodoIds(["deleted"]);
    expect(shape(store.loadTodos())).toEqual({ "2026-03-05": ["tpl:tpl", "was-tpl:was-tpl"] });
    expect(JSON.parse(window.localStorage.getItem("ombrelute-pinned-settled-fades") ?? "")).toEqual({ "2026-03-10": ["tpl"] });
  });

  it("keeps a new todo at the top and a reorder across a save and a reload", () => {
    put(KEY, { "2026-03-10": [todo("a"), todo("b")] });
    const loaded = store.loadTodos();
    store.saveTodos({ "2026-03-10": [todo("new"), todo("b"), todo("a")] });
    expect(loaded["2026-03-10"].map((item) => item.id)).toEqual(["a", "b"]);
    expect(store.loadTodos()["2026-03-10"].map((item) => item.id)).toEqual(["new", "b", "a"]);
  });
});
