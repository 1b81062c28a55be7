// Proves the toast rules over time: how long each kind stays, how a warning holds back progress
// and drops success, that every change reaches the view through the window event, and how a
// warning that must be seen waits for the panel and the warning on screen, adds up with one of its
// kind, and is told only once it has been drawn on screen for its whole time.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppToast, ToastMessage } from "./types";

type ToastModule = typeof import("./toastState");

let toasts: ToastModule;
let events: (AppToast | null)[];
const record = (event: Event) => events.push((event as CustomEvent<AppToast | null>).detail);

const progress = (done: number): ToastMessage => ({ key: "dropProgressCount", done, total: 5 });
const success: ToastMessage = { key: "dropSuccessSingle" };
const warning = (count: number): ToastMessage => ({ key: "startupInterrupted", count });
const refused: ToastMessage = { key: "deleteRefused" };

function shown() {
  const toast = toasts.getAppToastState();
  return toast && { kind: toast.kind, message: toast.message };
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  toasts = await import("./toastState");
  events = [];
  window.addEventListener(toasts.APP_TOAST_EVENT, record);
});

afterEach(() => {
  window.removeEventListener(toasts.APP_TOAST_EVENT, record);
  vi.useRealTimers();
});

describe("durations", () => {
  it("clears a success after 2,200 ms and a warning after 6,000 ms, but never a progress", () => {
    toasts.showSuccessToast(success);
    vi.advanceTimersByTime(2199);
    expect(shown()?.kind).toBe("success");
    vi.advanceTimersByTime(1);
    expect(shown()).toBeNull();

    toasts.showWarningToast(refused);
    vi.advanceTimersByTime(5999);
    expect(shown()?.kind).toBe("warning");
    vi.advanceTimersByTime(1);
    expect(shown()).toBeNull();

    toasts.showProgressToast(progress(1));
    vi.advanceTimersByTime(3_600_000);
    expect(shown()).toEqual({ kind: "progress", message: progress(1) });
  });

  it("tells the view of every change, synchronously, ending with null", () => {
    toasts.showProgressToast(progress(1));
    toasts.showSuccessToast(success);
    vi.advanceTimersByTime(2200);
    expect(events.map((e) => e?.kind ?? null)).toEqual(["progress", "success", null]);
  });

  it("restarts the warning's full time when a second warning replaces it", () => {
    toasts.showWarningToast(warning(1));
    vi.advanceTimersByTime(5000);
    toasts.showWarningToast(warning(2));
    vi.advanceTimersByTime(5999);
    expect(shown()?.message).toEqual(warning(2));
    vi.advanceTimersByTime(1);
    expect(shown()).toBeNull();
  });
});

describe("precedence of warnings", () => {
  it("holds progress raised during a warning and shows it when the warning clears", () => {
    toasts.showWarningToast(refused);
    toasts.showProgressToast(progress(2));
    toasts.showProgressToast(progress(3));
    expect(shown()?.kind).toBe("warning");
    expect(toasts.isProgressToastShown()).toBe(true);
    vi.advanceTimersByTime(6000);
    expect(shown()).toEqual({ kind: "progress", message: progress(3) });
  });

  it("drops a success raised during a warning, and the held progress with it", () => {
    toasts.showWarningToast(refused);
    toasts.showProgressToast(progress(2));
    toasts.showSuccessToast(success);
    expect(toasts.isProgressToastShown()).toBe(false);
    vi.advanceTimersByTime(6000);
    expect(shown()).toBeNull();
  });

  it("does not bring back the progress a warning replaced", () => {
    toasts.showProgressToast(progress(1));
    toasts.showWarningToast(refused);
    vi.advanceTimersByTime(6000);
    expect(shown()).toBeNull();
  });

  it("clears progress only: a success or a warning that shows stays", () => {
    toasts.showSuccessToast(success);
    toasts.clearProgressToast();
    expect(shown()?.kind).toBe("success");

    toasts.showWarningToast(refused);
    toasts.showProgressToast(progress(1));
    toasts.clearProgressToast();
    expect(shown()?.kind).toBe("warning");
    expect(toasts.isProgressToastShown()).toBe(false);
    vi.advanceTimersByTime(6000);
    expect(shown()).toBeNull();

    toasts.showProgressToast(progress(1));
    toasts.clearProgressToast();
    expect(shown()).toBeNull();
  });
});

describe("warnings that must be seen", () => {
  const interrupted = (count: number): ToastMessage => ({ key: "startupInterrupted", count });
  const failed = (count: number): ToastMessage => ({ key: "startupRecoverFailed", count });
  const unreadable: ToastMessage = { key: "startupJournalUnreadable" };
  // The view drawing the current toast, as AppToastsView reports it.
  const drawn = () => toasts.noteToastDrawn(toasts.getAppToastState()!);
  const seenLog: string[] = [];
  // Drawn now, the warning on screen is told exactly when its whole time is up, not a moment before.
  const toldOnlyAfterItsTime = (told: string[]) => {
    const before = [...seenLog];
    drawn();
    vi.advanceTimersByTime(5999);
    expect(seenLog).toEqual(before);
    vi.advanceTimersByTime(1);
    expect(seenLog).toEqual(told);
  };
  const raise = (message: ToastMessage, name: string) => toasts.showAppToastWhenPanelVisible(message, () => seenLog.push(name));
  const setShell = (onScreen: boolean | undefined) => {
    (window as { __ombreluteOnScreen?: boolean }).__ombreluteOnScreen = onScreen;
    window.dispatchEvent(new Event("ombrelute-page-on-screen"));
  };
  const setDocumentHidden = (hidden: boolean) => {
    Object.defineProperty(document, "visibilityState", { value: hidden ? "hidden" : "visible", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  };

  beforeEach(() => {
    seenLog.length = 0;
  });
  afterEach(() => {
    delete (window as { __ombreluteOnScreen?: boolean }).__ombreluteOnScreen;
    Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
  });

  it("shows those held for the panel one after another, each for its time from its drawing, then held progress", () => {
    raise(interrupted(1), "interrupted");
    raise(failed(2), "failed");
    raise(unreadable, "unreadable");
    toasts.setSidebarPanelVisible(false);
    expect(shown()).toBeNull();

    toasts.setSidebarPanelVisible(true);
    expect(shown()?.message).toEqual(interrupted(1));
    toasts.showProgressToast(progress(4));
    // Never drawn, never counted.
    vi.advanceTimersByTime(60_000);
    expect(shown()?.message).toEqual(interrupted(1));
    expect(seenLog).toEqual([]);

    toldOnlyAfterItsTime(["interrupted"]);
    expect(shown()?.message).toEqual(failed(2));
    drawn();
    vi.advanceTimersByTime(6000);
    expect(shown()?.message).toEqual(unreadable);
    drawn();
    vi.advanceTimersByTime(6000);
    expect(seenLog).toEqual(["interrupted", "failed", "unreadable"]);
    expect(shown()).toEqual({ kind: "progress", message: progress(4) });
  });

  it("counts its time only once the shell has drawn the page uncovered, drawn afresh from then", () => {
    setShell(false);
    toasts.setSidebarPanelVisible(true);
    raise(interrupted(20), "interrupted");
    const first = toasts.getAppToastState();
    drawn();
    vi.advanceTimersByTime(60_000);
    expect(seenLog).toEqual([]);

    setShell(true);
    // A new toast for the view to draw: the frames drawn under the cover do not count.
    expect(toasts.getAppToastState()).not.toBe(first);
    expect(shown()?.message).toEqual(interrupted(20));
    toldOnlyAfterItsTime(["interrupted"]);
  });

  it("waits behind the warning on screen, an ordinary one or another that must be seen", () => {
    toasts.setSidebarPanelVisible(true);
    toasts.showWarningToast(refused);
    raise(interrupted(20), "interrupted");
    raise(failed(2), "failed");
    expect(shown()?.message).toEqual(refused);
    vi.advanceTimersByTime(6000);
    expect(shown()?.message).toEqual(interrupted(20));
    drawn();
    vi.advanceTimersByTime(6000);
    expect(shown()?.message).toEqual(failed(2));
    expect(seenLog).toEqual(["interrupted"]);
  });

  it("adds the count of one of the same kind to the one on screen or waiting, and tells each once", () => {
    toasts.setSidebarPanelVisible(true);
    raise(interrupted(20), "interrupted 20");
    raise(failed(2), "failed 2");
    drawn();
    vi.advanceTimersByTime(3000);
    raise(interrupted(10), "interrupted 10");
    raise(failed(3), "failed 3");
    expect(shown()?.message).toEqual(interrupted(30));
    // The sum is drawn anew and stays its whole time.
    vi.advanceTimersByTime(3000);
    expect(seenLog).toEqual([]);
    toldOnlyAfterItsTime(["interrupted 20", "interrupted 10"]);
    expect(shown()?.message).toEqual(failed(5));
    drawn();
    vi.advanceTimersByTime(6000);
    expect(seenLog).toEqual(["interrupted 20", "interrupted 10", "failed 2", "failed 3"]);
    expect(shown()).toBeNull();
  });

  it.each([
    ["the panel closed", () => toasts.setSidebarPanelVisible(false), () => toasts.setSidebarPanelVisible(true)],
    ["the document hidden", () => setDocumentHidden(true), () => setDocumentHidden(false)],
    ["an ordinary warning", () => toasts.showWarningToast({ key: "saveFailed", cause: "other" }), () => vi.advanceTimersByTime(6000)],
  ])("is shown again with its whole time after %s took it off the screen", (_, interrupt, restore) => {
    toasts.setSidebarPanelVisible(true);
    raise(interrupted(35), "interrupted");
    drawn();
    vi.advanceTimersByTime(5000);
    interrupt();
    vi.advanceTimersByTime(1000);
    expect(seenLog).toEqual([]);
    restore();
    expect(shown()?.message).toEqual(interrupted(35));
    expect(seenLog).toEqual([]);
    toldOnlyAfterItsTime(["interrupted"]);
  });

  it("follows the visibility event once one has been raised", () => {
    window.dispatchEvent(new CustomEvent("ombrelute-panel-visibility", { detail: true }));
    // The event is heard only after the first such warning installs its listener.
    raise(interrupted(1), "interrupted");
    expect(shown()).toBeNull();
    window.dispatchEvent(new CustomEvent("ombrelute-panel-visibility", { detail: 1 }));
    expect(shown()?.message).toEqual(interrupted(1));
  });

  it("does not hold ordinary warnings while the panel is closed", () => {
    toasts.setSidebarPanelVisible(false);
    toasts.showWarningToast({ key: "saveFailed", cause: "other" });
    expect(shown()?.kind).toBe("warning");
  });
});
