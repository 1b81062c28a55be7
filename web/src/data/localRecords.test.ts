// The shared local-storage helpers of the data stores: tombstone lists keep their newest 2,000
// ids and remember ids whose write failed until a later write or the retry carries them; a
// release answers an undo, or puts everything back when a write fails; revisions read only
// finite non-negative numbers and are rewritten in a fixed shape; shadow copies skip empty texts,
// follow a removed main key, and a failed mirror of an empty list gives up at its first retry.
// Every test loads fresh modules, as a newly loaded page would.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));

let tombstones: typeof import("./tombstones");
let revisions: typeof import("./revisions");
let shadows: typeof import("./shadowCopies");

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  tombstones = await import("./tombstones");
  revisions = await import("./revisions");
  shadows = await import("./shadowCopies");
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

const stored = (key: string) => window.localStorage.getItem(key);
const storedList = (key: string) => JSON.parse(stored(key) ?? "null") as unknown;

/** Refuses writes of the keys for which `refuse` answers true. */
function refuseWrites(refuse: (key: string) => boolean) {
  const original = Storage.prototype.setItem;
  return vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
    if (refuse(key)) throw new DOMException("full", "QuotaExceededError");
    original.call(this, key, value);
  });
}

describe("tombstones", () => {
  it.each([
    ["below the cap", 3, ["id-0", "id-1", "id-2"]],
    ["at the cap", 2000, null],
    ["one over: the first deleted id is forgotten", 2001, null],
  ])("%s", (_name, count, expected) => {
    const ids = Array.from({ length: count }, (_, index) => `id-${index}`);
    tombstones.recordDeletedTodoIds(ids);
    const list = storedList("om_tombstones_todos_v1") as string[];
    expect(list).toEqual(expected ?? ids.slice(-2000));
    expect(list).toHaveLength(Math.min(count, 2000));
    expect(tombstones.getDeletedTodoIdSet().has("id-0")).toBe(count <= 2000);
  });

  it("reads only non-empty texts from the stored list and ignores a damaged one", () => {
    window.localStorage.setItem("om_tombstones_widgets_v1", JSON.stringify(["w1", "", 7, null, "w2"]));
    window.localStorage.setItem("om_tombstones_trays_v1", "{not json");
    expect([...tombstones.unionDeletedWidgetIds(["w3"], new Set(["w4"]))]).toEqual(["w1", "w2", "w3", "w4"]);
    expect(tombstones.hasTrayDeleteTombstones()).toBe(false);
    tombstones.recordDeletedTrayItemIds(["i1"]);
    expect(tombstones.hasTrayDeleteTombstones()).toBe(true);
    tombstones.recordDeletedTodoIds([]);
    expect(stored("om_tombstones_todos_v1")).toBeNull();
  });

  it("keeps ids of a failed write pending and writes them with the retry", () => {
    const setItem = refuseWrites((key) => key === "om_tombstones_todos_v1");
    tombstones.recordDeletedTodoIds(["t1", "t2"]);
    expect(stored("om_tombstones_todos_v1")).toBeNull();
    expect(tombstones.hasTodoDeleteTombstones()).toBe(true);
    expect([...tombstones.getDeletedTodoIdSet()]).toEqual(["t1", "t2"]);
    setItem.mockRestore();
    vi.advanceTimersByTime(30_000);
    expect(storedList("om_tombstones_todos_v1")).toEqual(["t1", "t2"]);
  });

  it("writes pending ids with the next successful add", () => {
    const setItem = refuseWrites((key) => key === "om_tombstones_widgets_v1");
    tombstones.recordDeletedWidgetIds(["w1"]);
    setItem.mockRestore();
    tombstones.recordDeletedWidgetIds(["w2"]);
    expect(storedList("om_tombstones_widgets_v1")).toEqual(["w1", "w2"]);
  });

  it("releases known ids, answers an undo, and does nothing for ids that are not tombstoned", () => {
    tombstones.recordDeletedTodoIds(["t1", "t2"]);
    tombstones.recordDeletedTrayIds(["tr1"]);
    const released = tombstones.releaseDeletedIds({ todo: new Set(["t1", "t3"]), tray: new Set(["tr1"]) });
    expect(released).not.toBeNull();
    expect(storedList("om_tombstones_todos_v1")).toEqual(["t2"]);
    expect(stored("om_tombstones_trays_v1")).toBeNull();
    released!.undo();
    expect(storedList("om_tombstones_todos_v1")).toEqual(["t2", "t1"]);
    expect(storedList("om_tombstones_trays_v1")).toEqual(["tr1"]);

    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const none = tombstones.releaseDeletedIds({ widget: new Set(["w9"]) });
    none!.undo();
    expect(setItem).not.toHaveBeenCalled();
  });

  it("puts the first kind back when the second kind's write fails", () => {
    tombstones.recordDeletedTrayIds(["tr1"]);
    tombstones.recordDeletedTodoIds(["t1", "t2"]);
    refuseWrites((key) => key === "om_tombstones_todos_v1");
    expect(tombstones.releaseDeletedIds({ tray: new Set(["tr1"]), todo: new Set(["t1"]) })).toBeNull();
    expect(storedList("om_tombstones_trays_v1")).toEqual(["tr1"]);
    expect(tombstones.getDeletedTodoIdSet()).toEqual(new Set(["t1", "t2"]));
  });
});

describe("revisions", () => {
  it.each([
    ["absent", null, {}],
    ["not JSON", "{", {}],
    ["an array", "[1,2]", {}],
    ["negative, fractional and text values", '{"todos":-3,"widgets":2.7,"trays":"4"}', { widgets: 2 }],
    ["unknown keys dropped", '{"todos":5,"settings":9,"trays":0}', { todos: 5, trays: 0 }],
    ["not finite", '{"todos":1e999}', {}],
  ])("reads %s", (_name, text, expected) => {
    if (text !== null) window.localStorage.setItem("om_storage_rev_v1", text);
    expect(revisions.readStorageRevisions()).toEqual(expected);
  });

  it("sets one domain, drops unreadable values of the others, and bumps from 0", () => {
    window.localStorage.setItem("om_storage_rev_v1", '{"trays":"x","widgets":4}');
    expect(revisions.setStorageRevision("todos", 7)).toBe(true);
    expect(stored("om_storage_rev_v1")).toBe('{"todos":7,"widgets":4}');
    expect(revisions.bumpStorageRevision("trays")).toEqual({ rev: 1, written: true });
    expect(revisions.bumpStorageRevision("todos")).toEqual({ rev: 8, written: true });
    expect(revisions.readStorageRevisions()).toEqual({ todos: 8, widgets: 4, trays: 1 });
  });

  it("answers the same number again after a failed bump", () => {
    const setItem = refuseWrites((key) => key === "om_storage_rev_v1");
    expect(revisions.bumpStorageRevision("todos")).toEqual({ rev: 1, written: false });
    expect(revisions.bumpStorageRevision("todos")).toEqual({ rev: 1, written: false });
    setItem.mockRestore();
    expect(revisions.bumpStorageRevision("todos")).toEqual({ rev: 1, written: true });
  });
});

describe("shadow copies", () => {
  const KEY = "om_widgets";
  const SHADOW = "om_widgets__backup";
  const isEmptyList = (text: string) => text === "[]";

  it("copies a main text before an overwrite, but not an absent or empty one", () => {
    shadows.snapshotBeforeOverwrite(KEY, isEmptyList);
    expect(stored(SHADOW)).toBeNull();
    window.localStorage.setItem(KEY, '[{"id":"m1"}]');
    shadows.snapshotBeforeOverwrite(KEY, isEmptyList);
    expect(shadows.readBackupRaw(KEY)).toBe('[{"id":"m1"}]');
    window.localStorage.setItem(KEY, "[]");
    shadows.snapshotBeforeOverwrite(KEY, isEmptyList);
    expect(stored(SHADOW)).toBe('[{"id":"m1"}]');
  });

  it("mirrors the main text and removes the shadow after the main key went", () => {
    window.localStorage.setItem(KEY, '[{"id":"m2"}]');
    shadows.mirrorMainToBackup(KEY);
    expect(stored(SHADOW)).toBe('[{"id":"m2"}]');
    window.localStorage.removeItem(KEY);
    shadows.mirrorMainToBackup(KEY);
    expect(stored(SHADOW)).toBeNull();
    window.localStorage.setItem(SHADOW, "x");
    shadows.clearStorageBackup(KEY);
    expect(shadows.readBackupRaw(KEY)).toBeNull();
  });

  it("retries a failed mirror until it is written, and gives up on an empty list at once", () => {
    const setItem = refuseWrites((key) => key === SHADOW);
    window.localStorage.setItem(KEY, '[{"id":"m3"}]');
    shadows.mirrorMainToBackup(KEY);
    setItem.mockRestore();
    vi.advanceTimersByTime(30_000);
    expect(stored(SHADOW)).toBe('[{"id":"m3"}]');

    const refused = refuseWrites((key) => key === SHADOW);
    window.localStorage.setItem(KEY, "[]");
    shadows.mirrorMainToBackup(KEY);
    const attempts = refused.mock.calls.filter(([key]) => key === SHADOW).length;
    vi.advanceTimersByTime(30_000 + 120_000 + 600_000);
    expect(refused.mock.calls.filter(([key]) => key === SHADOW)).toHaveLength(attempts);
    expect(stored(SHADOW)).toBe('[{"id":"m3"}]');
  });
});
