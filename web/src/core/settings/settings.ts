// The user's panel settings, one JSON record in local storage. The language and the colour theme
// live under keys of their own.

import {
  reportStorageError,
  resolveStorageRetry,
  scheduleStorageRetry,
  storageSetItem,
} from "@/core/storage/storage";

export const SETTINGS_STORAGE_KEY = "ombrelute-settings";
export const SETTINGS_RETRY_ID = "settings";

/**
 * Loading does not check the types of stored values, and a stored record keeps fields that this
 * version does not define, so that a save writes them back unchanged.
 */
export interface Settings {
  confirmBeforeDelete: boolean;
  alwaysUseDefaultSize: boolean;
  launchAtStartup: boolean;
  /** "auto" (the window's current monitor), "primary", or a monitor id from the native list. */
  targetMonitor: string;
  [field: string]: unknown;
}

function defaultSettings(): Settings {
  return { confirmBeforeDelete: true, alwaysUseDefaultSize: true, launchAtStartup: true, targetMonitor: "auto" };
}

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Reads the record over the defaults; never throws. Callers that use alwaysUseDefaultSize pass
 * whether a panel size is stored: a user who has never saved settings but has a stored size keeps
 * that size.
 */
export function loadSettings(hasStoredPanelSize?: boolean): Settings {
  try {
    const text = window.localStorage.getItem(SETTINGS_STORAGE_KEY);
    if (!text) return { ...defaultSettings(), alwaysUseDefaultSize: !hasStoredPanelSize };
    const stored: unknown = JSON.parse(text);
    // Anything but an object is a damaged record; spreading an array or a text into the record
    // would invent numbered fields that the next save writes back.
    if (!isPlainRecord(stored)) return defaultSettings();
    const settings: Settings = { ...defaultSettings(), ...stored };
    if (settings.launchAtStartup === null) settings.launchAtStartup = true;
    if (settings.targetMonitor === null) settings.targetMonitor = "auto";
    return settings;
  } catch {
    return defaultSettings();
  }
}

/**
 * Stores the whole record as given; never throws. A refused write is retried under "settings"
 * unless a later save, from this window or the other one, has replaced the record meanwhile.
 */
export function saveSettings(settings: Settings): void {
  try {
    const previous = window.localStorage.getItem(SETTINGS_STORAGE_KEY);
    if (storageSetItem(SETTINGS_STORAGE_KEY, JSON.stringify(settings))) {
      resolveStorageRetry(SETTINGS_RETRY_ID);
      return;
    }
    scheduleStorageRetry(SETTINGS_RETRY_ID, () => {
      if (window.localStorage.getItem(SETTINGS_STORAGE_KEY) !== previous) {
        resolveStorageRetry(SETTINGS_RETRY_ID);
        return;
      }
      saveSettings(settings);
    });
  } catch (error) {
    reportStorageError("save-settings", error);
  }
}
