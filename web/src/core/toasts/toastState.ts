// The window's one toast. Modules raise toasts here; the view learns of every change through a
// window event, so this module does not depend on the view, and a toast raised before the view
// mounts is picked up when it does. Nothing here is stored or shared with the other window.
//
// A warning that must be seen (raised through showAppToastWhenPanelVisible) is told to its raiser
// only once it has stayed on screen for the warning's whole time: its time starts when the view
// has drawn it while the panel is open, the document visible and the page on screen (the shell
// marks a page on screen once its window has drawn it uncovered). Anything that takes it off the
// screen before then (the panel closing, the document hidden, another warning replacing it) puts
// it back, and it is shown again with its full time. Such warnings wait behind the warning on
// screen, and one of the same kind adds its count to the one already shown or waiting.

import type { AppToast, ToastMessage } from "./types";

export type { AppToast, AppToastKind, DropReason, ToastMessage } from "./types";

export const APP_TOAST_EVENT = "ombrelute-app-toast";
export const TOAST_PROGRESS_DELAY_MS = 1000;

const SUCCESS_DURATION_MS = 2200;
const WARNING_DURATION_MS = 6000;
const PANEL_VISIBILITY_EVENT = "ombrelute-panel-visibility";
// The shell's word that the page's frames reach the screen; `__ombreluteOnScreen` is false until then.
const PAGE_ON_SCREEN_EVENT = "ombrelute-page-on-screen";

let current: AppToast | null = null;
let clearTimer: ReturnType<typeof setTimeout> | null = null;
let heldProgress: ToastMessage | null = null;

// A warning that must be seen, with whom to tell once it has been on screen for its time.
type SeenWarning = { message: ToastMessage; onSeen: (() => void)[] };
// Those not on screen yet (or put back), first in first out.
const seenWaiting: SeenWarning[] = [];
// The one that is the current toast, and whether its time runs.
let seenShown: SeenWarning | null = null;
let seenTimeRuns = false;
let panelVisibilityKnown = false;
let panelVisible = false;
let listenersInstalled = false;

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
  const seen = seenShown;
  seenShown = null;
  seenTimeRuns = false;
  current = null;
  emit();
  if (wasWarning && !showNextSeen() && heldProgress) {
    // Progress held back by a warning comes back only after the last warning waiting.
    const held = heldProgress;
    heldProgress = null;
    showProgressToast(held);
  }
  for (const tell of seen?.onSeen ?? []) tell();
}

/** The panel is open and its page's frames reach the screen. */
function seenCanCount(): boolean {
  if (!panelVisibilityKnown || !panelVisible || typeof document === "undefined") return false;
  const shell = (window as { __ombreluteOnScreen?: boolean }).__ombreluteOnScreen;
  return shell !== false && document.visibilityState === "visible";
}

/** Shows the first waiting must-be-seen warning when the panel is open and no warning shows. */
function showNextSeen(): boolean {
  if (current?.kind === "warning" || !panelVisibilityKnown || !panelVisible) return false;
  const next = seenWaiting.shift();
  if (!next) return false;
  cancelClearTimer();
  seenShown = next;
  seenTimeRuns = false;
  current = { kind: "warning", message: next.message };
  emit();
  return true;
}

/** The must-be-seen warning on screen is drawn anew (a new toast object), its time not yet run. */
function redrawSeen(): void {
  if (!seenShown) return;
  if (seenTimeRuns) cancelClearTimer();
  seenTimeRuns = false;
  current = { kind: "warning", message: seenShown.message };
  emit();
}

function onSeenConditions(): void {
  if (!seenShown) {
    showNextSeen();
    return;
  }
  const canCount = seenCanCount();
  if (seenTimeRuns && !canCount) {
    // Off the screen before its time: the time starts again once it is back.
    cancelClearTimer();
    seenTimeRuns = false;
  } else if (!seenTimeRuns && canCount) {
    redrawSeen();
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

/** Shows a warning at once. A must-be-seen warning it replaces is put back, first in line. */
export function showWarningToast(message: ToastMessage): void {
  if (seenShown) {
    seenWaiting.unshift(seenShown);
    seenShown = null;
    seenTimeRuns = false;
  }
  current = { kind: "warning", message };
  emit();
  armClearTimer(WARNING_DURATION_MS);
}

/** The view has drawn `toast` (its frame sent). The time of a must-be-seen warning starts here. */
export function noteToastDrawn(toast: AppToast): void {
  if (toast !== current || !seenShown || seenTimeRuns || !seenCanCount()) return;
  seenTimeRuns = true;
  armClearTimer(WARNING_DURATION_MS);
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
  onSeenConditions();
}

/** Two must-be-seen warnings of one kind as one: counts add up. Null for different kinds. */
function merged(shown: ToastMessage, added: ToastMessage): ToastMessage | null {
  if (shown.key !== added.key) return null;
  if ("count" in shown && "count" in added) return { ...shown, count: shown.count + added.count } as ToastMessage;
  return shown;
}

function listenOnce(): void {
  if (listenersInstalled || typeof window === "undefined") return;
  listenersInstalled = true;
  window.addEventListener(PANEL_VISIBILITY_EVENT, (event) => {
    setSidebarPanelVisible(Boolean((event as CustomEvent).detail));
  });
  window.addEventListener(PAGE_ON_SCREEN_EVENT, onSeenConditions);
  document.addEventListener("visibilitychange", onSeenConditions);
}

/** A warning that must be seen: shown once the panel is open and no other warning shows.
 * `onSeen` runs once it has been on screen for its whole time (never, when the page goes first). */
export function showAppToastWhenPanelVisible(message: ToastMessage, onSeen?: () => void): void {
  listenOnce();
  const tell = onSeen ? [onSeen] : [];
  if (seenShown) {
    const sum = merged(seenShown.message, message);
    if (sum) {
      seenShown.message = sum;
      seenShown.onSeen.push(...tell);
      redrawSeen();
      return;
    }
  }
  for (const waiting of seenWaiting) {
    const sum = merged(waiting.message, message);
    if (sum) {
      waiting.message = sum;
      waiting.onSeen.push(...tell);
      return;
    }
  }
  seenWaiting.push({ message, onSeen: tell });
  showNextSeen();
}
