// Proves the graces (length, exclusive end, begin again moves the end), the overlay lock counter,
// and the handle's hit rectangle at scales 1 and 1.5 with its exclusive right and bottom borders.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "@/shell/testing/fakeHost";
import { cursorDistanceToRect, handleHitRect, isCursorOnRect, nextCursorPollDelayMs } from "./handleHitRect";
import {
  acquireOmbreluteOverlayLock,
  beginHeaderMoreMenuFocusGrace,
  beginMonitorSwitchOutsideCloseSuppress,
  beginTrayNavOutsideCloseSuppress,
  isHeaderMoreMenuFocusGraceActive,
  isMonitorSwitchOutsideCloseSuppressActive,
  isOmbreluteOverlayLocked,
  isTrayNavOutsideCloseSuppressActive,
  releaseOmbreluteOverlayLock,
  resetPanelGuardsForTests,
} from "./panelGuards";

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

  it.each([
    ["top-left corner", { x: 1100 + 494, y: 501 }, true],
    ["last pixel inside", { x: 1100 + 494 + 47, y: 501 + 197 }, true],
    ["right border", { x: 1100 + 494 + 48, y: 600 }, false],
    ["bottom border", { x: 1100 + 500, y: 501 + 198 }, false],
    ["left of it", { x: 1100 + 493, y: 600 }, false],
    ["above it", { x: 1100 + 500, y: 500 }, false],
  ])("at scale 1.5, a cursor on the %s counts as on the handle: %s", (_, cursor, inside) => {
    const rect = handleHitRect(400, 800, 542, 1.5);
    expect(isCursorOnRect(cursor, { x: 1100, y: 0 }, rect)).toBe(inside);
  });

  it.each([
    ["on the handle", { x: 1100 + 500, y: 600 }, 0, 16],
    ["its last pixel", { x: 1100 + 494 + 47, y: 501 + 197 }, 0, 16],
    ["40 px left of it", { x: 1100 + 454, y: 600 }, 40, 16],
    ["200 px left of it", { x: 1100 + 294, y: 600 }, 200, 50],
    ["300 px left and 400 px above", { x: 1100 + 194, y: 101 }, 500, 100],
    ["across the screen", { x: 0, y: 0 }, Math.hypot(1594, 501), 100],
  ])("a cursor %s is %s px away and looked at again after %s ms", (_, cursor, distance, delay) => {
    const rect = handleHitRect(400, 800, 542, 1.5);
    expect(cursorDistanceToRect(cursor, { x: 1100, y: 0 }, rect)).toBeCloseTo(distance);
    expect(nextCursorPollDelayMs(cursorDistanceToRect(cursor, { x: 1100, y: 0 }, rect))).toBe(delay);
  });
});
