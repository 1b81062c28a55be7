// The widgets store in local storage: what a load reads, restores or leaves empty; what a save
// writes, skips and announces; two windows (two fresh module sets over one storage) editing one
// memo at once; deletions that stay deleted; a failed write kept and retried; and the marks of
// memos being deleted. Every window loads fresh modules, as a newly loaded page would.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { refuseWritesOf } from "@/data/testing/refuseWrites";
import type { DataStorageChange } from "@/data/storageChangeBus";
import type { Widget } from "@/data/widgetTypes";
import { storedMemo as memo } from "./testing/memos";
import { recordStorageNotices } from "@/data/testing/storageNotices";

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));

type Page = {
  store: typeof import("./widgetStore");
  records: typeof import("./widgetRecords");
  deletes: typeof import("./memoDeletes");
};

async function openPage(): Promise<Page> {
  vi.resetModules();
  return {
    store: await import("./widgetStore"),
    records: await import("./widgetRecords"),
    deletes: await import("./memoDeletes"),
  };
}

const KEY = "om_widgets";
const SHADOW = "om_widgets__backup";
const TOMBSTONES = "om_tombstones_widgets_v1";
const stored = () => JSON.parse(window.localStorage.getItem(KEY) ?? "null") as Widget[] | null;
const storedIds = () => (stored() ?? []).map((widget) => widget.id);
const revision = () => (JSON.parse(window.localStorage.getItem("om_storage_rev_v1") ?? "{}") as { widgets?: number }).widgets;



let notices: DataStorageChange[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-02T09:00:00.000Z"));
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  notices = recordStorageNotices();
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("loading", () => {
  const twoMemos = JSON.stringify([memo("a"), memo("b")]);

  it.each<[string, Record<string, string>, string[], boolean, string[] | null]>([
    ["nothing stored", {}, [], true, null],
    ["nothing stored, the shadow stands in and is written back", { [SHADOW]: twoMemos }, ["a", "b"], true, ["a", "b"]],
    ["an empty list after a deletion stays empty", { [KEY]: "[]", [SHADOW]: twoMemos, [TOMBSTONES]: '["a"]' }, [], true, []],
    ["a damaged list falls back to the shadow even after deletions", { [KEY]: "{oops", [SHADOW]: twoMemos, [TOMBSTONES]: '["a"]' }, ["b"], true, ["b"]],
    ["a damaged list without a shadow is a failed load", { [KEY]: '{"a":1}' }, [], false, null],
    ["members without an id, repeats and deleted ids are left out", { [KEY]: JSON.stringify([memo("a"), { content: "x" }, memo("a", { content: "2" }), memo("gone")]), [TOMBSTONES]: '["gone"]' }, ["a"], true, null],
  ])("%s", async (_name, storage, expectedIds, success, written) => {
    const page = await openPage();
    for (const [key, value] of Object.entries(storage)) window.localStorage.setItem(key, value);
    const before = window.localStorage.getItem(KEY);
    const load = page.store.loadWidgets();
    expect(load.widgets.map((widget) => widget.id)).toEqual(expectedIds);
    expect(load.success).toBe(success);
    if (written === null) expect(window.localStorage.getItem(KEY)).toBe(before);
    else if (written.length > 0) expect(storedIds()).toEqual(written);
  });

  it("adds the board's todo widget to an empty store, exactly once, and stores it", async () => {
    const page = await openPage();
    const list = page.store.loadWidgetsWithTodoShell();
    expect(list).toEqual([
      { id: "integrated_todo_widget", type: "todo", date: "2026-03-02", createdAt: "2026-03-02T09:00:00.000Z", x: 0, y: 0, z_index: 0, parent_id: null, todos: [] },
    ]);
    expect(stored()).toEqual(list);
    expect(page.store.loadWidgetsWithTodoShell()).toEqual(list);
    expect(stored()).toHaveLength(1);
  });
});

describe("saving", () => {
  it("writes the merged list, keeps the old text as the shadow, raises the revision and announces the change", async () => {
    window.localStorage.setItem(KEY, JSON.stringify([memo("a")]));
    const page = await openPage();
    page.store.saveWidgets([memo("b")], { deletedIds: ["x"], patches: [{ id: "b", content: "b" }] });
    expect(storedIds()).toEqual(["b", "a"]);
    expect(window.localStorage.getItem(SHADOW)).toBe(window.localStorage.getItem(KEY));
    expect(revision()).toBe(1);
    expect(notices).toEqual([{ keys: ["widgets"], widgetPatches: [{ id: "b", content: "b" }], deletedWidgetIds: ["x"] }]);
  });

  it("skips an unchanged text, but writes and announces a pin or colour change all the same", async () => {
    const page = await openPage();
    page.store.saveWidgets([memo("a", { color: "pink" })]);
    notices = recordStorageNotices();
    page.store.saveWidgets([memo("a", { color: "pink" })]);
    expect(notices).toEqual([]);
    expect(revision()).toBe(1);

    page.store.saveWidgets([memo("a", { color: "pink" })], { patches: [{ id: "a", color: "pink", updated_at: "2026-03-01T08:00:00.000Z" }] });
    expect(notices).toEqual([{ keys: ["widgets"], widgetPatches: [{ id: "a", color: "pink", updated_at: "2026-03-01T08:00:00.000Z" }] }]);
    expect(revision()).toBe(2);
  });

  it("runs a save asked for while one runs after it, within the same call", async () => {
    const page = await openPage();
    const order: string[] = [];
    const nested = () => {
      order.push("notice");
      if (order.length === 1) page.store.saveWidgets([memo("second")]);
    };
    window.addEventListener("ombrelute-data-storage-changed-dom", nested);
    page.store.saveWidgets([memo("first")]);
    window.removeEventListener("ombrelute-data-storage-changed-dom", nested);
    order.push("returned");
    expect(order).toEqual(["notice", "notice", "returned"]);
    expect(storedIds()).toEqual(["second", "first"]);
  });
});

describe("two windows", () => {
  const T0 = "2026-03-02T08:00:00.000Z";

  it("a colour change in one and a text edit from an older copy in the other keep both", async () => {
    window.localStorage.setItem(KEY, JSON.stringify([memo("m", { content: "old", updated_at: T0 })]));
    const panel = await openPage();
    const board = await openPage();
    const panelList = panel.store.loadWidgets().widgets;
    const boardList = board.store.loadWidgets().widgets;

    vi.setSystemTime(new Date("2026-03-02T09:00:01.000Z"));
    const colour = panel.records.buildPostItColorPatch("m", "blue", new Date().toISOString());
    panel.store.saveWidgets(panel.records.applyWidgetPatchesToState(panelList, [colour]), { patches: [colour] });

    vi.setSystemTime(new Date("2026-03-02T09:00:02.000Z"));
    const text = board.records.buildPostItContentPatch("m", "new text", new Date().toISOString());
    board.store.saveWidgets(board.records.applyWidgetPatchesToState(boardList, [text]), { patches: [text] });

    expect(stored()).toEqual([memo("m", { content: "new text", color: "blue", updated_at: "2026-03-02T09:00:02.000Z" })]);
  });

  it("a pin set in one survives the other's content edit of an older copy, in either save order", async () => {
    for (const pinFirst of [true, false]) {
      window.localStorage.setItem(KEY, JSON.stringify([memo("m", { content: "old", updated_at: T0 })]));
      const panel = await openPage();
      const board = await openPage();
      const panelList = panel.store.loadWidgets().widgets;
      const boardList = board.store.loadWidgets().widgets;
      const pin = () => {
        const toggled = panel.records.togglePostItPinInWidgets(panelList, "m", "2026-03-02T09:00:01.000Z")!;
        panel.store.saveWidgets(toggled.next, { patches: [toggled.patch] });
      };
      const edit = () => {
        const patch = board.records.buildPostItContentPatch("m", "edited", "2026-03-02T09:00:02.000Z");
        board.store.saveWidgets(board.records.applyWidgetPatchesToState(boardList, [patch]), { patches: [patch] });
      };
      if (pinFirst) {
        pin();
        edit();
      } else {
        edit();
        pin();
      }
      expect(stored()).toMatchObject([{ content: "edited", pinned: true }]);
    }
  });

  it("a memo deleted in one is not written back by the other's older list", async () => {
    window.localStorage.setItem(KEY, JSON.stringify([memo("keep"), memo("gone")]));
    const panel = await openPage();
    const board = await openPage();
    const boardList = board.store.loadWidgets().widgets;

    panel.deletes.markMemosDeleting(["gone"]);
    panel.store.saveWidgets(panel.store.loadWidgets().widgets.filter((widget) => widget.id !== "gone"), { deletedIds: ["gone"] });
    panel.deletes.deferClearMemosDeleting(["gone"]);
    expect(storedIds()).toEqual(["keep"]);

    board.store.saveWidgets([...boardList, memo("new")]);
    expect(storedIds()).toEqual(["keep", "new"]);
    expect(panel.store.loadWidgets().widgets.map((widget) => widget.id)).toEqual(["keep", "new"]);
  });
});

describe("a failed write", () => {
  it("keeps its result and retries it on the schedule until the stored list holds it", async () => {
    window.localStorage.setItem(KEY, JSON.stringify([memo("a")]));
    const page = await openPage();
    const refusing = refuseWritesOf(KEY);
    page.store.saveWidgets([memo("b"), memo("a", { content: "A", updated_at: "2026-03-02T09:00:00.000Z" })]);
    page.store.saveWidgets([memo("c")]);
    expect(storedIds()).toEqual(["a"]);
    expect(notices).toEqual([]);

    await vi.advanceTimersByTimeAsync(30_000);
    expect(storedIds()).toEqual(["a"]);

    refusing.on = false;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(stored()).toMatchObject([{ id: "c" }, { id: "a", content: "A" }, { id: "b" }]);
    const settled = window.localStorage.getItem(KEY);

    // Resolved: no further attempt rewrites the list.
    window.localStorage.setItem(KEY, JSON.stringify([memo("other")]));
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(storedIds()).toEqual(["other"]);
    expect(settled).not.toBeNull();
  });

  it("does not loop when the shadow is restored while the main key cannot be written", async () => {
    window.localStorage.setItem(SHADOW, JSON.stringify([memo("a")]));
    const page = await openPage();
    const refusing = refuseWritesOf(KEY);
    expect(page.store.loadWidgets().widgets.map((widget) => widget.id)).toEqual(["a"]);
    page.store.saveWidgets([memo("b")]);
    expect(refusing.refused).toBe(2);
    expect(window.localStorage.getItem(KEY)).toBeNull();
  });
});

describe("memos being deleted", () => {
  it("are tombstoned at once and unmarked on the next turn", async () => {
    const page = await openPage();
    page.deletes.beginMemoBulkDeleteFade(["a", "b"]);
    expect(JSON.parse(window.localStorage.getItem(TOMBSTONES)!)).toEqual(["a", "b"]);
    expect(page.deletes.isMemoDeleting("a")).toBe(true);
    page.deletes.deferClearMemosDeleting(["a"]);
    page.deletes.deferClearMemosDeleting([]);
    expect(page.deletes.isMemoDeleting("a")).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect([...page.deletes.getPendingDeleteWidgetIds()]).toEqual(["b"]);
  });

  it("pause the list's focus reloads for 400 ms after a pin or colour change", async () => {
    const page = await openPage();
    expect(page.deletes.shouldSuppressWidgetReload()).toBe(false);
    page.deletes.suppressWidgetReloadBriefly();
    await vi.advanceTimersByTimeAsync(399);
    expect(page.deletes.shouldSuppressWidgetReload()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(page.deletes.shouldSuppressWidgetReload()).toBe(false);
  });
});
