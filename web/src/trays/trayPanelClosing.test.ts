// Proves when an open tray panel closes by itself in each window: the board keeps none open on an
// empty tray, the main panel keeps an empty tray's panel open until a tray that had items loses
// its last one.

import { describe, expect, it } from "vitest";
import { trayPanelMayOpen, trayPanelMayStayOpen, type TrayPanelHost } from "./trayPanelClosing";

describe("an open tray panel", () => {
  const cases: Array<[what: string, host: TrayPanelHost, count: number | null, before: number | null, stays: boolean]> = [
    ["board: a tray with items", "board", 2, null, true],
    ["board: an empty tray just opened", "board", 0, null, false],
    ["board: a tray that lost its last item", "board", 0, 1, false],
    ["board: a tray that is gone", "board", null, 3, false],
    ["panel: a tray with items", "panel", 1, 1, true],
    ["panel: an empty tray just opened", "panel", 0, null, true],
    ["panel: an empty tray shown again while still empty", "panel", 0, 0, true],
    ["panel: a tray that lost its last item", "panel", 0, 2, false],
    ["panel: a tray that is gone", "panel", null, 0, false],
  ];
  it.each(cases)("%s", (_what, host, count, before, stays) => {
    expect(trayPanelMayStayOpen(host, count, before)).toBe(stays);
  });

  it("opens on an empty tray only in the main panel", () => {
    expect([trayPanelMayOpen("panel", 0), trayPanelMayOpen("board", 0), trayPanelMayOpen("board", 1)]).toEqual([true, false, true]);
  });
});
