// The window's one toast. Modules raise toasts here; the view learns of every change through a
// window event, so this module does not depend on the view, and a toast raised before the view
// mounts is picked up when it does. Nothing here is stored or shared with the other window.

import type { AppToast, ToastMessage } from "./types";

export type { AppToast, AppToastKind, DropReason, ToastMessage } from "./types";

export const APP_TOAST_EVENT = "ombrelute-app-toast";
export const TOAST_PROGRESS_DELAY_MS = 1000;

const SUCCESS_DURATION_MS = 2200;
const WARNING_DURATION_MS = 6000;
const PANEL_VISIBILITY_EVENT = "ombrelute-panel-visibility";

let current: AppToast | null = null;
let clearTimer: ReturnType<typeof setTimeout> | null = null;
let heldProgress: ToastMessage | null = null;
// A warning that must be seen, with what to do once it is on screen.
type SeenWarning = { message: ToastMessage; onShown?: () => void };
const warningQueue: SeenWarning[] = [];
let panelVisibilityKnown = false;
let panelVisible = false;
const panelWait: SeenWarning[] = [];
let panelListenerInstalled = false;

function emit(): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent<AppToast | null>(APP_TOAST_EVENT, { detail: current }));
}

function cancelClearTimer(): void {
  if (clearTimer !== null) {
    clearTimeout(clearTimer);
    clearTimer = null;
  }
}

function armClearTimer(ms: number): void {
  cancelClearTimer();
  clearTimer = setTimeout(onClearTimer, ms);
}

function onClearTimer(): void {
  clearTimer = null;
  const wasWarning = current?.kind === "warning";
  current = null;
  emit();
  if (!wasWarning) return;
  // Warnings released together from the panel wait show one after another; progress held back
  // by a warning comes back only after the last of them.
  const next = warningQueue.shift();
  if (next) {
    showSeenWarning(next);
    return;
  }
  if (heldProgress) {
    const held = heldProgress;
    heldProgress = null;
    showProgressToast(held);
  }
}

export function showProgressToast(message: ToastMessage): void {
  if (current?.kind === "warning") {
    heldProgress = message;
    return;
  }
  cancelClearTimer();
  current = { kind: "progress", message };
  emit();
}

export function showSuccessToast(message: ToastMessage): void {
  heldProgress = null;
  if (current?.kind === "warning") return;
  current = { kind: "success", message };
  emit();
  armClearTimer(SUCCESS_DURATION_MS);
}

export function showWarningToast(message: ToastMessage): void {
  current = { kind: "warning", message };
  emit();
  armClearTimer(WARNING_DURATION_MS);
}

function showSeenWarning({ message, onShown }: SeenWarning): void {
  showWarningToast(message);
  onShown?.();
}

export function clearProgressToast(): void {
  heldProgress = null;
  if (current?.kind !== "progress") return;
  cancelClearTimer();
  current = null;
  emit();
}

export function getAppToastState(): AppToast | null {
  return current;
}

export function isProgressToastShown(): boolean {
  return current?.kind === "progress" || heldProgress !== null;
}

export function setSidebarPanelVisible(visible: boolean): void {
  panelVisibilityKnown = true;
  panelVisible = visible;
  if (!visible || panelWait.length === 0) return;
  const [first, ...rest] = panelWait.splice(0);
  warningQueue.push(...rest);
  showSeenWarning(first);
}

/** A warning that must be seen: shown now if the panel is open, else when it next opens.
 * `onShown` runs once it is on screen (never, when the page goes first). */
export function showAppToastWhenPanelVisible(message: ToastMessage, onShown?: () => void): void {
  if (!panelListenerInstalled && typeof window !== "undefined") {
    panelListenerInstalled = true;
    window.addEventListener(PANEL_VISIBILITY_EVENT, (event) => {
      setSidebarPanelVisible(Boolean((event as CustomEvent).detail));
    });
  }
  if (panelVisibilityKnown && panelVisible) {
    showSeenWarning({ message, onShown });
    return;
  }
  panelWait.push({ message, onShown });
}
