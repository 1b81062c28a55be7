// Proves the toasts view follows its anchor wherever and whenever the page renders it, shows a
// toast raised before it mounted without a fade, misses no toast raised while it mounts, fades
// a cleared toast out before removing it, and reports a toast drawn only once it is in its anchor.

import { act, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import AppToastAnchor from "./AppToastAnchor";

type ToastModule = typeof import("./toastState");
type ViewModule = typeof import("./AppToastsView");

let toasts: ToastModule;
let View: ViewModule["AppToastsView"];
let I18nProvider: typeof import("@/core/i18n/I18nProvider")["I18nProvider"];

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  toasts = await import("./toastState");
  View = (await import("./AppToastsView")).AppToastsView;
  // The view must see the same language context module as the provider around it.
  I18nProvider = (await import("@/core/i18n/I18nProvider")).I18nProvider;
});

afterEach(() => {
  vi.useRealTimers();
  window.localStorage.clear();
});

function Page({ withAnchor }: { withAnchor: boolean }) {
  return (
    <I18nProvider>
      <View />
      <div className="relative">{withAnchor && <AppToastAnchor />}</div>
    </I18nProvider>
  );
}

describe("AppToastsView", () => {
  it("shows a toast raised before it mounted, at once and inside the anchor", () => {
    toasts.showWarningToast({ key: "deleteRefused" });
    render(<Page withAnchor />);
    const box = screen.getByRole("status", { hidden: true });
    expect(box.closest("#app-toast-root")).not.toBeNull();
    expect(box).toHaveClass("opacity-100", "text-amber-700");
    expect(box.querySelector("p")?.innerHTML).toBe("Can't delete right now<br>Please try again in a moment");
  });

  it("shows a toast raised by another component's effect while the view mounts", () => {
    function RaiseOnMount() {
      useEffect(() => toasts.showWarningToast({ key: "deleteRefused" }), []);
      return null;
    }
    render(
      <I18nProvider>
        <RaiseOnMount />
        <View />
        <AppToastAnchor />
      </I18nProvider>,
    );
    act(() => vi.advanceTimersToNextFrame());
    expect(screen.getByRole("status", { hidden: true })).toHaveClass("opacity-100", "text-amber-700");
  });

  it("shows nothing without an anchor and finds one rendered later", async () => {
    const { rerender } = render(<Page withAnchor={false} />);
    act(() => toasts.showProgressToast({ key: "dropProgressSingle", percent: 5 }));
    expect(screen.queryByRole("status", { hidden: true })).toBeNull();
    rerender(<Page withAnchor />);
    // The anchor is found through the page's mutation notice, which arrives as a microtask.
    await act(async () => {
      await Promise.resolve();
    });
    expect(screen.getByRole("status", { hidden: true })).toHaveTextContent("Saving file… 5%");
  });

  it("fades a toast in on the next frame and out over 200 ms before removing it", () => {
    render(<Page withAnchor />);
    act(() => toasts.showProgressToast({ key: "dropProgressSingle", percent: 10 }));
    const box = () => screen.queryByRole("status", { hidden: true });
    expect(box()).toHaveClass("opacity-0", "text-zinc-700");
    act(() => vi.advanceTimersToNextFrame());
    expect(box()).toHaveClass("opacity-100");

    act(() => toasts.clearProgressToast());
    expect(box()).toHaveClass("opacity-0");
    act(() => vi.advanceTimersByTime(199));
    expect(box()).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(box()).toBeNull();
  });

  it("colours a success toast and lets it run out", () => {
    render(<Page withAnchor />);
    act(() => toasts.showSuccessToast({ key: "dropSuccessCount", count: 2 }));
    expect(screen.getByRole("status", { hidden: true })).toHaveClass("text-emerald-600");
    expect(screen.getByRole("status", { hidden: true })).toHaveTextContent("Added 2 files");
    act(() => vi.advanceTimersByTime(2200));
    expect(screen.getByRole("status", { hidden: true })).toHaveClass("opacity-0");
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByRole("status", { hidden: true })).toBeNull();
  });

  it("starts the time of a warning that must be seen only once it has drawn it in its anchor", async () => {
    const seen = vi.fn();
    const { rerender } = render(<Page withAnchor={false} />);
    act(() => {
      toasts.setSidebarPanelVisible(true);
      toasts.showAppToastWhenPanelVisible({ key: "startupInterrupted", count: 3 }, seen);
    });
    act(() => vi.advanceTimersByTime(60_000));
    expect(seen).not.toHaveBeenCalled();

    rerender(<Page withAnchor />);
    await act(async () => {
      await Promise.resolve();
    });
    expect(screen.getByRole("status", { hidden: true })).toHaveTextContent("3 files you were adding last time weren't saved");
    // Two frames to draw it, then its whole time.
    act(() => vi.advanceTimersByTime(6000));
    expect(seen).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(100));
    expect(seen).toHaveBeenCalledOnce();
  });

  it("keeps a toast that arrives during the fade-out", () => {
    render(<Page withAnchor />);
    act(() => toasts.showProgressToast({ key: "dropProgressCount", done: 1, total: 2 }));
    act(() => toasts.clearProgressToast());
    act(() => vi.advanceTimersByTime(100));
    act(() => toasts.showProgressToast({ key: "dropProgressCount", done: 2, total: 2 }));
    act(() => vi.advanceTimersByTime(300));
    expect(screen.getByRole("status", { hidden: true })).toHaveTextContent("Saving files… (2/2)");
    expect(screen.getByRole("status", { hidden: true })).toHaveClass("opacity-100");
  });
});
