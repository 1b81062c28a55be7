// Proves the main window's opening of the board: an existing board is only focused; a new one is
// created hidden and shown 600 ms after its set-up, unless it was closed in the meantime; one closed
// before the native raise of its set-up is not raised at all; the session starts before the creation answers.

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadWebview, loadWindow } from "@/shell/modules";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";

let host: FakeHost;

async function freshSession() {
  vi.resetModules();
  return import("./integratedBoardSession");
}

beforeAll(async () => {
  await Promise.all([loadWindow(), loadWebview()]);
});
beforeEach(() => {
  host = installFakeHost();
  for (const op of ["set_decorations", "set_shadow", "show"]) host.handle(`plugin:window|${op}`, () => null);
  host.handle("enable_integrated_board_native_shadow", () => null);
  host.handle("focus_integrated_board_window", () => null);
  host.handle("plugin:event|listen", () => 1);
  host.handle("plugin:event|unlisten", () => null);
});
afterEach(() => {
  host.uninstall();
});

describe("opening the board from the main window", () => {
  it("only focuses a board that exists", async () => {
    const session = await freshSession();
    host.handle("plugin:window|get_all_windows", () => ["main", "integrated-board"]);
    await session.openIntegratedBoardWindow("shortcut");
    expect(host.callsOf("focus_integrated_board_window")).toHaveLength(1);
    expect(host.callsOf("plugin:webview|create_webview_window")).toHaveLength(0);
    expect(session.isIntegratedBoardSessionActive()).toBe(true);
  });

  it.each([
    ["shows a new board 600 ms after its set-up", false, 1],
    ["leaves a new board hidden when it was closed before that", true, 0],
  ])("%s", async (_name, closedEarly, shows) => {
    const session = await freshSession();
    host.handle("plugin:window|get_all_windows", () => ["main"]);
    host.handle("plugin:webview|create_webview_window", () => {
      queueMicrotask(() => host.dispatch("shell://window-created", { label: "integrated-board" }));
      return null;
    });
    await session.openIntegratedBoardWindow();
    await vi.waitFor(() => expect(host.callsOf("enable_integrated_board_native_shadow")).toHaveLength(1), { timeout: 5000 });
    if (closedEarly) session.markIntegratedBoardSessionEnded();
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(host.callsOf("plugin:window|show")).toHaveLength(0);
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(host.callsOf("plugin:window|show")).toHaveLength(shows);
  });

  it("does not raise a new board that was closed before its set-up reached the native raise", async () => {
    const session = await freshSession();
    host.handle("plugin:window|get_all_windows", () => ["main"]);
    host.handle("plugin:window|set_shadow", () => {
      session.markIntegratedBoardSessionEnded();
      return null;
    });
    host.handle("plugin:webview|create_webview_window", () => {
      queueMicrotask(() => host.dispatch("shell://window-created", { label: "integrated-board" }));
      return null;
    });
    await session.openIntegratedBoardWindow();
    await vi.waitFor(() => expect(host.callsOf("plugin:window|set_shadow")).toHaveLength(1), { timeout: 5000 });
    await new Promise((resolve) => setTimeout(resolve, 800));
    expect(host.callsOf("enable_integrated_board_native_shadow")).toHaveLength(0);
    expect(host.callsOf("plugin:window|show")).toHaveLength(0);
  });
  it("sets the session at once, so a creation that answers late still gets its native raise and show", async () => {
    const session = await freshSession();
    host.handle("plugin:window|get_all_windows", () => ["main"]);
    let answer: () => void = () => undefined;
    host.handle("plugin:webview|create_webview_window", () => {
      // The window reports itself created long before the creation call answers.
      queueMicrotask(() => host.dispatch("shell://window-created", { label: "integrated-board" }));
      return new Promise<null>((resolve) => {
        answer = () => resolve(null);
      });
    });
    const opening = session.openIntegratedBoardWindow();
    await vi.waitFor(() => expect(host.callsOf("plugin:webview|create_webview_window")).toHaveLength(1));
    expect(session.isIntegratedBoardSessionActive()).toBe(true);
    await vi.waitFor(() => expect(host.callsOf("enable_integrated_board_native_shadow")).toHaveLength(1), { timeout: 5000 });
    await vi.waitFor(() => expect(host.callsOf("plugin:window|show")).toHaveLength(1), { timeout: 5000 });
    answer();
    await opening;
    expect(session.isIntegratedBoardSessionActive()).toBe(true);
  });
});
