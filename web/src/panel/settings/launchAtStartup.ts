// Launch at login follows the stored setting: every start of the panel and every opening of the
// settings view make the system's autostart entry match `launchAtStartup`. Only the first start
// after upgrading from a version without the setting reads the system's state into the setting.

import { isNativeHost } from "@/core/host/isNativeHost";
import { SETTINGS_STORAGE_KEY, loadSettings, saveSettings } from "@/core/settings/settings";
import { storageSetItem } from "@/core/storage/storage";
import { loadAutostart } from "@/shell/modules";
import { HAS_LAUNCHED_BEFORE_KEY, hasStoredPanelDimensions } from "../panelDimensions";

export const AUTOSTART_MIGRATED_KEY = "om_v141_autostart_migrated";

function readKey(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Whether the stored record holds a boolean `launchAtStartup`; a missing or damaged record does not. */
function storedLaunchSettingIsBoolean(): boolean {
  try {
    const stored: unknown = JSON.parse(readKey(SETTINGS_STORAGE_KEY) ?? "null");
    return typeof stored === "object" && stored !== null && typeof (stored as Record<string, unknown>).launchAtStartup === "boolean";
  } catch {
    return false;
  }
}

/**
 * Makes the system's entry match `wanted` and answers `wanted`, whatever the extension does: a
 * failed query or switch leaves the entry as it is. Outside the native host it answers false.
 */
export async function applyLaunchAtStartup(wanted: boolean): Promise<boolean> {
  if (!isNativeHost()) return false;
  try {
    const autostart = await loadAutostart();
    const enabled = await autostart.isEnabled();
    if (wanted && !enabled) await autostart.enable();
    else if (!wanted && enabled) await autostart.disable();
  } catch {
    // The setting stays what the user chose; the next sync tries again.
  }
  return wanted;
}

async function systemLaunchState(): Promise<boolean> {
  try {
    const autostart = await loadAutostart();
    return await autostart.isEnabled();
  } catch {
    return true;
  }
}

/**
 * Once per installation: a record without a boolean setting takes true on a fresh installation,
 * and the system's current state when the program ran before (true when that cannot be read).
 */
export async function migrateLaunchAtStartupOnce(): Promise<void> {
  if (readKey(AUTOSTART_MIGRATED_KEY) !== null) return;
  if (!storedLaunchSettingIsBoolean()) {
    const value = readKey(HAS_LAUNCHED_BEFORE_KEY) !== null ? await systemLaunchState() : true;
    saveSettings({ ...loadSettings(hasStoredPanelDimensions()), launchAtStartup: value });
  }
  storageSetItem(AUTOSTART_MIGRATED_KEY, "1");
}

let running: Promise<void> | null = null;

/** The migration, then the stored setting applied; one run at a time, later callers share it. */
export function syncLaunchAtStartup(): Promise<void> {
  if (!isNativeHost()) return Promise.resolve();
  running ??= (async () => {
    try {
      await migrateLaunchAtStartupOnce();
      await applyLaunchAtStartup(loadSettings(hasStoredPanelDimensions()).launchAtStartup === true);
    } catch {
      // Nothing here may stop the panel from starting.
    } finally {
      running = null;
    }
  })();
  return running;
}
