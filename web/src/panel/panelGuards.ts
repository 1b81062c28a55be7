// The guards the panel shell consults before it closes an unpinned panel: short graces after actions
// that move the focus or the window, and a lock that menus hold while they are shown. Module-level
// values, shared by every component of the main window's page.

import { isNativeHost } from "@/core/host/isNativeHost";
import { loadWindow } from "@/shell/modules";
import { panelGuardState } from "./panelGuardState";

/** The taskbar grace while a board session is active. */
export const DUAL_WEBVIEW_FOCUS_GRACE_MS = 800;
/** The window event that asks the shell to check for an interaction outside the panel. */
export const OMBRELUTE_OUTSIDE_INTERACTION_CHECK_EVENT = "ombrelute-outside-interaction-check";

const HEADER_MENU_GRACE_MS = 800;
const TRAY_NAV_SUPPRESS_MS = 400;
const MONITOR_SWITCH_SUPPRESS_MS = 400;

const graceEnds = panelGuardState.graceEnds;

export function beginHeaderMoreMenuFocusGrace(): void {
  graceEnds.headerMenu = Date.now() + HEADER_MENU_GRACE_MS;
}
export function isHeaderMoreMenuFocusGraceActive(): boolean {
  return Date.now() < graceEnds.headerMenu;
}
export function beginTrayNavOutsideCloseSuppress(): void {
  graceEnds.trayNav = Date.now() + TRAY_NAV_SUPPRESS_MS;
}
export function isTrayNavOutsideCloseSuppressActive(): boolean {
  return Date.now() < graceEnds.trayNav;
}
export function beginMonitorSwitchOutsideCloseSuppress(): void {
  graceEnds.monitorSwitch = Date.now() + MONITOR_SWITCH_SUPPRESS_MS;
}
export function isMonitorSwitchOutsideCloseSuppressActive(): boolean {
  return Date.now() < graceEnds.monitorSwitch;
}

const overlayLockListeners = new Set<() => void>();

/** Held while a menu or overlay is shown: the panel stays open and the window takes the mouse. */
export function acquireOmbreluteOverlayLock(): void {
  panelGuardState.overlayLockCount += 1;
  releaseOmbreluteClickThrough();
  overlayLockListeners.forEach((listener) => listener());
}
export function releaseOmbreluteOverlayLock(): void {
  const wasLocked = panelGuardState.overlayLockCount > 0;
  panelGuardState.overlayLockCount = Math.max(0, panelGuardState.overlayLockCount - 1);
  if (wasLocked && panelGuardState.overlayLockCount === 0) overlayLockListeners.forEach((listener) => listener());
}
/**
 * Calls `listener` whenever the lock is acquired and when its last holder releases it (the
 * click-through switch follows the lock without looking at it every frame). Answers the unsubscribe.
 */
export function onOmbreluteOverlayLockChange(listener: () => void): () => void {
  overlayLockListeners.add(listener);
  return () => {
    overlayLockListeners.delete(listener);
  };
}
export function isOmbreluteOverlayLocked(): boolean {
  return panelGuardState.overlayLockCount > 0;
}

/** Makes the main window take the mouse again; inside the native host only, failures ignored. */
export function releaseOmbreluteClickThrough(): void {
  if (!isNativeHost()) return;
  void loadWindow()
    .then(({ getCurrentWindow }) => getCurrentWindow().setIgnoreCursorEvents(false))
    .catch(() => undefined);
}
