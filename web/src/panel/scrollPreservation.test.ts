import { afterEach, describe, expect, it, vi } from "vitest";
import {
  captureScrollSnapshotForFocus,
  pinOmbreluteScrollTop,
  restoreScrollSnapshot,
  restoreScrollSnapshotAggressive,
} from "./scrollPreservation";

function scroller(element: HTMLElement, axis: "y" | "x" = "y") {
  element.style.overflowY = axis === "y" ? "auto" : "visible";
  element.style.overflowX = axis === "x" ? "auto" : "visible";
  Object.defineProperty(element, "scrollHeight", { value: axis === "y" ? 900 : 100, configurable: true });
  Object.defineProperty(element, "clientHeight", { value: 100, configurable: true });
  Object.defineProperty(element, "scrollWidth", { value: axis === "x" ? 900 : 100, configurable: true });
  Object.defineProperty(element, "clientWidth", { value: 100, configurable: true });
  return element;
}

afterEach(() => {
  document.body.innerHTML = "";
  vi.useRealTimers();
});

describe("scroll preservation", () => {
  it("records scrollable ancestors innermost first, then the page, then the panel, and restores them", () => {
    document.body.innerHTML = `<div class="ombrelute-scroll"></div><div id="outer"><div id="plain"><div id="inner"><p id="item"></p></div></div></div>`;
    const panel = scroller(document.querySelector<HTMLElement>(".ombrelute-scroll")!);
    const outer = scroller(document.getElementById("outer")!, "x");
    const inner = scroller(document.getElementById("inner")!);
    inner.scrollTop = 30;
    outer.scrollLeft = 12;
    panel.scrollTop = 70;
    const snapshot = captureScrollSnapshotForFocus(document.getElementById("item"));
    expect(snapshot.map((entry) => entry.element)).toEqual([
      inner,
      outer,
      ...(document.scrollingElement ? [document.scrollingElement] : []),
      panel,
    ]);
    inner.scrollTop = 0;
    outer.scrollLeft = 0;
    panel.scrollTop = 0;
    restoreScrollSnapshot(snapshot);
    expect([inner.scrollTop, outer.scrollLeft, panel.scrollTop]).toEqual([30, 12, 70]);
  });

  it("keeps restoring for the given frames", async () => {
    const element = document.createElement("div");
    element.scrollTop = 5;
    const snapshot = [{ element, top: 5, left: 0 }];
    restoreScrollSnapshotAggressive(snapshot, 2);
    element.scrollTop = 50;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(element.scrollTop).toBe(5);
  });

  it("holds the panel's offset until the time is up or the user scrolls", () => {
    vi.useFakeTimers();
    document.body.innerHTML = `<div class="ombrelute-scroll"></div>`;
    const panel = document.querySelector<HTMLElement>(".ombrelute-scroll")!;
    pinOmbreluteScrollTop(120, 100);
    panel.scrollTop = 0;
    vi.advanceTimersByTime(20);
    expect(panel.scrollTop).toBe(120);
    vi.advanceTimersByTime(100);
    panel.scrollTop = 0;
    vi.advanceTimersByTime(20);
    expect(panel.scrollTop).toBe(0);

    const release = pinOmbreluteScrollTop(() => 80);
    panel.dispatchEvent(new WheelEvent("wheel", { deltaY: 3 }));
    panel.scrollTop = 10;
    vi.advanceTimersByTime(50);
    expect(panel.scrollTop).toBe(10);
    release();
    expect(pinOmbreluteScrollTop(1)).toBeTypeOf("function");
  });
});
