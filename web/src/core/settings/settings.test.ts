// The settings record: loading lays whatever is stored over the defaults and survives missing,
// damaged and foreign records; saving stores the record whole and, when the storage refuses it,
// retries the newest record unless another save has replaced the stored text meanwhile.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const sink = vi.hoisted(() => ({ lines: [] as string[] }));

vi.mock("../perfLog/perfLogLine", () => ({
  perfLogLine: (line: string) => sink.lines.push(line),
}));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));

type SettingsModule = typeof import("./settings");
let settingsModule: SettingsModule;

const KEY = "ombrelute-settings";
const DEFAULTS = { confirmBeforeDelete: true, alwaysUseDefaultSize: true, launchAtStartup: true, targetMonitor: "auto" };

function failWrites() {
  return vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("full", "QuotaExceededError");
  });
}

beforeEach(async () => {
  vi.useFakeTimers();
  sink.lines.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  settingsModule = await import("./settings");
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("loadSettings", () => {
  it.each([
    ["nothing stored, no flag", null, undefined, DEFAULTS],
    ["nothing stored, no stored panel size", null, false, DEFAULTS],
    ["nothing stored but a stored panel size", null, true, { ...DEFAULTS, alwaysUseDefaultSize: false }],
    ["an empty text with a stored panel size", "", true, { ...DEFAULTS, alwaysUseDefaultSize: false }],
    ["one stored field", '{"confirmBeforeDelete":false}', true, { ...DEFAULTS, confirmBeforeDelete: false }],
    [
      "nulls",
      '{"confirmBeforeDelete":null,"alwaysUseDefaultSize":null,"launchAtStartup":null,"targetMonitor":null}',
      undefined,
      { ...DEFAULTS, confirmBeforeDelete: null, alwaysUseDefaultSize: null },
    ],
    ["text that is no JSON, with the flag", "{confirm", true, DEFAULTS],
    ["JSON null, with the flag", "null", true, DEFAULTS],
    ["a JSON list", '["primary"]', true, DEFAULTS],
    ["a JSON text", '"primary"', false, DEFAULTS],
    ["a JSON number", "7", false, DEFAULTS],
    [
      "values of other types",
      '{"launchAtStartup":"yes","targetMonitor":3}',
      false,
      { ...DEFAULTS, launchAtStartup: "yes", targetMonitor: 3 },
    ],
  ])("reads %s", (_name, stored, flag, expected) => {
    if (stored !== null) window.localStorage.setItem(KEY, stored);
    expect(settingsModule.loadSettings(flag)).toStrictEqual(expected);
  });

  it("gives the defaults when the storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(settingsModule.loadSettings(true)).toStrictEqual(DEFAULTS);
  });

  it("keeps fields it does not define, after its own fields, and saves them again", () => {
    window.localStorage.setItem(KEY, '{"panelTheme":"glass","targetMonitor":"DP-2"}');
    const loaded = settingsModule.loadSettings();
    expect(Object.keys(loaded)).toEqual([
      "confirmBeforeDelete",
      "alwaysUseDefaultSize",
      "launchAtStartup",
      "targetMonitor",
      "panelTheme",
    ]);
    settingsModule.saveSettings({ ...loaded, launchAtStartup: false });
    expect(window.localStorage.getItem(KEY)).toBe(
      '{"confirmBeforeDelete":true,"alwaysUseDefaultSize":true,"launchAtStartup":false,' +
        '"targetMonitor":"DP-2","panelTheme":"glass"}',
    );
  });
});

describe("saveSettings", () => {
  it("writes a refused record 30 s later from memory", () => {
    const setItem = failWrites();
    settingsModule.saveSettings({ ...DEFAULTS, confirmBeforeDelete: false });
    expect(window.localStorage.getItem(KEY)).toBeNull();
    setItem.mockRestore();
    vi.advanceTimersByTime(30_000);
    expect(settingsModule.loadSettings().confirmBeforeDelete).toBe(false);
    expect(sink.lines.filter((line) => line.startsWith("storage-retry-done"))).toEqual([
      "storage-retry-done id=settings attempts=1 after_ms=30000",
    ]);
  });

  it("drops its retry when the other window has saved the record meanwhile", () => {
    const setItem = failWrites();
    settingsModule.saveSettings({ ...DEFAULTS, launchAtStartup: false });
    setItem.mockRestore();
    // The other window shares the storage but not this module's state.
    window.localStorage.setItem(KEY, JSON.stringify({ ...DEFAULTS, targetMonitor: "primary" }));
    vi.advanceTimersByTime(30_000);
    expect(settingsModule.loadSettings()).toStrictEqual({ ...DEFAULTS, targetMonitor: "primary" });
    expect(sink.lines).toContain("storage-retry-done id=settings attempts=1 after_ms=30000");
  });

  it("retries the newest of two refused records", () => {
    const setItem = failWrites();
    settingsModule.saveSettings({ ...DEFAULTS, targetMonitor: "A" });
    settingsModule.saveSettings({ ...DEFAULTS, targetMonitor: "B" });
    setItem.mockRestore();
    vi.advanceTimersByTime(30_000);
    expect(settingsModule.loadSettings().targetMonitor).toBe("B");
  });

  it("ends a pending retry with a successful save", () => {
    const setItem = failWrites();
    settingsModule.saveSettings({ ...DEFAULTS, targetMonitor: "A" });
    setItem.mockRestore();
    vi.advanceTimersByTime(10_000);
    settingsModule.saveSettings({ ...DEFAULTS, targetMonitor: "B" });
    expect(sink.lines).toContain("storage-retry-done id=settings attempts=0 after_ms=10000");
    window.localStorage.setItem(KEY, "{}");
    vi.advanceTimersByTime(3_600_000);
    expect(window.localStorage.getItem(KEY)).toBe("{}");
  });

  it("reports a record that cannot be stored as text at save-settings", () => {
    settingsModule.saveSettings({ ...DEFAULTS, size: BigInt(1) });
    expect(window.localStorage.getItem(KEY)).toBeNull();
    expect(sink.lines).toEqual(["storage-error at=save-settings err=TypeError"]);
  });
});
