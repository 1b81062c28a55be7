// Proves a frame is an animation frame in a visible document and a short timer in a hidden one
// (where the web view paints nothing), that a document hidden while it waits gets the timer, and that
// both can be cancelled.

import { afterEach, describe, expect, it, vi } from "vitest";
import { requestFrame } from "./frames";

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
}

afterEach(() => {
  setVisibility("visible");
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("requestFrame", () => {
  it("waits for an animation frame in a visible document", () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    const callback = vi.fn();
    requestFrame(callback);
    expect(callback).not.toHaveBeenCalled();
    frames[0](0);
    expect(callback).toHaveBeenCalledOnce();
  });

  it("uses a timer in a hidden document, where no frame is painted", () => {
    vi.useFakeTimers();
    setVisibility("hidden");
    const animation = vi.spyOn(window, "requestAnimationFrame");
    const callback = vi.fn();
    requestFrame(callback);
    vi.advanceTimersByTime(16);
    expect(callback).toHaveBeenCalledOnce();
    expect(animation).not.toHaveBeenCalled();
  });

  it("moves to the timer when the document is hidden while it waits for its frame", () => {
    vi.useFakeTimers();
    const cancelAnimation = vi.spyOn(window, "cancelAnimationFrame");
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 9);
    const callback = vi.fn();
    requestFrame(callback);
    setVisibility("hidden");
    document.dispatchEvent(new Event("visibilitychange"));
    expect(cancelAnimation).toHaveBeenCalledWith(9);
    vi.advanceTimersByTime(16);
    expect(callback).toHaveBeenCalledOnce();
    document.dispatchEvent(new Event("visibilitychange"));
    vi.advanceTimersByTime(100);
    expect(callback).toHaveBeenCalledOnce();
  });

  it("cancels either kind", () => {
    vi.useFakeTimers();
    setVisibility("hidden");
    const hidden = vi.fn();
    requestFrame(hidden)();
    vi.advanceTimersByTime(100);
    expect(hidden).not.toHaveBeenCalled();

    setVisibility("visible");
    const cancel = vi.spyOn(window, "cancelAnimationFrame");
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 7);
    requestFrame(vi.fn())();
    expect(cancel).toHaveBeenCalledWith(7);
  });
});
