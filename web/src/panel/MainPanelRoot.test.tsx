// Proves the panel root: the readiness handshake (two frames, shown on the frame after the answer,
// even a failed one), the native sync (on ready, once more after 180 ms, on pin and width changes,
// exactly once after a drag), the open and pinned rules with the open key, the quit paths inside
// and outside the host, and that a full storage stops no open or close.

import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import type { FakeHost } from "@/shell/testing/fakeHost";
import { MainPanelRoot, SECOND_SYNC_DELAY_MS } from "./MainPanelRoot";
import type { PanelShellProps } from "./panelShellProps";
import { installFakeAutostart } from "./settings/testing/fakeAutostart";
import { installPanelRootHost } from "./testing/panelRootHost";

const pathname = vi.hoisted(() => ({ current: "/" }));
vi.mock("next/navigation", () => ({ usePathname: () => pathname.current }));

const shell = vi.hoisted(() => ({ props: null as PanelShellProps | null }));
vi.mock("./PanelShell", () => ({
  PanelShell: (props: PanelShellProps) => {
    shell.props = props;
    return <div data-panel-shell="" data-open={String(props.isOpen)} />;
  },
}));

let frames: FrameRequestCallback[] = [];
let host: FakeHost | null = null;

function runFrame() {
  const pending = frames;
  frames = [];
  for (const callback of pending) callback(0);
}

function inI18n(node: ReactNode) {
  return <I18nProvider>{node}</I18nProvider>;
}

function props(): PanelShellProps {
  if (!shell.props) throw new Error("the shell is not drawn");
  return shell.props;
}

const nativeHost = installPanelRootHost;

function resizePayloads(): Array<Record<string, unknown>> {
  return host!.callsOf("resize_ombrelute").map((call) => (call.args as { payload: Record<string, unknown> }).payload);
}

beforeEach(() => {
  frames = [];
  shell.props = null;
  localStorage.clear();
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function panelOpacity(container: HTMLElement) {
  return (container.querySelector("[data-main-panel-root]") as HTMLElement).style.opacity;
}

describe("MainPanelRoot readiness", () => {
  it.each([
    ["succeeds", () => null],
    ["fails", () => Promise.reject("main window not found")],
  ])("reports readiness after two frames and shows itself when the answer %s", async (_, answer) => {
    host = nativeHost();
    host.handle("notify_webview_ready", answer);
    const { container } = render(inI18n(<MainPanelRoot />));
    expect(panelOpacity(container)).toBe("0");
    runFrame();
    expect(host.callsOf("notify_webview_ready")).toHaveLength(0);
    runFrame();
    await vi.waitFor(() => expect(host!.callsOf("notify_webview_ready")).toHaveLength(1));
    await vi.waitFor(() => expect(frames).toHaveLength(1));
    expect(panelOpacity(container)).toBe("0");
    act(() => runFrame());
    expect(panelOpacity(container)).toBe("1");
    await vi.waitFor(() => expect(host!.callsOf("plugin:window|set_focus")).toHaveLength(1));
  });

  it("is visible at once, draws the shell and calls nothing outside the host", () => {
    const { container } = render(inI18n(<MainPanelRoot />));
    expect(panelOpacity(container)).toBe("1");
    expect(container.querySelector("[data-panel-shell]")).not.toBeNull();
    expect(frames).toHaveLength(0);
    expect(localStorage.getItem("ombrelute-has-launched-before")).toBe("1");
  });
});

describe("MainPanelRoot launch at login", () => {
  it.each([
    ["a fresh installation", false, true],
    ["a start after an upgrade", true, false],
  ])("on %s syncs the autostart entry before it marks the program as launched", async (_, launchedBefore, enabledAfter) => {
    host = nativeHost();
    const autostart = installFakeAutostart(host, false);
    if (launchedBefore) localStorage.setItem("ombrelute-has-launched-before", "1");
    render(inI18n(<MainPanelRoot />));
    await vi.waitFor(() => expect(localStorage.getItem("om_v141_autostart_migrated")).toBe("1"));
    await vi.waitFor(() => expect(localStorage.getItem("ombrelute-has-launched-before")).toBe("1"));
    expect(autostart.enabled).toBe(enabledAfter);
    expect(JSON.parse(localStorage.getItem("ombrelute-settings")!).launchAtStartup).toBe(enabledAfter);
  });
});

describe("MainPanelRoot native sync", () => {
  it("syncs on ready, once more after 180 ms, and on a pin change", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    host = nativeHost();
    localStorage.setItem("ombrelute-settings", JSON.stringify({ targetMonitor: "primary" }));
    render(inI18n(<MainPanelRoot />));
    await vi.waitFor(() => expect(resizePayloads()).toHaveLength(1));
    expect(resizePayloads()[0]).toEqual({
      is_open: true,
      is_pinned: false,
      sidebar_width: 345,
      body_top: expect.any(Number),
      body_height: 760,
      target_monitor: "primary",
    });
    await act(async () => vi.advanceTimersByTime(SECOND_SYNC_DELAY_MS));
    await vi.waitFor(() => expect(resizePayloads()).toHaveLength(2));
    act(() => props().onPinnedChange(true));
    await vi.waitFor(() => expect(resizePayloads()).toHaveLength(3));
    expect(resizePayloads()[2].is_pinned).toBe(true);
  });

  it("skips the second sync when the width changed within 180 ms", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    host = nativeHost();
    render(inI18n(<MainPanelRoot />));
    await vi.waitFor(() => expect(resizePayloads()).toHaveLength(1));
    act(() => props().onResetSize());
    act(() => props().onResize(400, 760, 20));
    await vi.waitFor(() => expect(resizePayloads()).toHaveLength(2));
    await act(async () => vi.advanceTimersByTime(SECOND_SYNC_DELAY_MS * 2));
    expect(resizePayloads()).toHaveLength(2);
  });

  it("sends nothing during a drag and exactly one resize at its end", async () => {
    host = nativeHost();
    localStorage.setItem("ombrelute-settings", JSON.stringify({ alwaysUseDefaultSize: false }));
    render(inI18n(<MainPanelRoot />));
    await vi.waitFor(() => expect(resizePayloads()).toHaveLength(1));
    const before = resizePayloads().length;
    act(() => props().onResizeStart());
    for (const width of [360, 390, 420]) act(() => props().onResize(width, 700, 10));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(resizePayloads()).toHaveLength(before);
    act(() => props().onResizeEnd(420, 700, 10, new MouseEvent("mouseup")));
    await vi.waitFor(() => expect(resizePayloads()).toHaveLength(before + 1));
    await new Promise((resolve) => setTimeout(resolve, SECOND_SYNC_DELAY_MS + 20));
    expect(resizePayloads()).toHaveLength(before + 1);
    expect(resizePayloads().at(-1)!.sidebar_width).toBe(420);
    expect(JSON.parse(localStorage.getItem("ombrelute-open-body-dimensions")!)).toEqual({ width: 420, height: 700, top: 10 });
  });
});

describe("MainPanelRoot open and pinned state", () => {
  it("pinned blocks the close; every applied change writes the open key", () => {
    render(inI18n(<MainPanelRoot />));
    act(() => props().onPinnedChange(true));
    act(() => props().setIsOpen(false));
    expect(props().isOpen).toBe(true);
    expect(localStorage.getItem("ombrelute-open")).toBeNull();
    act(() => props().onPinnedChange(false));
    act(() => props().setIsOpen(false));
    expect(props().isOpen).toBe(false);
    expect(localStorage.getItem("ombrelute-open")).toBe("false");
    act(() => props().setIsOpen(true));
    expect(localStorage.getItem("ombrelute-open")).toBe("true");
  });

  it("opens, closes and resizes when the storage is full", () => {
    localStorage.setItem("ombrelute-settings", JSON.stringify({ alwaysUseDefaultSize: false }));
    render(inI18n(<MainPanelRoot />));
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    act(() => props().setIsOpen(false));
    expect(props().isOpen).toBe(false);
    act(() => props().setIsOpen(true));
    expect(props().isOpen).toBe(true);
    act(() => props().onResizeStart());
    act(() => props().onResize(500, 700, 0));
    act(() => props().onResizeEnd(500, 700, 0));
    expect(props().width).toBe(500);
  });
});

describe("MainPanelRoot quit", () => {
  it("inside the host flushes and asks the native side to quit", async () => {
    host = nativeHost();
    host.handle("quit_application", () => null);
    render(inI18n(<MainPanelRoot />));
    act(() => props().onQuit());
    await vi.waitFor(() => expect(host!.callsOf("quit_application")).toHaveLength(1));
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);
  });

  it("tries to destroy the window when the quit command fails", async () => {
    host = nativeHost();
    render(inI18n(<MainPanelRoot />));
    act(() => props().onQuit());
    await vi.waitFor(() => expect(host!.callsOf("plugin:window|destroy")).toHaveLength(1));
  });

  it("outside the host hides the shell behind Open again, which brings it back open", () => {
    const { container } = render(inI18n(<MainPanelRoot />));
    act(() => props().onQuit());
    expect(container.querySelector("[data-panel-shell]")).toBeNull();
    expect(localStorage.getItem("ombrelute-open")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Open again" }));
    expect(container.querySelector("[data-panel-shell]")?.getAttribute("data-open")).toBe("true");
    expect(localStorage.getItem("ombrelute-open")).toBe("true");
  });
});
