// The panel body's box inside the main window, in CSS pixels, and where it is kept between runs.

import { loadSettings } from "@/core/settings/settings";
import { storageSetItem } from "@/core/storage/storage";

export type PanelDimensions = { width: number; height: number; top: number };

export const DEFAULT_PANEL_WIDTH = 345;
export const DEFAULT_PANEL_HEIGHT = 760;
export const MIN_PANEL_WIDTH = 280;
export const MAX_PANEL_WIDTH = 600;
export const MIN_PANEL_HEIGHT = 100;

export const PANEL_DIMENSIONS_KEY = "ombrelute-open-body-dimensions";
/** Read at start when the newer key is missing; never written. */
export const OLDER_PANEL_DIMENSIONS_KEY = "ombrelute-dimensions";
export const PANEL_OPEN_KEY = "ombrelute-open";
export const HAS_LAUNCHED_BEFORE_KEY = "ombrelute-has-launched-before";

/** What the root holds before the stored dimensions are read; nothing is drawn with it. */
export const PLACEHOLDER_DIMENSIONS: PanelDimensions = { width: 345, height: 760, top: 100 };

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** The window's inner height when it is at least 400, else the screen's available height, else 800. */
export function usableWindowHeight(): number {
  if (window.innerHeight >= 400) return window.innerHeight;
  const available = window.screen?.availHeight;
  return typeof available === "number" && available > 0 ? available : 800;
}

export function defaultDimensions(usableHeight: number): PanelDimensions {
  return {
    width: DEFAULT_PANEL_WIDTH,
    height: DEFAULT_PANEL_HEIGHT,
    top: Math.max(0, (usableHeight - DEFAULT_PANEL_HEIGHT) / 2),
  };
}

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

/** Brings stored values into the window: top first, then the height below it, then the width. */
export function clampDimensions(stored: Partial<Record<keyof PanelDimensions, unknown>>, usableHeight: number): PanelDimensions {
  const top = Math.min(usableHeight - MIN_PANEL_HEIGHT, Math.max(0, finiteOr(stored.top, 0)));
  const height = Math.min(usableHeight - top, Math.max(MIN_PANEL_HEIGHT, finiteOr(stored.height, DEFAULT_PANEL_HEIGHT)));
  const width = Math.min(MAX_PANEL_WIDTH, Math.max(MIN_PANEL_WIDTH, finiteOr(stored.width, DEFAULT_PANEL_WIDTH)));
  return { width, height, top };
}

function readKey(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/**
 * The setting `alwaysUseDefaultSize`; a user with a stored size but no stored settings keeps
 * the stored size.
 */
export function keepsDefaultSize(): boolean {
  return loadSettings(hasStoredPanelDimensions()).alwaysUseDefaultSize === true;
}

/** Whether a panel box is stored under either key; the settings reader needs to know. */
export function hasStoredPanelDimensions(): boolean {
  return readKey(PANEL_DIMENSIONS_KEY) !== null || readKey(OLDER_PANEL_DIMENSIONS_KEY) !== null;
}

/**
 * The dimensions to start with: the defaults when nothing is stored or the user wants the default
 * size every time, else the stored box (the newer key, or the older one when it is missing) clamped
 * into the window. Anything unreadable gives the defaults.
 */
export function readStartDimensions(usableHeight: number): PanelDimensions {
  const text = readKey(PANEL_DIMENSIONS_KEY) ?? readKey(OLDER_PANEL_DIMENSIONS_KEY);
  if (text === null) return defaultDimensions(usableHeight);
  if (keepsDefaultSize()) return defaultDimensions(usableHeight);
  try {
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return defaultDimensions(usableHeight);
    return clampDimensions(stored as Record<string, unknown>, usableHeight);
  } catch {
    return defaultDimensions(usableHeight);
  }
}

/**
 * Stores the box unless the user keeps the default size. The write never throws: a full storage
 * must not stop the resize or close that asked for it half way.
 */
export function storeDimensionsUnlessDefaultSize(dimensions: PanelDimensions): void {
  if (keepsDefaultSize()) return;
  storageSetItem(PANEL_DIMENSIONS_KEY, JSON.stringify(dimensions));
}

export function sameDimensions(a: PanelDimensions, b: PanelDimensions): boolean {
  return a.width === b.width && a.height === b.height && a.top === b.top;
}
