// Proves the click-through switch: closed, the window ignores the mouse except over the handle;
// open, it always takes it; the overlay lock and any failure make it take the mouse; an unchanged
// value is not sent twice; the window's geometry comes from its events; a hidden window is not polled.

import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { FAR_POLL_MS } from "./handleHitRect";
import { acquireOmbreluteOverlayLock, releaseOmbreluteOverlayLock, resetPanelGuardsForTests } from "./panelGuards";
import { useOmbreluteWindowClickThrough } from "./useOmbreluteWindowClickThrough";

let frames: FrameRequestCallback[] = [];
let host: FakeHost;
let cursor: [number, number] | Error = [0, 0];

// One look at the cursor, whichever way it was scheduled: the next frame near the handle, a timer
// of up to 100 ms farther away.
async function runFrame() {
  const pending = frames;
  frames = [];
  for (const callback of pending) callback(0);
  vi.advanceTimersByTime(FAR_POLL_MS);
  // Let the poll's calls settle.
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}

function switches(): boolean[] {
  return host.callsOf("plugin:window|set_ignore_cursor_events").map((call) => (call.args as { value: boolean }).value);
}

beforeEach(() => {
  frames = [];
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  resetPanelGuardsForTests();
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
  vi.spyOn(window, "innerHeight", "get").mockReturnValue(800);
  host = installFakeHost();
  host.handle("plugin:window|set_ignore_cursor_events", () => null);
  host.handle("plugin:window|outer_position", () => ({ x: 1000, y: 0 }));
  host.handle("plugin:window|outer_size", () => ({ width: 361, height: 800 }));
  host.handle("get_global_cursor_position", () => {
    if (cursor instanceof Error) throw cursor;
    return cursor;
  });
  cursor = [0, 0];
});

afterEach(() => {
  vi.useRealTimers();
  host.uninstall();
  vi.restoreAllMocks();
});

async function startClosed(handleTopPx: number | null = 400) {
  const hook = renderHook((props) => useOmbreluteWindowClickThrough(props), {
    initialProps: { isOpen: false, handleTopPx },
  });
  await vi.waitFor(() => expect(frames.length).toBeGreaterThan(0));
  return hook;
}

describe("useOmbreluteWindowClickThrough", () => {
  it("closed: ignores the mouse off the handle, takes it on the handle, sends only changes", async () => {
    await startClosed();
    await runFrame();
    expect(switches()).toEqual([true]);
    await runFrame();
    expect(switches()).toEqual([true]);
    cursor = [1000 + 329, 334];
    await runFrame();
    expect(switches()).toEqual([true, false]);
    cursor = [1000 + 361, 334];
    await runFrame();
    expect(switches()).toEqual([true, false, true]);
  });

  it("rests while the window is hidden and polls again once it is shown", async () => {
    await startClosed();
    await runFrame();
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    await runFrame();
    const cursorCalls = host.callsOf("get_global_cursor_position").length;
    vi.advanceTimersByTime(60);
    await runFrame();
    expect(host.callsOf("get_global_cursor_position")).toHaveLength(cursorCalls);
    expect(frames).toHaveLength(0);

    visibility.mockReturnValue("visible");
    document.dispatchEvent(new Event("visibilitychange"));
    document.dispatchEvent(new Event("visibilitychange"));
    expect(frames).toHaveLength(1);
    await runFrame();
    expect(host.callsOf("get_global_cursor_position")).toHaveLength(cursorCalls + 1);
  });

  it("looks once a frame near the handle and waits up to 100 ms while the cursor is far from it", async () => {
    await startClosed();
    cursor = [1000 + 329 - 20, 334];
    await runFrame();
    expect(frames).toHaveLength(1);
    cursor = [0, 0];
    await runFrame();
    expect(frames).toHaveLength(0);
    const polls = host.callsOf("get_global_cursor_position").length;
    vi.advanceTimersByTime(FAR_POLL_MS - 1);
    expect(host.callsOf("get_global_cursor_position")).toHaveLength(polls);
    vi.advanceTimersByTime(1);
    expect(host.callsOf("get_global_cursor_position")).toHaveLength(polls + 1);
  });

  it("follows the window's moves from its events", async () => {
    await startClosed();
    await runFrame();
    host.dispatch("shell://window-moved", { label: "main", x: 0, y: 0 });
    cursor = [329, 334];
    await runFrame();
    expect(switches()).toEqual([true, false]);
    expect(host.callsOf("plugin:window|outer_position")).toHaveLength(1);
  });

  it("takes the mouse everywhere while the overlay lock is held", async () => {
    await startClosed();
    await runFrame();
    acquireOmbreluteOverlayLock();
    await runFrame();
    expect(switches().at(-1)).toBe(false);
    releaseOmbreluteOverlayLock();
    await runFrame();
    expect(switches().at(-1)).toBe(true);
  });

  it("takes the mouse when the cursor cannot be read", async () => {
    await startClosed();
    await runFrame();
    cursor = new Error("no display");
    await runFrame();
    expect(switches()).toEqual([true, false]);
  });

  it("opening stops the poll and takes the mouse; an open panel never ignores it", async () => {
    const hook = await startClosed();
    await runFrame();
    hook.rerender({ isOpen: true, handleTopPx: 400 });
    await vi.waitFor(() => expect(switches().at(-1)).toBe(false));
    const polls = host.callsOf("get_global_cursor_position").length;
    await runFrame();
    await runFrame();
    expect(host.callsOf("get_global_cursor_position")).toHaveLength(polls);
    expect(switches().slice(1).every((value) => value === false)).toBe(true);
  });

  it("does nothing outside the host", () => {
    host.uninstall();
    renderHook(() => useOmbreluteWindowClickThrough({ isOpen: false, handleTopPx: 400 }));
    expect(frames).toHaveLength(0);
  });
});
