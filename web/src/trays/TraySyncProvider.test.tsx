// The window's tray state: actions change the list and save it in one step; the duplicate filter
// drops a second equal add within 500 ms on one tray; deletions of journalled items cancel their
// journal entries first and stay when that fails; change notices of one frame apply only the
// last; reloads pause after a deletion.

import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notifyDataStorageChanged } from "@/data/storageChangeBus";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { leaf, leafIdsByTray, tray } from "./testing/trays";
import type { Tray } from "./trayTypes";
import { recordStorageNotices } from "@/data/testing/storageNotices";

const logLines: string[] = [];
vi.mock("@/core/perfLog/perfLogLine", () => ({
  perfLogLine: (line: string) => logLines.push(line),
  perfMeasure: () => undefined,
}));
const warnings: unknown[] = [];
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: (message: unknown) => warnings.push(message) }));

const store = (list: Tray[]) => window.localStorage.setItem("om_trays_v1", JSON.stringify(list));
const stored = (): Tray[] => JSON.parse(window.localStorage.getItem("om_trays_v1") ?? "[]");

let frames: FrameRequestCallback[] = [];

type SyncValue = ReturnType<typeof import("./TraySyncProvider").useTraySync>;
type TrayDeletionRelease = import("./trayDeletionActions").TrayDeletionRelease;

async function mountProvider() {
  const { TraySyncProvider, useTraySync } = await import("./TraySyncProvider");
  return renderHook(() => useTraySync(), { wrapper: TraySyncProvider });
}

beforeEach(() => {
  vi.resetModules();
  logLines.length = 0;
  warnings.length = 0;
  frames = [];
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  store([tray("A", [leaf("a1"), leaf("a2")]), tray("B", [leaf("b1")], { dateKey: "inbox" })]);
});

afterEach(() => {
  window.localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("useTraySync", () => {
  it("refuses to run outside its provider", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { useTraySync } = await import("./TraySyncProvider");
    expect(() => renderHook(() => useTraySync())).toThrow("useTraySync must be used within TraySyncProvider");
  });

  it("loads the list and derives the leaves and the inbox trays", async () => {
    const { result } = await mountProvider();
    expect(result.current.trayItems.map((item) => item.id)).toEqual(["a1", "a2", "b1"]);
    expect(result.current.inboxTrays.map((item) => item.id)).toEqual(["B"]);
  });
});

describe("tray actions", () => {
  it("adds trays at the front and items on top of the pile, saving each step", async () => {
    const { result } = await mountProvider();
    let id = "";
    act(() => {
      id = result.current.addTrayForDate("2026-03-09");
    });
    expect(result.current.trays[0]).toMatchObject({ id, dateKey: "2026-03-09", items: [] });
    act(() => result.current.addTrayItem("A", { id: "new", type: "text", content: "hello", timestamp: 1, createdAt: 1 }));
    const a = result.current.trays.find((item) => item.id === "A")!;
    expect(a.items[0]).toMatchObject({ id: "new", kind: "leaf", order: 2 });
    expect(leafIdsByTray(stored())).toMatchObject({ [id]: [], A: ["new", "a1", "a2"] });
  });

  it.each([
    { name: "the same text on one tray within 500 ms", second: { tray: "A", after: 400 }, added: { A: 1, B: 0 } },
    { name: "the same text on one tray 600 ms apart", second: { tray: "A", after: 600 }, added: { A: 2, B: 0 } },
    { name: "the same text on two trays", second: { tray: "B", after: 100 }, added: { A: 1, B: 1 } },
  ])("duplicate filter: $name", async ({ second, added }) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const { result } = await mountProvider();
    const item = (id: string) => ({ id, type: "text" as const, content: "same words", timestamp: 1, createdAt: 1 });
    act(() => result.current.addTrayItem("A", item("x1")));
    vi.setSystemTime(Date.now() + second.after);
    act(() => result.current.addTrayItem(second.tray, item("x2")));
    const count = (id: string) =>
      result.current.trays.find((candidate) => candidate.id === id)!.items.filter((node) => node.id.startsWith("x")).length;
    expect({ A: count("A"), B: count("B") }).toEqual(added);
  });

  it("keeps captions to 80 trimmed characters and saves only a changed caption", async () => {
    const { result } = await mountProvider();
    act(() => result.current.updateTrayCaption("A", `  ${"c".repeat(100)}  `));
    expect(stored().find((item) => item.id === "A")!.caption).toBe("c".repeat(80));
    const written = vi.spyOn(Storage.prototype, "setItem");
    act(() => result.current.updateTrayCaption("A", "c".repeat(80)));
    expect(written).not.toHaveBeenCalled();
  });

  it("reorders a day's trays only when the ids name exactly that day's trays", async () => {
    store([tray("A", [leaf("a1")]), tray("I", [leaf("i1")], { dateKey: "inbox" }), tray("C", [leaf("c1")])]);
    const { result } = await mountProvider();
    act(() => result.current.reorderTraysForDate("2026-03-02", ["A"]));
    expect(result.current.trays.map((item) => item.id)).toEqual(["A", "I", "C"]);
    act(() => result.current.reorderTraysForDate("2026-03-02", ["C", "A"]));
    expect(result.current.trays.map((item) => item.id)).toEqual(["C", "I", "A"]);
    expect(stored().map((item) => item.id)).toEqual(["C", "I", "A"]);
  });

  it("moves items to another day and each source group to its next day", async () => {
    const { result } = await mountProvider();
    act(() => result.current.moveTrayItemsToDate(["b1"], "2026-04-01"));
    const moved = result.current.trays.find((item) => item.dateKey === "2026-04-01")!;
    expect(leafIdsByTray([moved])).toEqual({ [moved.id]: ["b1"] });
    expect(result.current.trays.some((item) => item.id === "B")).toBe(false);
    act(() => result.current.moveTraysPlusOneBySourceGroups(new Map([["2026-03-02", ["A"]]])));
    expect(result.current.trays.find((item) => item.id === "A")!.dateKey).toBe("2026-03-03");
  });

  it("removes items; a tray left empty is dropped and the other window is told both", async () => {
    const { result } = await mountProvider();
    const notices = recordStorageNotices();
    act(() => void result.current.removeTrayItems(["b1"]));
    expect(leafIdsByTray(stored())).toEqual({ A: ["a1", "a2"] });
    expect(notices.at(-1)).toMatchObject({ deletedTrayItemIds: ["b1"], deletedTrayIds: ["B"] });
  });

  it("does not reload on focus 200 ms after a deletion", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setTimeout"] });
    const { result } = await mountProvider();
    act(() => void result.current.removeTrays(["B"]));
    store([tray("A", [leaf("a1"), leaf("a2"), leaf("a3")])]);
    vi.setSystemTime(Date.now() + 200);
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(leafIdsByTray(result.current.trays)).toEqual({ A: ["a1", "a2"] });
    vi.setSystemTime(Date.now() + 300);
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(leafIdsByTray(result.current.trays)).toEqual({ A: ["a1", "a2", "a3"] });
  });
});

describe("change notices", () => {
  // The notice of a deletion carries the deleted ids and is applied without a reload, so only the
  // save's own result brings in what the other window stored meanwhile.
  it("shows what a save wrote, with the tray the other window stored meanwhile", async () => {
    const { result } = await mountProvider();
    store([...stored(), tray("C", [leaf("c1")])]);
    act(() => void result.current.removeTrays(["B"]));
    act(() => frames.forEach((frame) => frame(0)));
    expect(leafIdsByTray(result.current.trays)).toEqual({ A: ["a1", "a2"], C: ["c1"] });
    expect(leafIdsByTray(stored())).toEqual({ A: ["a1", "a2"], C: ["c1"] });
  });

  it("applies only the last notice of a frame", async () => {
    const { result } = await mountProvider();
    act(() => {
      notifyDataStorageChanged(["trays"], { deletedTrayIds: ["A"] });
      notifyDataStorageChanged(["trays"], { deletedTrayItemIds: ["b1"] });
    });
    expect(frames).toHaveLength(1);
    act(() => frames[0](0));
    expect(leafIdsByTray(result.current.trays)).toEqual({ A: ["a1", "a2"] });
  });
});

describe("deleting journalled items", () => {
  let host: FakeHost;
  beforeEach(() => {
    host = installFakeHost();
    host.handle("drop_journal_snapshot", () => ({ batches: [], entries: [{ itemId: "a1" }], unreadable: false }));
  });
  afterEach(() => host.uninstall());

  it("cancels the journal entry first, then deletes", async () => {
    host.handle("drop_journal_cancel", () => null);
    const { result } = await mountProvider();
    await waitFor(() => expect(host.callsOf("drop_journal_snapshot")).toHaveLength(1));
    await act(async () => {
      void result.current.removeTrayItems(["a1"]);
      await Promise.resolve();
    });
    await waitFor(() => expect(leafIdsByTray(stored())).toEqual({ A: ["a2"], B: ["b1"] }));
    expect(host.callsOf("drop_journal_cancel")[0].args).toEqual({ itemIds: ["a1"], trayIds: [] });
  });

  it("keeps the item and tells the user when the journal cannot be reached", async () => {
    host.handle("drop_journal_cancel", () => {
      throw new Error("channel   lost");
    });
    const { result } = await mountProvider();
    await waitFor(() => expect(host.callsOf("drop_journal_snapshot")).toHaveLength(1));
    act(() => void result.current.removeTrays(["A"]));
    await waitFor(() => expect(warnings).toEqual([{ key: "deleteRefused" }]));
    expect(logLines).toContain("tray-delete-refused items=2 trays=1 err=channel_lost");
    expect(result.current.trays.map((item) => item.id)).toEqual(["A", "B"]);
    expect(host.callsOf("drop_journal_cancel")[0].args).toEqual({ itemIds: ["a1", "a2"], trayIds: ["A"] });
  });

  // What a bulk delete asks before anything fades: the journal's answer, with nothing deleted.
  it.each([
    { journal: "lets go", answer: { trays: ["B"], items: ["a1"] }, warned: [] },
    { journal: "refuses", answer: null, warned: [{ key: "deleteRefused" }] },
  ])("the gate alone answers $answer when the journal $journal, and deletes nothing", async ({ journal, answer, warned }) => {
    host.handle("drop_journal_cancel", () => {
      if (journal === "refuses") throw new Error("write:PermissionDenied");
      return 1;
    });
    const { result } = await mountProvider();
    await waitFor(() => expect(host.callsOf("drop_journal_snapshot")).toHaveLength(1));
    let released: TrayDeletionRelease | null | undefined;
    await act(async () => {
      released = await result.current.releaseForDeletion(["B"], ["a1"]);
    });
    expect(released && { trays: [...released.trayIds], items: [...released.itemIds] }).toEqual(answer);
    expect(warnings).toEqual(warned);
    expect(leafIdsByTray(stored())).toEqual({ A: ["a1", "a2"], B: ["b1"] });
    expect(host.callsOf("drop_journal_cancel")[0].args).toEqual({ itemIds: ["a1", "b1"], trayIds: ["B"] });
  });

  const tombstoned = () => ({
    trays: JSON.parse(window.localStorage.getItem("om_tombstones_trays_v1") ?? "[]") as string[],
    items: JSON.parse(window.localStorage.getItem("om_tombstones_tray_items_v1") ?? "[]") as string[],
  });

  // A bulk delete fades first and deletes after; the fade must not already count as a deletion.
  it.each([
    { name: "a tray", fade: [["A"], []], remove: (sync: SyncValue) => sync.removeTrays(["A"]) },
    { name: "an item", fade: [[], ["a1"]], remove: (sync: SyncValue) => sync.removeTrayItems(["a1"]) },
  ] as const)("a refused bulk delete of $name leaves no tombstone, and the next save keeps it", async ({ fade, remove }) => {
    host.handle("drop_journal_cancel", () => {
      throw new Error("write:PermissionDenied");
    });
    const { result } = await mountProvider();
    const { beginTrayBulkDeleteFade } = await import("./trayDeletes");
    await waitFor(() => expect(host.callsOf("drop_journal_snapshot")).toHaveLength(1));
    act(() => {
      beginTrayBulkDeleteFade(fade[0], fade[1]);
      void remove(result.current);
    });
    await waitFor(() => expect(warnings).toEqual([{ key: "deleteRefused" }]));
    expect(tombstoned()).toEqual({ trays: [], items: [] });
    // Any later save, and an edit of the tray that was to go, keep everything.
    act(() => result.current.updateTrayCaption("A", "still here"));
    act(() => result.current.addTrayItem("B", { id: "b2", type: "text", content: "later", timestamp: 1, createdAt: 1 }));
    expect(leafIdsByTray(stored())).toEqual({ A: ["a1", "a2"], B: ["b2", "b1"] });
    expect(stored().find((item) => item.id === "A")!.caption).toBe("still here");
  });

  it("tombstones a bulk-deleted tray only after the journal let it go", async () => {
    const atCancel: unknown[] = [];
    host.handle("drop_journal_cancel", () => {
      atCancel.push(tombstoned());
      return 2;
    });
    const { result } = await mountProvider();
    const { beginTrayBulkDeleteFade } = await import("./trayDeletes");
    await waitFor(() => expect(host.callsOf("drop_journal_snapshot")).toHaveLength(1));
    act(() => {
      beginTrayBulkDeleteFade(["A"], []);
      void result.current.removeTrays(["A"]);
    });
    await waitFor(() => expect(stored().map((item) => item.id)).toEqual(["B"]));
    expect(atCancel).toEqual([{ trays: [], items: [] }]);
    expect(tombstoned().trays).toEqual(["A"]);
  });

  // A file stored a moment ago makes every deletion ask the journal, which here grants the first
  // ask only: the removal that takes the release it was granted deletes without asking again; one
  // whose release does not cover what it removes asks, and is refused.
  it.each([
    { name: "a tray with its release", remove: (sync: SyncValue, release: TrayDeletionRelease) => sync.removeTrays(["S"], release), asks: 1, left: { T: ["g"] } },
    { name: "an item with its release", remove: (sync: SyncValue, release: TrayDeletionRelease) => sync.removeTrayItems(["f"], [], release), asks: 1, left: { S: ["h"], T: ["g"] } },
    { name: "a tray with another's release", remove: (sync: SyncValue, release: TrayDeletionRelease) => sync.removeTrays(["T"], release), asks: 2, left: { S: ["f", "h"], T: ["g"] } },
  ])("a removal of $name", async ({ remove, asks, left }) => {
    host.handle("drop_journal_cancel", () => {
      if (host.callsOf("drop_journal_cancel").length > 1) throw new Error("write:PermissionDenied");
      return 1;
    });
    const fresh = (id: string) => leaf(id, { type: "file", content: "omasset:0123456789abcdef0123456789abcdef.pdf", createdAt: Date.now() - 30_000 });
    store([tray("S", [fresh("f"), leaf("h")]), tray("T", [fresh("g")])]);
    const { result } = await mountProvider();
    let release: TrayDeletionRelease | null = null;
    await act(async () => {
      release = await result.current.releaseForDeletion(["S"], ["f"]);
    });
    let removed: boolean | undefined;
    await act(async () => {
      removed = await remove(result.current, release!);
    });
    expect(removed).toBe(asks === 1);
    expect(leafIdsByTray(stored())).toEqual(left);
    expect(host.callsOf("drop_journal_cancel")).toHaveLength(asks);
  });

  it("deletes a recent stored file only after its possible journal entry is cancelled", async () => {
    host.handle("drop_journal_cancel", () => null);
    store([tray("S", [leaf("f", { type: "file", content: "omasset:0123456789abcdef0123456789abcdef.pdf", createdAt: Date.now() - 30_000 })])]);
    const { result } = await mountProvider();
    act(() => void result.current.removeTrayItems(["f"]));
    await waitFor(() => expect(stored()).toEqual([]));
    expect(host.callsOf("drop_journal_cancel")).toHaveLength(1);
  });
});
