// Proves the main window's side of a board session: opening marks it, the native side's
// session-end event clears it and opens a 600 ms grace for focus gains, and opening an existing
// board only focuses it.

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
});
afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
});

describe("board session in the main window", () => {
  it("is set by an open of the existing board, which only focuses it, and ended by the session-end event", async () => {
    const session = await freshSession();
    host.handle("plugin:window|get_all_windows", () => ["main", "integrated-board"]);
    host.handle("focus_integrated_board_window", () => null);
    await session.openIntegratedBoardWindow("shortcut");
    expect(host.callsOf("focus_integrated_board_window")).toHaveLength(1);
    expect(host.callsOf("plugin:webview|create_webview_window")).toHaveLength(0);
    expect(session.isIntegratedBoardSessionActive()).toBe(true);

    vi.useFakeTimers({ now: 1_000_000 });
    expect(session.isWithinBoardSessionEndGrace()).toBe(false);
    window.dispatchEvent(new CustomEvent(session.INTEGRATED_BOARD_SESSION_END_EVENT));
    expect(session.isIntegratedBoardSessionActive()).toBe(false);
    for (const [after, within] of [
      [0, true],
      [599, true],
      [600, false],
    ] as const) {
      expect(session.isWithinBoardSessionEndGrace(1_000_000 + after)).toBe(within);
    }
  });
});
