// Proves the start dimensions: defaults, clamps into the window, the older key only as a fallback,
// the default-size setting, the usable height, and that a full storage never throws out of a store.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  OLDER_PANEL_DIMENSIONS_KEY,
  PANEL_DIMENSIONS_KEY,
  clampDimensions,
  readStartDimensions,
  storeDimensionsUnlessDefaultSize,
  usableWindowHeight,
} from "./panelDimensions";

const KEEP_STORED_SIZE = JSON.stringify({ alwaysUseDefaultSize: false });

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("clampDimensions", () => {
  it.each([
    ["in range", { width: 400, height: 500, top: 50 }, 1000, { width: 400, height: 500, top: 50 }],
    ["too large, too small, above the window", { width: 900, height: 50, top: -20 }, 1000, { width: 600, height: 100, top: 0 }],
    ["too narrow", { width: 100, height: 500, top: 0 }, 1000, { width: 280, height: 500, top: 0 }],
    ["top below H - 100", { width: 345, height: 500, top: 950 }, 1000, { width: 345, height: 100, top: 900 }],
    ["height past the bottom", { width: 345, height: 900, top: 300 }, 1000, { width: 345, height: 700, top: 300 }],
    ["missing fields", {}, 1000, { width: 345, height: 760, top: 0 }],
    ["texts instead of numbers", { width: "500", height: null, top: "x" }, 1000, { width: 345, height: 760, top: 0 }],
  ])("%s", (_, stored, usableHeight, expected) => {
    expect(clampDimensions(stored, usableHeight)).toEqual(expected);
  });
});

describe("readStartDimensions", () => {
  const stored = (key: string, value: unknown) => localStorage.setItem(key, typeof value === "string" ? value : JSON.stringify(value));

  it.each([
    ["nothing stored: defaults, centred", () => {}, { width: 345, height: 760, top: 120 }],
    [
      "stored size but no settings record: the stored size",
      () => stored(PANEL_DIMENSIONS_KEY, { width: 400, height: 500, top: 10 }),
      { width: 400, height: 500, top: 10 },
    ],
    [
      "the setting keeps the default size",
      () => {
        stored(PANEL_DIMENSIONS_KEY, { width: 400, height: 500, top: 10 });
        stored("ombrelute-settings", { alwaysUseDefaultSize: true });
      },
      { width: 345, height: 760, top: 120 },
    ],
    [
      "the older key when the newer one is missing",
      () => stored(OLDER_PANEL_DIMENSIONS_KEY, { width: 500, height: 600, top: 0 }),
      { width: 500, height: 600, top: 0 },
    ],
    [
      "the newer key wins over the older one",
      () => {
        stored(PANEL_DIMENSIONS_KEY, { width: 300, height: 400, top: 5 });
        stored(OLDER_PANEL_DIMENSIONS_KEY, { width: 500, height: 600, top: 0 });
      },
      { width: 300, height: 400, top: 5 },
    ],
    ["unparsable text: defaults", () => stored(PANEL_DIMENSIONS_KEY, "{"), { width: 345, height: 760, top: 120 }],
    ["an array: defaults", () => stored(PANEL_DIMENSIONS_KEY, "[1,2]"), { width: 345, height: 760, top: 120 }],
  ])("%s", (_, arrange, expected) => {
    arrange();
    expect(readStartDimensions(1000)).toEqual(expected);
  });
});

describe("storeDimensionsUnlessDefaultSize", () => {
  it("writes only when the user keeps stored sizes, and never the older key", () => {
    storeDimensionsUnlessDefaultSize({ width: 400, height: 500, top: 0 });
    expect(localStorage.getItem(PANEL_DIMENSIONS_KEY)).toBeNull();
    localStorage.setItem("ombrelute-settings", KEEP_STORED_SIZE);
    storeDimensionsUnlessDefaultSize({ width: 400, height: 500, top: 0 });
    expect(JSON.parse(localStorage.getItem(PANEL_DIMENSIONS_KEY)!)).toEqual({ width: 400, height: 500, top: 0 });
    expect(localStorage.getItem(OLDER_PANEL_DIMENSIONS_KEY)).toBeNull();
  });

  it("does not throw when the storage is full", () => {
    localStorage.setItem("ombrelute-settings", KEEP_STORED_SIZE);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(() => storeDimensionsUnlessDefaultSize({ width: 400, height: 500, top: 0 })).not.toThrow();
  });
});

describe("usableWindowHeight", () => {
  it.each([
    ["a tall window", 900, 1040, 900],
    ["exactly 400", 400, 1040, 400],
    ["a short window: the screen's available height", 399, 1040, 1040],
    ["a short window without a screen height: 800", 120, 0, 800],
  ])("%s", (_, inner, available, expected) => {
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(inner);
    vi.spyOn(window.screen, "availHeight", "get").mockReturnValue(available);
    expect(usableWindowHeight()).toBe(expected);
  });
});
