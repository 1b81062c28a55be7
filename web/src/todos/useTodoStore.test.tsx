// A window's todo state: loaded at mount, saved after a change made through the setter but not
// after a reload, showing what the save wrote, and reloaded on the bus's todos notice, on the
// storage event of its key, on window focus and when the document becomes visible.

import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));

import { notifyDataStorageChanged } from "@/data/storageChangeBus";
import type { Todo, TodosByDate } from "./todoRecords";
import { useTodoStore } from "./useTodoStore";

const KEY = "ombrelute-todos";
const todo = (id: string, fields: Partial<Todo> = {}): Todo => ({ id, text: id, completed: false, createdAt: 1, updatedAt: 1, ...fields });
const day = (...ids: string[]): TodosByDate => ({ "2026-03-10": ids.map((id) => todo(id)) });
const idsOf = (map: TodosByDate) => (map["2026-03-10"] ?? []).map((todo) => todo.id);

beforeEach(() => {
  window.localStorage.setItem("ombrelute-completedAt-migration-v1", "1");
  window.localStorage.setItem(KEY, JSON.stringify(day("a")));
});

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe("useTodoStore", () => {
  it("loads at mount and saves a change, but does not write back what it loaded", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    const { result } = renderHook(() => useTodoStore());
    expect(idsOf(result.current[0])).toEqual(["a"]);
    expect(setItem.mock.calls.filter(([key]) => key === KEY)).toEqual([]);
    act(() => result.current[1](day("new", "a")));
    expect(idsOf(JSON.parse(window.localStorage.getItem(KEY) ?? "{}"))).toEqual(["new", "a"]);
  });

  it.each([
    ["a bus notice for todos", () => notifyDataStorageChanged(["todos"])],
    ["the storage event of its key", () => window.dispatchEvent(new StorageEvent("storage", { key: KEY }))],
    ["window focus", () => window.dispatchEvent(new Event("focus"))],
    ["the document becoming visible", () => document.dispatchEvent(new Event("visibilitychange"))],
  ])("reloads on %s", (_name, trigger) => {
    const { result } = renderHook(() => useTodoStore());
    window.localStorage.setItem(KEY, JSON.stringify(day("b", "a")));
    act(trigger);
    expect(idsOf(result.current[0])).toEqual(["b", "a"]);
  });

  it("shows what its save wrote when the other window's change won the merge", () => {
    const { result } = renderHook(() => useTodoStore());
    // The other window edited todo a later than this window's edit, and its notice has not come yet.
    window.localStorage.setItem(KEY, JSON.stringify({ "2026-03-10": [todo("a", { text: "theirs", updatedAt: 5 })] }));
    act(() => result.current[1]({ "2026-03-10": [todo("a", { text: "mine", updatedAt: 2 })] }));
    expect(result.current[0]["2026-03-10"].map((todo) => todo.text)).toEqual(["theirs"]);
  });

  it("ignores notices and storage events of other domains", () => {
    const { result } = renderHook(() => useTodoStore());
    window.localStorage.setItem(KEY, JSON.stringify(day("b", "a")));
    act(() => {
      notifyDataStorageChanged(["widgets"]);
      window.dispatchEvent(new StorageEvent("storage", { key: "om_widgets" }));
    });
    expect(idsOf(result.current[0])).toEqual(["a"]);
  });
});
