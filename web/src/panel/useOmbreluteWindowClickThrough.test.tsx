// Proves the click-through switch: closed, the window takes the mouse only on the handle's hit
// rectangle, set once and again only when the rectangle changes, with nothing asked while idle;
// open, it always takes the mouse; the overlay lock and any failure make it take the mouse.

import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { acquireOmbreluteOverlayLock, releaseOmbreluteOverlayLock } from "./panelGuards";
import { resetPanelGuardsForTests } from "./testing/panelGuards";
import { useOmbreluteWindowClickThrough } from "./useOmbreluteWindowClickThrough";

type Switch = { value: boolean; except?: { left: number; top: number; width: number; height: number } };

let host: FakeHost;
let frames: FrameRequestCallback[] = [];
let ratio = 1;
let failSwitch = false;

// What the window was told, in order: the kept rectangle, or "all" (takes the mouse) / "none".
function switches(): Array<string> {
  return host.callsOf("plugin:window|set_ignore_cursor_events").map((call) => {
    const { value, except } = call.args as Switch;
    if (value && except) return `${except.left},${except.top} ${except.width}x${except.height}`;
    return value ? "none" : "all";
  });
}

async function settle() {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}

beforeEach(() => {
  frames = [];
  ratio = 1;
  failSwitch = false;
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  resetPanelGuardsForTests();
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
  vi.spyOn(window, "innerHeight", "get").mockReturnValue(800);
  vi.spyOn(window, "devicePixelRatio", "get").mockImplementation(() => ratio);
  host = installFakeHost();
  host.handle("plugin:window|set_ignore_cursor_events", (args) => {
    if (failSwitch && (args as Switch).except) throw new Error("no display");
    return null;
  });
  host.handle("plugin:window|outer_position", () => ({ x: 1000, y: 0 }));
  host.handle("plugin:window|outer_size", () => ({ width: 361, height: 800 }));
  host.handle("get_global_cursor_position", () => [0, 0]);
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
  await vi.waitFor(() => expect(switches().length).toBeGreaterThan(0));
  return hook;
}

describe("useOmbreluteWindowClickThrough", () => {
  it("closed: keeps the mouse only on the handle's rectangle, set once, and asks nothing while idle", async () => {
    await startClosed();
    expect(switches()).toEqual(["329,334 32x132"]);
    for (let i = 0; i < 5; i += 1) {
      frames.splice(0).forEach((frame) => frame(0));
      vi.advanceTimersByTime(1000);
      await settle();
    }
    expect(host.callsOf("get_global_cursor_position")).toHaveLength(0);
    expect(frames).toHaveLength(0);
    expect(host.calls.map((call) => call.cmd).filter((cmd) => !cmd.startsWith("plugin:event|"))).toEqual([
      "plugin:window|outer_size",
      "plugin:window|set_ignore_cursor_events",
    ]);
  });

  it.each([
    ["scale 1, handle at 400", 1, 361, 400, "329,334 32x132"],
    ["scale 1.5: 48 × 198 at the right edge", 1.5, 542, 400, "494,501 48x198"],
    ["scale 2 with a handle top between pixels", 2, 722, 400.25, "658,669 64x264"],
    ["unknown handle top: the page's middle", 1, 361, null, "329,334 32x132"],
  ])("%s", async (_, scale, width, handleTop, expected) => {
    ratio = scale;
    host.handle("plugin:window|outer_size", () => ({ width, height: 800 * scale }));
    await startClosed(handleTop);
    expect(switches()).toEqual([expected]);
  });

  it("follows the window's size, the handle's place and the pixel ratio, sending only changes", async () => {
    const hook = await startClosed();
    host.dispatch("shell://window-resized", { label: "main", width: 361, height: 800 });
    host.dispatch("shell://window-moved", { label: "main", x: 0, y: 0 });
    await settle();
    expect(switches()).toEqual(["329,334 32x132"]);

    host.dispatch("shell://window-resized", { label: "main", width: 616, height: 800 });
    await settle();
    expect(switches()).toEqual(["329,334 32x132", "584,334 32x132"]);

    hook.rerender({ isOpen: false, handleTopPx: 200 });
    await vi.waitFor(() => expect(switches().at(-1)).toBe("329,134 32x132"));

    ratio = 2;
    host.handle("plugin:window|outer_size", () => ({ width: 722, height: 1600 }));
    host.dispatch("shell://window-resized", { label: "main", width: 722, height: 1600 });
    await settle();
    expect(switches().at(-1)).toBe("658,268 64x264");
    expect(host.callsOf("get_global_cursor_position")).toHaveLength(0);
  });

  it("takes the mouse everywhere while the overlay lock is held and keeps only the handle after", async () => {
    await startClosed();
    acquireOmbreluteOverlayLock();
    acquireOmbreluteOverlayLock();
    await settle();
    expect(switches().at(-1)).toBe("all");
    releaseOmbreluteOverlayLock();
    await settle();
    expect(switches().at(-1)).toBe("all");
    // A window resize while locked does not let the mouse through.
    host.dispatch("shell://window-resized", { label: "main", width: 361, height: 800 });
    await settle();
    expect(switches().at(-1)).toBe("all");
    releaseOmbreluteOverlayLock();
    await settle();
    expect(switches().at(-1)).toBe("329,334 32x132");
  });

  it("takes the mouse when the rectangle cannot be set or the window's size is unknown", async () => {
    failSwitch = true;
    await startClosed();
    await vi.waitFor(() => expect(switches()).toEqual(["329,334 32x132", "all"]));

    host.uninstall();
    host = installFakeHost();
    host.handle("plugin:window|set_ignore_cursor_events", () => null);
    host.handle("plugin:window|outer_size", () => {
      throw new Error("no window");
    });
    const unknown = renderHook(() => useOmbreluteWindowClickThrough({ isOpen: false, handleTopPx: 400 }));
    await vi.waitFor(() => expect(host.callsOf("plugin:window|outer_size")).toHaveLength(1));
    await settle();
    expect(switches()).toEqual([]);
    unknown.unmount();
    await settle();
    expect(switches()).toEqual(["all"]);
  });

  it("opening takes the mouse; an open panel never lets it through; closing again keeps only the handle", async () => {
    const hook = await startClosed();
    hook.rerender({ isOpen: true, handleTopPx: 400 });
    await vi.waitFor(() => expect(switches().at(-1)).toBe("all"));
    const sent = switches().length;
    host.dispatch("shell://window-resized", { label: "main", width: 616, height: 800 });
    act(() => releaseOmbreluteOverlayLock());
    await settle();
    expect(switches()).toHaveLength(sent);
    hook.rerender({ isOpen: false, handleTopPx: 400 });
    await vi.waitFor(() => expect(switches().at(-1)).toBe("329,334 32x132"));
    hook.unmount();
    await settle();
    expect(switches().at(-1)).toBe("all");
  });

  it("does nothing outside the host", async () => {
    host.uninstall();
    renderHook(() => useOmbreluteWindowClickThrough({ isOpen: false, handleTopPx: 400 }));
    await settle();
    expect(host.calls).toHaveLength(0);
  });
});
