// Proves the graces (length, exclusive end, begin again moves the end), the overlay lock counter
// and its change listeners, and the handle's hit rectangle at scales 1 and 1.5.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "@/shell/testing/fakeHost";
import { handleHitRect } from "./handleHitRect";
import {
  acquireOmbreluteOverlayLock,
  beginHeaderMoreMenuFocusGrace,
  beginMonitorSwitchOutsideCloseSuppress,
  beginTrayNavOutsideCloseSuppress,
  isHeaderMoreMenuFocusGraceActive,
  isMonitorSwitchOutsideCloseSuppressActive,
  isOmbreluteOverlayLocked,
  isTrayNavOutsideCloseSuppressActive,
  onOmbreluteOverlayLockChange,
  releaseOmbreluteOverlayLock,
} from "./panelGuards";
import { resetPanelGuardsForTests } from "./testing/panelGuards";

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  resetPanelGuardsForTests();
});
afterEach(() => vi.useRealTimers());

describe("graces", () => {
  it.each([
    ["header menu", beginHeaderMoreMenuFocusGrace, isHeaderMoreMenuFocusGraceActive, 800],
    ["tray navigation", beginTrayNavOutsideCloseSuppress, isTrayNavOutsideCloseSuppressActive, 400],
    ["monitor switch", beginMonitorSwitchOutsideCloseSuppress, isMonitorSwitchOutsideCloseSuppressActive, 400],
  ])("%s lasts %s ms, its end excluded, and beginning again moves the end", (_, begin, isActive, length) => {
    expect(isActive()).toBe(false);
    begin();
    vi.advanceTimersByTime(length - 1);
    expect(isActive()).toBe(true);
    begin();
    vi.advanceTimersByTime(length - 1);
    expect(isActive()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(isActive()).toBe(false);
  });
});

describe("overlay lock", () => {
  it("is a counter that never goes below zero", () => {
    acquireOmbreluteOverlayLock();
    acquireOmbreluteOverlayLock();
    releaseOmbreluteOverlayLock();
    expect(isOmbreluteOverlayLocked()).toBe(true);
    releaseOmbreluteOverlayLock();
    releaseOmbreluteOverlayLock();
    releaseOmbreluteOverlayLock();
    expect(isOmbreluteOverlayLocked()).toBe(false);
    acquireOmbreluteOverlayLock();
    expect(isOmbreluteOverlayLocked()).toBe(true);
  });

  it("tells its listeners of every acquisition and of the last release only, until they unsubscribe", () => {
    const changes: boolean[] = [];
    const unsubscribe = onOmbreluteOverlayLockChange(() => changes.push(isOmbreluteOverlayLocked()));
    acquireOmbreluteOverlayLock();
    acquireOmbreluteOverlayLock();
    releaseOmbreluteOverlayLock();
    releaseOmbreluteOverlayLock();
    releaseOmbreluteOverlayLock();
    expect(changes).toEqual([true, true, false]);
    unsubscribe();
    acquireOmbreluteOverlayLock();
    releaseOmbreluteOverlayLock();
    expect(changes).toEqual([true, true, false]);
  });

  it("makes the window take the mouse when acquired inside the host", async () => {
    const host = installFakeHost();
    host.handle("plugin:window|set_ignore_cursor_events", () => null);
    acquireOmbreluteOverlayLock();
    await vi.waitFor(() => expect(host.callsOf("plugin:window|set_ignore_cursor_events")).toHaveLength(1));
    expect(host.calls[0].args).toEqual({ label: "main", value: false });
    host.uninstall();
  });
});

describe("handle hit rectangle", () => {
  it.each([
    ["scale 1", 400, 800, 361, 1, { left: 329, top: 334, width: 32, height: 132 }],
    ["scale 1.5: 48 × 198 at the right edge", 400, 800, 542, 1.5, { left: 494, top: 501, width: 48, height: 198 }],
    ["unknown handle top: the page's middle", null, 800, 361, 1, { left: 329, top: 334, width: 32, height: 132 }],
    ["unknown page height: 720 assumed", null, 0, 361, 1, { left: 329, top: 294, width: 32, height: 132 }],
  ])("%s", (_, handleTop, pageHeight, windowWidth, ratio, expected) => {
    expect(handleHitRect(handleTop, pageHeight, windowWidth, ratio)).toEqual(expected);
  });
});
