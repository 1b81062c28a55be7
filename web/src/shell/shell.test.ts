// Proves the page-side shell modules speak the bridge contract: command names and argument
// shapes, header values as decimal text, window operations and events addressed by label, and
// the lazily loaded modules being loaded once.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "./core";
import { emit, listen } from "./event";
import { getCurrentWindow, getAllWindowLabels, getGlobalCursorPosition, getWindowByLabel } from "./window";
import { createWebviewWindow, onWindowCreateError, onWindowCreated } from "./webview";
import { openUrl } from "./opener";
import * as autostart from "./autostart";
import * as globalShortcut from "./globalShortcut";
import { loadCore } from "./modules";
import { installFakeHost, type FakeHost } from "./testing/fakeHost";

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost({ label: "integrated-board" });
});

afterEach(() => {
  host.uninstall();
});

describe("command call", () => {
  it("sends JSON arguments, an empty object when none are given", async () => {
    host.handle("tray_list", () => [1, 2]);
    await expect(invoke("tray_list", { trayId: "t1" })).resolves.toEqual([1, 2]);
    await invoke("tray_list");
    expect(host.callsOf("tray_list").map((c) => c.args)).toEqual([{ trayId: "t1" }, {}]);
  });

  it("sends a raw body with every header value as decimal text", async () => {
    host.handle("backup_import_chunk", () => null);
    const body = new Uint8Array([1, 2, 3]);
    await invoke("backup_import_chunk", body, { headers: { "x-job": "j1", "x-offset": 4194304 } });
    const [call] = host.callsOf("backup_import_chunk");
    expect(call.args).toBe(body);
    expect(call.headers).toEqual({ "x-job": "j1", "x-offset": "4194304" });
  });

  it("rejects with the native error text", async () => {
    await expect(invoke("no_such_command")).rejects.toBe("Command no_such_command not found");
  });

  it("rejects instead of throwing when the page has no bridge", async () => {
    host.uninstall();
    await expect(invoke("tray_list")).rejects.toThrow(/not available/);
  });

  // A page replaced by a reload still runs for a while, and `window` then leads to the next page:
  // through that page's bridge, its commands would pass for the new page's.
  it("sends nothing once the window shows another page than this script's own", async () => {
    host.handle("drop_journal_entry_add", () => null);
    // What `window` leads to then: the next page, with its document and its bridge.
    const next = { document: document.implementation.createHTMLDocument("the next page"), __OMBRELUTE_IPC__: window.__OMBRELUTE_IPC__ };
    vi.stubGlobal("window", next);
    try {
      await expect(invoke("drop_journal_entry_add", { entry: {} })).rejects.toThrow(/page has gone/);
      await expect(emit("sync-language", { lang: "en" })).rejects.toThrow(/page has gone/);
      await expect(listen("sync-language", () => undefined)).rejects.toThrow(/page has gone/);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(host.calls).toEqual([]);
    await expect(invoke("drop_journal_entry_add", { entry: {} })).resolves.toBeNull();
  });
});

describe("events", () => {
  it("emits through the built-in operation and reaches listeners until unlisten", async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<{ lang: string }>("sync-language", (e) => seen.push(e.payload));
    await emit("sync-language", { lang: "en" });
    await Promise.resolve();
    expect(host.callsOf("plugin:event|emit")[0].args).toEqual({ event: "sync-language", payload: { lang: "en" } });
    unlisten();
    host.dispatch("sync-language", { lang: "ko" });
    expect(seen).toEqual([{ lang: "en" }]);
  });
});

describe("windows", () => {
  it("addresses every operation to the window's label", async () => {
    host.handle("plugin:window|show", () => null);
    host.handle("plugin:window|set_shadow", () => null);
    host.handle("plugin:window|outer_size", () => ({ width: 800, height: 600 }));
    const current = getCurrentWindow();
    expect(current.label).toBe("integrated-board");
    await current.show();
    await getWindowByLabel("main").setShadow(true);
    await expect(current.outerSize()).resolves.toEqual({ width: 800, height: 600 });
    expect(host.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["plugin:window|show", { label: "integrated-board" }],
      ["plugin:window|set_shadow", { label: "main", value: true }],
      ["plugin:window|outer_size", { label: "integrated-board" }],
    ]);
  });

  it("reads the global cursor position as physical x and y, negative ones included", async () => {
    host.handle("get_global_cursor_position", () => [-1920, 540]);
    await expect(getGlobalCursorPosition()).resolves.toEqual({ x: -1920, y: 540 });
    host.handle("get_global_cursor_position", () => {
      throw "GetCursorPos failed";
    });
    await expect(getGlobalCursorPosition()).rejects.toBe("GetCursorPos failed");
  });

  it("switches click-through with the window's ignore-cursor-events operation", async () => {
    host.handle("plugin:window|set_ignore_cursor_events", () => null);
    await getCurrentWindow().setIgnoreCursorEvents(true);
    await getCurrentWindow().setIgnoreCursorEvents(false);
    expect(host.callsOf("plugin:window|set_ignore_cursor_events").map((c) => c.args)).toEqual([
      { label: "integrated-board", value: true },
      { label: "integrated-board", value: false },
    ]);
  });

  it("delivers window events only for its own label", async () => {
    const window = getCurrentWindow();
    const moved: unknown[] = [];
    const focus: boolean[] = [];
    await window.onMoved((p) => moved.push(p));
    await window.onFocusChanged((f) => focus.push(f));
    host.dispatch("shell://window-moved", { label: "main", x: 1, y: 2 });
    host.dispatch("shell://window-moved", { label: "integrated-board", x: 3, y: 4 });
    host.dispatch("shell://window-focus-changed", { label: "integrated-board", focused: false });
    expect(moved).toEqual([{ x: 3, y: 4 }]);
    expect(focus).toEqual([false]);
  });

  it("lists windows and reports creation by label", async () => {
    host.handle("plugin:window|get_all_windows", () => ["main"]);
    host.handle("plugin:webview|create_webview_window", () => null);
    await expect(getAllWindowLabels()).resolves.toEqual(["main"]);
    const created = vi.fn();
    const failed = vi.fn();
    await onWindowCreated("integrated-board", created);
    await onWindowCreateError("integrated-board", failed);
    await createWebviewWindow("integrated-board", { url: "/integrated-board", decorations: false });
    expect(host.callsOf("plugin:webview|create_webview_window")[0].args).toEqual({
      options: { label: "integrated-board", url: "/integrated-board", decorations: false },
    });
    host.dispatch("shell://window-created", { label: "other" });
    host.dispatch("shell://window-create-error", { label: "integrated-board", error: "boom" });
    expect(created).not.toHaveBeenCalled();
    expect(failed).toHaveBeenCalledWith("boom");
  });

  it("surfaces the permission gate's refusal", async () => {
    host.refuse("plugin:window|destroy");
    await expect(getCurrentWindow().destroy()).rejects.toBe("Command plugin:window|destroy not allowed by ACL");
  });
});

describe("opener, launch at login and global shortcuts", () => {
  it("forwards the address and the launch-at-login operations", async () => {
    host.handle("plugin:opener|open_url", () => null);
    host.handle("plugin:autostart|enable", () => null);
    host.handle("plugin:autostart|is_enabled", () => true);
    await openUrl("https://example.com/");
    await autostart.enable();
    await expect(autostart.isEnabled()).resolves.toBe(true);
    expect(host.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["plugin:opener|open_url", { url: "https://example.com/" }],
      ["plugin:autostart|enable", {}],
      ["plugin:autostart|is_enabled", {}],
    ]);
  });

  it("runs a shortcut's handler for its own combination until it is unregistered", async () => {
    host.handle("plugin:global-shortcut|register", () => null);
    host.handle("plugin:global-shortcut|unregister", () => null);
    const pressed = vi.fn();
    await globalShortcut.register("CommandOrControl+Shift+I", pressed);
    host.dispatch("shell://global-shortcut", { shortcut: "Alt+X", state: "Pressed" });
    host.dispatch("shell://global-shortcut", { shortcut: "CommandOrControl+Shift+I", state: "Pressed" });
    await globalShortcut.unregister("CommandOrControl+Shift+I");
    host.dispatch("shell://global-shortcut", { shortcut: "CommandOrControl+Shift+I", state: "Released" });
    expect(pressed.mock.calls).toEqual([[{ shortcut: "CommandOrControl+Shift+I", state: "Pressed" }]]);
    expect(host.listenerCount("shell://global-shortcut")).toBe(0);
  });

  it("keeps no handler when the native side refuses the registration", async () => {
    host.refuse("plugin:global-shortcut|register");
    await expect(globalShortcut.register("Alt+Y", () => {})).rejects.toMatch(/not allowed by ACL/);
    expect(host.listenerCount("shell://global-shortcut")).toBe(0);
  });
});

describe("lazy modules", () => {
  it("loads the command module once and hands out the same module", async () => {
    const first = await loadCore();
    const second = await loadCore();
    expect(first).toBe(second);
    expect(typeof first.invoke).toBe("function");
  });
});
