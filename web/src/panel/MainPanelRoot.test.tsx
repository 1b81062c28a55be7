// Proves the panel reports readiness two animation frames after mounting inside the host, shows
// itself on the frame after the answer even when the answer is a failure, never calls outside the
// host, and is left out on the board's route.

import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { AppShell, isBoardPath } from "./AppShell";
import { MainPanelRoot } from "./MainPanelRoot";

const pathname = vi.hoisted(() => ({ current: "/" }));
vi.mock("next/navigation", () => ({ usePathname: () => pathname.current }));

let frames: FrameRequestCallback[] = [];
let host: FakeHost | null = null;

function runFrame() {
  const pending = frames;
  frames = [];
  for (const callback of pending) callback(0);
}

beforeEach(() => {
  frames = [];
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
});

function panelOpacity(container: HTMLElement) {
  return (container.querySelector("[data-main-panel-root]") as HTMLElement).style.opacity;
}

describe("MainPanelRoot", () => {
  it.each([
    ["succeeds", () => null],
    ["fails", () => Promise.reject("main window not found")],
  ])("reports readiness after two frames and shows itself when the answer %s", async (_, answer) => {
    host = installFakeHost();
    host.handle("notify_webview_ready", answer);
    const { container } = render(<MainPanelRoot />);
    expect(panelOpacity(container)).toBe("0");
    runFrame();
    expect(host.calls.map((call) => call.cmd)).toEqual([]);
    runFrame();
    // The command module loads lazily; the call and then the next frame's request follow.
    await vi.waitFor(() => expect(host!.calls.map((call) => call.cmd)).toEqual(["notify_webview_ready"]));
    await vi.waitFor(() => expect(frames).toHaveLength(1));
    expect(panelOpacity(container)).toBe("0");
    act(() => runFrame());
    expect(panelOpacity(container)).toBe("1");
  });

  it("is visible at once and calls nothing outside the host", () => {
    const { container } = render(<MainPanelRoot />);
    expect(panelOpacity(container)).toBe("1");
    expect(frames).toHaveLength(0);
  });
});

describe("AppShell", () => {
  it.each([
    ["/", false],
    ["/notifications", false],
    ["/integrated-board", true],
    ["/integrated-board/x", true],
    ["/integrated-boardx", false],
  ])("on %s leaves the panel out: %s", (path, board) => {
    expect(isBoardPath(path)).toBe(board);
    pathname.current = path;
    const { container } = render(<AppShell><p id="route" /></AppShell>);
    expect(container.querySelector("[data-main-panel-root]") === null).toBe(board);
    expect(container.querySelector("#route")).not.toBeNull();
  });
});
