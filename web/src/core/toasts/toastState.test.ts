// Proves the toast rules over time: how long each kind stays, how a warning holds back progress
// and drops success, how warnings held for the panel show one after another once it opens, and
// that every change reaches the view through the window event.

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

describe("warnings held for the panel", () => {
  it("shows held warnings one after another once the panel opens, then held progress", () => {
    toasts.showAppToastWhenPanelVisible(warning(1));
    toasts.showAppToastWhenPanelVisible(warning(2));
    toasts.showAppToastWhenPanelVisible(warning(3));
    expect(shown()).toBeNull();

    toasts.setSidebarPanelVisible(false);
    expect(shown()).toBeNull();

    toasts.setSidebarPanelVisible(true);
    expect(shown()?.message).toEqual(warning(1));
    toasts.showProgressToast(progress(4));
    vi.advanceTimersByTime(6000);
    expect(shown()?.message).toEqual(warning(2));
    vi.advanceTimersByTime(6000);
    expect(shown()?.message).toEqual(warning(3));
    vi.advanceTimersByTime(6000);
    expect(shown()).toEqual({ kind: "progress", message: progress(4) });
  });

  it("shows at once once the panel is known to be open, and follows the visibility event", () => {
    window.dispatchEvent(new CustomEvent("ombrelute-panel-visibility", { detail: true }));
    // The event is heard only after the first held warning installs its listener.
    toasts.showAppToastWhenPanelVisible(warning(1));
    expect(shown()).toBeNull();
    window.dispatchEvent(new CustomEvent("ombrelute-panel-visibility", { detail: 1 }));
    expect(shown()?.message).toEqual(warning(1));
    toasts.showAppToastWhenPanelVisible(warning(2));
    expect(shown()?.message).toEqual(warning(2));
  });

  it("tells the raiser when its warning is on screen, not before", () => {
    const seen: number[] = [];
    toasts.setSidebarPanelVisible(false);
    toasts.showAppToastWhenPanelVisible(warning(1), () => seen.push(1));
    toasts.showAppToastWhenPanelVisible(warning(2), () => seen.push(2));
    expect(seen).toEqual([]);
    toasts.setSidebarPanelVisible(true);
    expect(seen).toEqual([1]);
    vi.advanceTimersByTime(6000);
    expect(seen).toEqual([1, 2]);
    toasts.showAppToastWhenPanelVisible(warning(3), () => seen.push(3));
    expect(seen).toEqual([1, 2, 3]);
  });

  it("does not hold ordinary warnings while the panel is closed", () => {
    toasts.setSidebarPanelVisible(false);
    toasts.showWarningToast({ key: "saveFailed", cause: "other" });
    expect(shown()?.kind).toBe("warning");
  });
});
