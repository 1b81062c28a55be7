// The trays store in local storage: what a load reads, restores, re-dates, splits or migrates;
// what a save merges, guards, writes, skips and announces; a refused write retried until storage
// holds what was missing; another window's notice; and the marks of trays being deleted. Every
// window loads fresh modules, as a newly loaded page would.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { refuseWritesOf } from "@/data/testing/refuseWrites";
import type { DataStorageChange } from "@/data/storageChangeBus";
import { TRAY_TIME, leaf, leafIdsByTray, tray } from "./testing/trays";
import type { Tray } from "./trayTypes";
import { recordStorageNotices } from "@/data/testing/storageNotices";

const perfLines: string[] = [];
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => perfLines.push(line) }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));

type Page = {
  store: typeof import("./trayStore");
  merge: typeof import("./trayMerge");
  deletes: typeof import("./trayDeletes");
};

async function openPage(): Promise<Page> {
  vi.resetModules();
  return {
    store: await import("./trayStore"),
    merge: await import("./trayMerge"),
    deletes: await import("./trayDeletes"),
  };
}

const KEY = "om_trays_v1";
const SHADOW = "om_trays_v1__backup";
const TRAY_TOMBSTONES = "om_tombstones_trays_v1";
const ITEM_TOMBSTONES = "om_tombstones_tray_items_v1";
const LEGACY = "om_tray_items";
const TODAY = "2026-03-02";
const NOW = new Date(`${TODAY}T09:00:00.000Z`).getTime();

const stored = () => JSON.parse(window.localStorage.getItem(KEY) ?? "null") as Tray[] | null;
const storedLeaves = () => leafIdsByTray(stored() ?? []);
const revision = () => (JSON.parse(window.localStorage.getItem("om_storage_rev_v1") ?? "{}") as { trays?: number }).trays;
const put = (key: string, value: unknown) => window.localStorage.setItem(key, typeof value === "string" ? value : JSON.stringify(value));


let notices: DataStorageChange[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  notices = recordStorageNotices();
  perfLines.length = 0;
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("loading", () => {
  const shadowTrays = [tray("S", [leaf("s")])];

  it.each<[string, Record<string, unknown>, Record<string, string[]>, Record<string, string[]> | null]>([
    ["an empty list after a deletion stays empty, the shadow unread", { [KEY]: "[]", [SHADOW]: shadowTrays, [TRAY_TOMBSTONES]: ["gone"] }, {}, {}],
    ["an empty list after an item deletion stays empty", { [KEY]: "[]", [SHADOW]: shadowTrays, [ITEM_TOMBSTONES]: ["gone"] }, {}, {}],
    ["an empty list without deletions takes the shadow and saves it", { [KEY]: "[]", [SHADOW]: shadowTrays }, { S: ["s"] }, { S: ["s"] }],
    ["a damaged list takes the shadow less deleted items", { [KEY]: "{oops", [SHADOW]: [tray("S", [leaf("s"), leaf("d")])], [ITEM_TOMBSTONES]: ["d"] }, { S: ["s"] }, { S: ["s"] }],
    ["nothing stored and no shadow is an empty list", {}, {}, null],
    ["deleted trays and items are left out of what a load answers", { [KEY]: [tray("A", [leaf("a"), leaf("d")]), tray("G", [leaf("g")])], [TRAY_TOMBSTONES]: ["G"], [ITEM_TOMBSTONES]: ["d"] }, { A: ["a"] }, null],
  ])("%s", async (_name, storage, expected, written) => {
    for (const [key, value] of Object.entries(storage)) put(key, value);
    const before = window.localStorage.getItem(KEY);
    const page = await openPage();
    expect(leafIdsByTray(page.store.loadTrays())).toEqual(expected);
    if (written === null) expect(window.localStorage.getItem(KEY)).toBe(before);
    else expect(storedLeaves()).toEqual(written);
  });

  it("re-dates a tray whose day is not a date key and saves; keeps any day of the right form", async () => {
    put(KEY, [tray("A", [leaf("a")], { dateKey: "tomorrow" }), tray("B", [leaf("b")], { dateKey: "2025-13-45" })]);
    const page = await openPage();
    expect(page.store.loadTrays().map((item) => item.dateKey)).toEqual([TODAY, "2025-13-45"]);
    expect(stored()?.map((item) => item.dateKey)).toEqual([TODAY, "2025-13-45"]);
    expect(revision()).toBe(1);
  });

  it("a leaf in two trays stays with the fresher one; the other copy takes its own id, once", async () => {
    put(KEY, [tray("A", [leaf("x")], { updatedAt: 5 }), tray("B", [leaf("x")], { updatedAt: 9 })]);
    const page = await openPage();
    expect(leafIdsByTray(page.store.loadTrays())).toEqual({ A: ["x~cb9b3820"], B: ["x"] });
    expect(perfLines).toContain("tray-dup-split ids=1 copies=1");
    expect(storedLeaves()).toEqual({ A: ["x~cb9b3820"], B: ["x"] });

    const text = window.localStorage.getItem(KEY);
    perfLines.length = 0;
    page.store.loadTrays();
    expect(window.localStorage.getItem(KEY)).toBe(text);
    expect(perfLines).toEqual([]);
    expect(revision()).toBe(1);
  });

  it("turns the old flat items into one tray each, dated today, and leaves the old key in place", async () => {
    const legacy = [{ id: "1", text: "one", timestamp: 100 }, { id: "2", type: "link", linkUrl: "https://x.test/" }, { id: "1", text: "again" }, { text: "three" }];
    put(LEGACY, legacy);
    const page = await openPage();
    const trays = page.store.loadTrays();
    expect(trays.map((item) => [item.dateKey, item.items.length, item.createdAt])).toEqual([[TODAY, 1, 100], [TODAY, 1, NOW], [TODAY, 1, NOW]]);
    expect(trays.map((item) => (item.items[0] as { content: string }).content)).toEqual(["one", "https://x.test/", "three"]);
    expect(stored()).toEqual(trays);
    expect(window.localStorage.getItem(LEGACY)).toBe(JSON.stringify(legacy));
  });
});

describe("saving", () => {
  it("keeps a tray the window does not know, after the window's own, and the stored side when it is newer", async () => {
    put(KEY, [tray("A", [leaf("a", { content: "new" })], { updatedAt: 10 }), tray("B", [leaf("b")])]);
    const page = await openPage();
    page.store.saveTrays([tray("C", [leaf("c")]), tray("A", [leaf("a", { content: "old" })], { updatedAt: 5 })]);
    expect(stored()?.map((item) => item.id)).toEqual(["C", "A", "B"]);
    expect(stored()?.[1].items[0]).toMatchObject({ content: "new" });
    expect(window.localStorage.getItem(SHADOW)).toBe(window.localStorage.getItem(KEY));
    expect(revision()).toBe(1);
    expect(notices).toEqual([{ keys: ["trays"] }]);
  });

  it("deletes a tray the stored list still holds and announces the ids", async () => {
    put(KEY, [tray("A", [leaf("a")]), tray("B", [leaf("b")])]);
    const page = await openPage();
    page.store.saveTrays([tray("B", [leaf("b")])], { deletedTrayIds: ["A"] });
    expect(storedLeaves()).toEqual({ B: ["b"] });
    expect(notices).toEqual([{ keys: ["trays"], deletedTrayIds: ["A"] }]);
  });

  it("puts back a stored leaf the window lost, logs the guard's line and announces no deletions", async () => {
    put(KEY, [tray("A", [leaf("a"), leaf("x")])]);
    const page = await openPage();
    page.store.saveTrays([tray("A", [leaf("a")], { updatedAt: TRAY_TIME + 1 })], { deletedTrayIds: ["unrelated"] });
    expect(storedLeaves()).toEqual({ A: ["a", "x"] });
    expect(perfLines).toEqual(["storage-guard domain=trays kept=1 deduped=0 split=0 skipped=0"]);
    expect(notices).toEqual([{ keys: ["trays"] }]);
  });

  it.each<[string, Partial<ReturnType<typeof leaf>>, Record<string, string[]>, string]>([
    ["the same content is removed from the other tray", {}, { A: ["x"], B: ["b"] }, "deduped=1 split=0"],
    ["different content takes an id of its own", { content: "other" }, { A: ["x"], B: ["x~ce9b3cd9", "b"] }, "deduped=0 split=1"],
  ])("a leaf in its stored tray and another: %s", async (_name, fields, expected, counts) => {
    put(KEY, [tray("A", [leaf("x")]), tray("B", [leaf("b")])]);
    const page = await openPage();
    page.store.saveTrays([tray("A", [leaf("x")]), tray("B", [leaf("x", fields), leaf("b")], { updatedAt: TRAY_TIME + 1 })]);
    expect(storedLeaves()).toEqual(expected);
    expect(perfLines).toEqual([`storage-guard domain=trays kept=0 ${counts} skipped=0`]);
  });

  it("writes the skipped-only guard line once per page", async () => {
    put(KEY, [tray("A", [leaf("a")])]);
    const page = await openPage();
    // Neither tray was stored with x, so no tray owns it.
    page.store.saveTrays([tray("B", [leaf("x")]), tray("C", [leaf("x", { content: "2" })])]);
    page.store.saveTrays([tray("B", [leaf("x")]), tray("C", [leaf("x", { content: "3" })])]);
    expect(perfLines).toEqual(["storage-guard domain=trays kept=0 deduped=0 split=0 skipped=1"]);
  });

  it("writes nothing for an unchanged list", async () => {
    const page = await openPage();
    page.store.saveTrays([tray("A", [leaf("a")])]);
    notices = recordStorageNotices();
    page.store.saveTrays([tray("A", [leaf("a")])]);
    expect(notices).toEqual([]);
    expect(revision()).toBe(1);
  });

  it("deleting the last tray writes an empty list and leaves an empty shadow", async () => {
    put(KEY, [tray("A", [leaf("a")])]);
    put(SHADOW, [tray("A", [leaf("a")])]);
    const page = await openPage();
    page.deletes.markTraysDeleting(["A"]);
    page.store.saveTrays([], { deletedTrayIds: ["A"] });
    expect(window.localStorage.getItem(KEY)).toBe("[]");
    expect(window.localStorage.getItem(SHADOW)).toBe("[]");
    expect(page.store.loadTrays()).toEqual([]);
  });

  it("a tray whose leaves all moved away is not kept from the stored list", async () => {
    put(KEY, [tray("A", [leaf("a")])]);
    const page = await openPage();
    page.store.saveTrays([tray("N", [leaf("a")], { dateKey: "2026-03-05" })], { movedOutTrayIds: ["A"] });
    expect(storedLeaves()).toEqual({ N: ["a"] });
  });

  it("runs a save asked for while one runs after it, within the same call", async () => {
    const page = await openPage();
    const nested = () => {
      window.removeEventListener("ombrelute-data-storage-changed-dom", nested);
      page.store.saveTrays([tray("second", [leaf("2")])]);
    };
    window.addEventListener("ombrelute-data-storage-changed-dom", nested);
    page.store.saveTrays([tray("first", [leaf("1")])]);
    expect(stored()?.map((item) => item.id)).toEqual(["second", "first"]);
  });
});

describe("a refused write", () => {
  it("keeps the trays and retries after 30 s with only what storage still lacks, then stops", async () => {
    put(KEY, [tray("A", [leaf("a")])]);
    const page = await openPage();
    const refusing = refuseWritesOf(KEY);
    page.store.saveTrays([tray("A", [leaf("a")]), tray("B", [leaf("b")]), tray("C", [leaf("c")])]);
    expect(storedLeaves()).toEqual({ A: ["a"] });
    expect(notices).toEqual([]);
    expect(revision()).toBeUndefined();

    // Meanwhile the other window stores C.
    refusing.on = false;
    put(KEY, [tray("A", [leaf("a")]), tray("C", [leaf("c")])]);
    const written: string[] = [];
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === KEY) written.push(value);
      setItem.call(this, key, value);
    });

    await vi.advanceTimersByTimeAsync(29_000);
    expect(written).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(storedLeaves()).toEqual({ B: ["b"], A: ["a"], C: ["c"] });
    expect(written).toHaveLength(1);
    expect(perfLines.some((line) => line.startsWith("storage-retry-done id=trays attempts=1"))).toBe(true);

    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(written).toHaveLength(1);
  });

  it("stays scheduled while storage keeps refusing", async () => {
    const page = await openPage();
    const refusing = refuseWritesOf(KEY);
    page.store.saveTrays([tray("B", [leaf("b")])]);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(refusing.refused).toBe(2);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(refusing.refused).toBe(3);
    refusing.on = false;
    await vi.advanceTimersByTimeAsync(600_000);
    expect(storedLeaves()).toEqual({ B: ["b"] });
  });
});

describe("another window's notice", () => {
  it("applies its deletions, or reloads when it carries none", async () => {
    const page = await openPage();
    const current = [tray("A", [leaf("a"), leaf("x")]), tray("B", [leaf("b")])];
    const reload = vi.fn(() => [tray("R", [leaf("r")])]);
    expect(leafIdsByTray(page.merge.syncTraysStateFromPayload(current, { keys: ["trays"], deletedTrayIds: ["B"], deletedTrayItemIds: ["x"] }, reload))).toEqual({ A: ["a"] });
    expect(reload).not.toHaveBeenCalled();
    expect(leafIdsByTray(page.merge.syncTraysStateFromPayload(current, { keys: ["trays"], deletedTrayIds: [] }, reload))).toEqual({ R: ["r"] });
  });
});

describe("trays being deleted", () => {
  it("are only kept from edits while they fade; once marked they are tombstoned at once, left out of saves and loads, and unmarked on the next turn", async () => {
    put(KEY, [tray("A", [leaf("a"), leaf("x")]), tray("B", [leaf("b")])]);
    const page = await openPage();
    const window2 = page.store.loadTrays();
    page.deletes.beginTrayBulkDeleteFade(["B"], ["x"]);
    expect([page.deletes.isTrayDeleting("B"), page.deletes.isTrayItemDeleting("x")]).toEqual([true, true]);
    // The drop journal may still refuse the deletion: the fade alone deletes nothing.
    expect(window.localStorage.getItem(TRAY_TOMBSTONES)).toBeNull();
    page.store.saveTrays(window2);
    expect(storedLeaves()).toEqual({ A: ["a", "x"], B: ["b"] });

    page.deletes.markTraysDeleting(["B"]);
    page.deletes.markTrayItemsDeleting(["x"]);
    page.deletes.endTrayDeleteFade(["B"], ["x"]);
    expect(JSON.parse(window.localStorage.getItem(TRAY_TOMBSTONES) ?? "[]")).toEqual(["B"]);
    page.store.saveTrays(window2);
    expect(storedLeaves()).toEqual({ A: ["a"] });
    page.deletes.deferClearTraysDeleting(["B"]);
    page.deletes.deferClearTrayItemsDeleting(["x"]);
    expect(page.deletes.isTrayDeleting("B")).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect([page.deletes.isTrayDeleting("B"), page.deletes.isTrayItemDeleting("x")]).toEqual([false, false]);
  });

  it("suppress reloads for 400 ms", async () => {
    const page = await openPage();
    page.deletes.suppressTrayReloadBriefly();
    expect(page.deletes.shouldSuppressTrayReload()).toBe(true);
    vi.advanceTimersByTime(399);
    expect(page.deletes.shouldSuppressTrayReload()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(page.deletes.shouldSuppressTrayReload()).toBe(false);
  });
});
