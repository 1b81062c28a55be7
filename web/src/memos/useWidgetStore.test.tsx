// A window's copy of the widget list: loaded at mount, patched in place by a notice of the other
// window, reloaded by a plain notice and by the storage event, not reloaded on focus while a pin
// or colour change pauses it, and showing what a commit saved.

import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { suppressWidgetReloadBriefly } from "./memoDeletes";
import { notifyDataStorageChanged } from "@/data/storageChangeBus";
import { useWidgetStore } from "./useWidgetStore";
import type { PostItWidget } from "@/data/widgetTypes";
import { storedMemo as memo } from "./testing/memos";

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));


const store = (list: unknown[]) => window.localStorage.setItem("om_widgets", JSON.stringify(list));
const contents = (widgets: readonly unknown[]) => widgets.map((widget) => (widget as PostItWidget).content);

beforeEach(() => store([memo("a"), memo("b")]));
afterEach(() => window.localStorage.clear());

describe("useWidgetStore", () => {
  it("follows the other window: patches in place, deletions, reloads on a plain notice and on the storage event", () => {
    const { result } = renderHook(() => useWidgetStore());
    expect(contents(result.current.widgets)).toEqual(["a", "b"]);

    act(() => notifyDataStorageChanged(["widgets"], { widgetPatches: [{ id: "b", content: "B" }], deletedWidgetIds: ["a"] }));
    expect(contents(result.current.widgets)).toEqual(["B"]);

    store([memo("c")]);
    act(() => notifyDataStorageChanged(["widgets"]));
    expect(contents(result.current.widgets)).toEqual(["c"]);

    store([memo("d")]);
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "om_widgets" }));
    });
    expect(contents(result.current.widgets)).toEqual(["d"]);
  });

  it("shows and saves a committed list; focus reloads wait while a pin or colour change pauses them", () => {
    const { result } = renderHook(() => useWidgetStore());
    act(() => result.current.commit([memo("a", { content: "edited" }), memo("b")], { patches: [{ id: "a", content: "edited" }] }));
    expect(contents(result.current.widgets)).toEqual(["edited", "b"]);
    expect(contents(JSON.parse(window.localStorage.getItem("om_widgets")!))).toEqual(["edited", "b"]);

    store([memo("z")]);
    suppressWidgetReloadBriefly();
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(contents(result.current.widgets)).toEqual(["edited", "b"]);
  });

  it("a commit from a list drawn before the other window's colour change shows the colour, and the next save keeps it", () => {
    const { result } = renderHook(() => useWidgetStore());
    const stale = result.current.widgets;
    // The other window turned memo a blue; its notice has not reached this window's list yet.
    store([memo("a", { color: "blue", updated_at: "2026-03-01T09:00:00.000Z" }), memo("b")]);
    const edited = { content: "edited", updated_at: "2026-03-01T09:00:00.005Z" };
    act(() => result.current.commit(stale.map((w) => (w.id === "a" ? { ...w, ...edited } : w)), { patches: [{ id: "a", ...edited }] }));
    const colours = () => result.current.widgets.map((w) => [(w as PostItWidget).content, (w as PostItWidget).color]);
    expect(colours()).toEqual([["edited", "blue"], ["b", "yellow"]]);

    act(() => result.current.commit([...result.current.widgets, memo("c")]));
    const saved = JSON.parse(window.localStorage.getItem("om_widgets")!) as PostItWidget[];
    expect(saved.map((w) => [w.content, w.color])).toEqual([["edited", "blue"], ["b", "yellow"], ["c", "yellow"]]);
  });

  it("adds the board's todo widget when asked", () => {
    const { result } = renderHook(() => useWidgetStore({ withTodoShell: true }));
    expect(result.current.widgets.map((widget) => widget.type)).toEqual(["postit", "postit", "todo"]);
  });
});
