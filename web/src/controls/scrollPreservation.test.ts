import { afterEach, describe, expect, it, vi } from "vitest";
import {
  alignScrollContainerToViewportAnchor,
  applyTopInsetScrollPreserveAfterLayout,
  beginTopInsetScrollPreserve,
  captureScrollSnapshotForFocus,
  captureTrayToggleScrollAnchor,
  runWithPreservedScrollPosition,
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

  it("keeps the same items in view after 120 pixels are inserted above them, and lets the hold go after 150 ms", () => {
    vi.useFakeTimers();
    document.body.innerHTML = `<div class="ombrelute-scroll"></div>`;
    const panel = document.querySelector<HTMLElement>(".ombrelute-scroll")!;
    let height = 900;
    Object.defineProperty(panel, "scrollHeight", { get: () => height, configurable: true });
    panel.scrollTop = 200;
    const record = beginTopInsetScrollPreserve()!;
    height += 120;
    panel.scrollTop = 200;
    applyTopInsetScrollPreserveAfterLayout(record);
    expect(panel.scrollTop).toBe(320);
    panel.scrollTop = 0;
    vi.advanceTimersByTime(20);
    expect(panel.scrollTop).toBe(320);
    vi.advanceTimersByTime(200);
    panel.scrollTop = 10;
    vi.advanceTimersByTime(50);
    expect(panel.scrollTop).toBe(10);
  });

  it("finds no record without the panel's container", () => {
    expect(beginTopInsetScrollPreserve()).toBeNull();
  });

  it("restores every container around a change and puts smooth scrolling back a frame later", async () => {
    document.body.innerHTML = `<div class="ombrelute-scroll" style="scroll-behavior: smooth"><p id="item"></p></div><div data-integrated-board-scroll></div>`;
    const panel = scroller(document.querySelector<HTMLElement>(".ombrelute-scroll")!);
    const board = scroller(document.querySelector<HTMLElement>("[data-integrated-board-scroll]")!);
    panel.scrollTop = 40;
    board.scrollTop = 15;
    runWithPreservedScrollPosition(document.getElementById("item"), () => {
      panel.scrollTop = 300;
      board.scrollTop = 0;
    });
    expect([panel.scrollTop, board.scrollTop]).toEqual([40, 15]);
    expect(panel.style.scrollBehavior).toBe("auto");
    await new Promise((resolve) => requestAnimationFrame(resolve));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(panel.style.scrollBehavior).toBe("smooth");
  });

  it("moves a container so that an element returns to where it was in the viewport", () => {
    document.body.innerHTML = `<div class="ombrelute-scroll"><p id="tile"></p></div>`;
    const panel = document.querySelector<HTMLElement>(".ombrelute-scroll")!;
    const tile = document.getElementById("tile")!;
    let tileTop = 180;
    tile.getBoundingClientRect = () => ({ top: tileTop }) as DOMRect;
    const anchor = captureTrayToggleScrollAnchor(tile, panel);
    expect(anchor.viewportTop).toBe(180);
    expect(anchor.snapshots.some((entry) => entry.element === panel)).toBe(true);
    tileTop = 260;
    panel.scrollTop = 100;
    alignScrollContainerToViewportAnchor(panel, tile, anchor.viewportTop);
    expect(panel.scrollTop).toBe(180);
    tileTop = 180.3;
    alignScrollContainerToViewportAnchor(panel, tile, anchor.viewportTop);
    expect(panel.scrollTop).toBe(180);
  });
});
