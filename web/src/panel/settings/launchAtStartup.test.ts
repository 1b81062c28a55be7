// Launch at login: the one-time migration for upgraded installations, the stored setting driving
// the system's entry, failures of the extension swallowed, one run at a time, nothing outside the host.

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { HAS_LAUNCHED_BEFORE_KEY } from "../panelDimensions";
import { AUTOSTART_MIGRATED_KEY, applyLaunchAtStartup, syncLaunchAtStartup } from "./launchAtStartup";
import { installFakeAutostart } from "./testing/fakeAutostart";

const SETTINGS_KEY = "ombrelute-settings";
let host: FakeHost | null = null;

function storedSettings(): Record<string, unknown> | null {
  const text = localStorage.getItem(SETTINGS_KEY);
  return text === null ? null : (JSON.parse(text) as Record<string, unknown>);
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  host?.uninstall();
  host = null;
});

describe("syncLaunchAtStartup", () => {
  type Case = {
    name: string;
    migrated?: boolean;
    record?: string;
    launchedBefore: boolean;
    system: boolean;
    failing?: "none" | "query" | "all";
    setting: unknown;
    systemAfter: boolean;
  };
  it.each<Case>([
    { name: "a fresh installation takes true and enables the entry", launchedBefore: false, system: false, setting: true, systemAfter: true },
    { name: "an upgrade with the entry off keeps it off", launchedBefore: true, system: false, setting: false, systemAfter: false },
    { name: "an upgrade with the entry on keeps it on", launchedBefore: true, system: true, setting: true, systemAfter: true },
    {
      name: "an upgrade whose entry cannot be read takes true",
      launchedBefore: true,
      system: false,
      failing: "query",
      setting: true,
      systemAfter: false,
    },
    {
      name: "a record whose setting is not a boolean is migrated too",
      record: JSON.stringify({ launchAtStartup: "yes", confirmBeforeDelete: false }),
      launchedBefore: true,
      system: false,
      setting: false,
      systemAfter: false,
    },
    {
      name: "a stored boolean is kept and drives the entry, even before the migration mark",
      record: JSON.stringify({ launchAtStartup: false }),
      launchedBefore: true,
      system: true,
      setting: false,
      systemAfter: false,
    },
    {
      name: "after the migration the record drives the entry, not the other way round",
      migrated: true,
      record: JSON.stringify({ launchAtStartup: true }),
      launchedBefore: true,
      system: false,
      setting: true,
      systemAfter: true,
    },
    {
      name: "after the migration a missing record counts as on",
      migrated: true,
      launchedBefore: true,
      system: false,
      setting: undefined,
      systemAfter: true,
    },
  ])("$name", async ({ migrated, record, launchedBefore, system, failing = "none", setting, systemAfter }) => {
    host = installFakeHost();
    const autostart = installFakeAutostart(host, system, failing);
    if (migrated) localStorage.setItem(AUTOSTART_MIGRATED_KEY, "1");
    if (record !== undefined) localStorage.setItem(SETTINGS_KEY, record);
    if (launchedBefore) localStorage.setItem(HAS_LAUNCHED_BEFORE_KEY, "1");

    await syncLaunchAtStartup();

    expect(storedSettings()?.launchAtStartup).toBe(setting);
    expect(autostart.enabled).toBe(systemAfter);
    expect(localStorage.getItem(AUTOSTART_MIGRATED_KEY)).toBe("1");
  });

  it("keeps the record's other fields when the migration writes it", async () => {
    host = installFakeHost();
    installFakeAutostart(host, true);
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ confirmBeforeDelete: false, targetMonitor: "0,0,1920,1080@1", extra: 7 }));
    localStorage.setItem(HAS_LAUNCHED_BEFORE_KEY, "1");
    await syncLaunchAtStartup();
    expect(storedSettings()).toMatchObject({ confirmBeforeDelete: false, targetMonitor: "0,0,1920,1080@1", extra: 7, launchAtStartup: true });
  });

  it("runs once at a time: a call during a run shares it, a call after it starts anew", async () => {
    host = installFakeHost();
    installFakeAutostart(host, false);
    localStorage.setItem(AUTOSTART_MIGRATED_KEY, "1");
    const first = syncLaunchAtStartup();
    expect(syncLaunchAtStartup()).toBe(first);
    await first;
    expect(host.callsOf("plugin:autostart|is_enabled")).toHaveLength(1);
    await syncLaunchAtStartup();
    expect(host.callsOf("plugin:autostart|is_enabled")).toHaveLength(2);
  });

  it("settles at once and touches nothing outside the native host", async () => {
    await syncLaunchAtStartup();
    expect(localStorage.length).toBe(0);
    await expect(applyLaunchAtStartup(true)).resolves.toBe(false);
  });
});

describe("applyLaunchAtStartup", () => {
  it.each([
    [true, false, "none", true, ["plugin:autostart|enable"]],
    [false, true, "none", false, ["plugin:autostart|disable"]],
    [true, true, "none", true, []],
    [false, false, "none", false, []],
    [true, false, "all", false, []],
    [false, true, "query", true, []],
  ] as const)("wanted %s with the entry %s (failing: %s) leaves it %s", async (wanted, system, failing, after, switches) => {
    host = installFakeHost();
    const autostart = installFakeAutostart(host, system, failing);
    await expect(applyLaunchAtStartup(wanted)).resolves.toBe(wanted);
    expect(autostart.enabled).toBe(after);
    expect(host.calls.map((call) => call.cmd).filter((cmd) => cmd !== "plugin:autostart|is_enabled")).toEqual(switches);
  });
});
