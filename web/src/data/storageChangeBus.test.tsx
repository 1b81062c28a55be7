// The storage-change bus: a notice carries only its non-empty lists, reaches the sending window
// at once through the window event and every window through the application event (so twice in
// the sender), calls the domain handlers in a fixed order, retries a failed emit once, loads
// nothing outside the shell, and leaves no listener behind an unsubscribe, even one that comes
// while the application-event registration is under way.

import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import {
  DATA_STORAGE_CHANGED_EVENT,
  notifyDataStorageChanged,
  subscribeDataStorageChanged,
  useDataStorageSync,
  type DataStorageChange,
  type DataStorageChangeOptions,
} from "./storageChangeBus";

let host: FakeHost | null = null;
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function Sync({ log }: { log: string[] }) {
  useDataStorageSync({
    todos: () => log.push("todos"),
    widgets: () => log.push("widgets"),
    trays: () => log.push("trays"),
  });
  return null;
}

describe("notices", () => {
  it.each<[string, string[] | undefined, DataStorageChangeOptions | undefined, DataStorageChange]>([
    ["no keys and no options", [], undefined, {}],
    ["absent keys", undefined, undefined, {}],
    ["empty option lists", ["todos"], { widgetPatches: [], deletedWidgetIds: [], deletedTrayIds: [], deletedTrayItemIds: [] }, { keys: ["todos"] }],
    [
      "every list",
      ["widgets", "trays"],
      {
        widgetPatches: [{ id: "m1", pinned: true, updated_at: "2026-03-01T10:00:00.000Z" }],
        deletedWidgetIds: ["m2"],
        deletedTrayIds: ["t1"],
        deletedTrayItemIds: ["i1"],
      },
      {
        keys: ["widgets", "trays"],
        widgetPatches: [{ id: "m1", pinned: true, updated_at: "2026-03-01T10:00:00.000Z" }],
        deletedWidgetIds: ["m2"],
        deletedTrayIds: ["t1"],
        deletedTrayItemIds: ["i1"],
      },
    ],
  ])("%s", (_name, keys, options, expected) => {
    const seen: DataStorageChange[] = [];
    const unsubscribe = subscribeDataStorageChanged((notice) => seen.push(notice));
    notifyDataStorageChanged(keys, options);
    unsubscribe();
    expect(seen).toEqual([expected]);
  });

  it.each([
    ["an empty notice calls every handler", [], ["todos", "widgets", "trays"]],
    ["widgets alone", ["widgets"], ["widgets"]],
    ["todos and trays in the fixed order", ["trays", "todos"], ["todos", "trays"]],
    ["an unknown domain calls nothing", ["settings"], []],
  ])("%s", (_name, keys, expected) => {
    const log: string[] = [];
    const { unmount } = render(<Sync log={log} />);
    notifyDataStorageChanged(keys);
    unmount();
    notifyDataStorageChanged(keys);
    expect(log).toEqual(expected);
  });

  it("calls the handlers of the latest render", () => {
    const calls: string[] = [];
    function Latest({ name }: { name: string }) {
      useDataStorageSync({ todos: () => calls.push(name) });
      return null;
    }
    const { rerender, unmount } = render(<Latest name="first" />);
    rerender(<Latest name="second" />);
    notifyDataStorageChanged(["todos"]);
    unmount();
    expect(calls).toEqual(["second"]);
  });
});

describe("in the native shell", () => {
  it("delivers a notice twice in the sending window and to another window's listener", async () => {
    host = installFakeHost();
    const seen: DataStorageChange[] = [];
    const unsubscribe = subscribeDataStorageChanged((notice) => seen.push(notice));
    await vi.waitFor(() => expect(host?.listenerCount(DATA_STORAGE_CHANGED_EVENT)).toBe(1));
    notifyDataStorageChanged(["todos"]);
    expect(seen).toEqual([{ keys: ["todos"] }]);
    await vi.waitFor(() => expect(seen).toHaveLength(2));
    expect(seen[1]).toEqual({ keys: ["todos"] });
    // What the other window sends arrives through the application event alone.
    host.dispatch(DATA_STORAGE_CHANGED_EVENT, { keys: ["trays"], deletedTrayIds: ["t9"] });
    host.dispatch(DATA_STORAGE_CHANGED_EVENT, null);
    expect(seen.slice(2)).toEqual([{ keys: ["trays"], deletedTrayIds: ["t9"] }, {}]);
    unsubscribe();
    expect(host.listenerCount(DATA_STORAGE_CHANGED_EVENT)).toBe(0);
  });

  it("tries the emit twice and warns only when both attempts fail", async () => {
    host = installFakeHost();
    let refusals = 1;
    host.handle("plugin:event|emit", () => {
      if (refusals-- > 0) throw "emit refused";
      return null;
    });
    notifyDataStorageChanged(["widgets"]);
    await vi.waitFor(() => expect(host?.callsOf("plugin:event|emit")).toHaveLength(2));
    await settle();
    expect(warn).not.toHaveBeenCalled();

    refusals = 2;
    notifyDataStorageChanged(["widgets"]);
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("[Ombrelute] data sync emit failed:", "emit refused"));
    expect(host.callsOf("plugin:event|emit")).toHaveLength(4);
  });

  it("keeps the window carrier when the application listener cannot be made", async () => {
    host = installFakeHost();
    const ipc = window.__OMBRELUTE_IPC__!;
    vi.spyOn(ipc, "listen").mockImplementation(() => {
      throw new Error("listen refused");
    });
    const seen: DataStorageChange[] = [];
    const unsubscribe = subscribeDataStorageChanged((notice) => seen.push(notice));
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("[Ombrelute] data sync listen failed:", expect.any(Error)));
    notifyDataStorageChanged(["todos"]);
    unsubscribe();
    expect(seen).toEqual([{ keys: ["todos"] }]);
  });

  it.each([
    ["before the registration starts", "at-once"],
    ["while the registration is under way", "during-listen"],
  ])("an unsubscribe %s leaves no listener and no late call", async (_name, when) => {
    host = installFakeHost();
    const ipc = window.__OMBRELUTE_IPC__!;
    const listen = ipc.listen.bind(ipc);
    let unsubscribe: () => void = () => undefined;
    vi.spyOn(ipc, "listen").mockImplementation((event, handler) => {
      if (when === "during-listen") unsubscribe();
      return listen(event, handler);
    });
    const seen: DataStorageChange[] = [];
    unsubscribe = subscribeDataStorageChanged((notice) => seen.push(notice));
    if (when === "at-once") unsubscribe();
    await settle();
    host.dispatch(DATA_STORAGE_CHANGED_EVENT, { keys: ["todos"] });
    expect(host.listenerCount(DATA_STORAGE_CHANGED_EVENT)).toBe(0);
    expect(seen).toEqual([]);
    expect(ipc.listen).toHaveBeenCalledTimes(when === "at-once" ? 0 : 1);
  });

  it("a component unmounted right after mounting leaves no listener", async () => {
    host = installFakeHost();
    const { unmount } = render(<Sync log={[]} />);
    unmount();
    await settle();
    expect(host.listenerCount(DATA_STORAGE_CHANGED_EVENT)).toBe(0);
  });
});

describe("in a plain browser", () => {
  it("reaches only the sending window and calls nothing of the shell", async () => {
    const log: string[] = [];
    const { unmount } = render(<Sync log={log} />);
    notifyDataStorageChanged(["todos"]);
    await settle();
    unmount();
    expect(log).toEqual(["todos"]);
    expect(window.__OMBRELUTE_IPC__).toBeUndefined();
  });
});
