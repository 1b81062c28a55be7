// The board's tray grid reads its column count from the grid it draws: a view whose trays arrive
// after it mounted (the tray state loads after the first render) still gets its columns from the
// grid's width, read again after a resize. Every tray tile that can be dragged, on the board and in
// the panel, keeps its width while dragged.

import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { MultiSelectProvider } from "@/controls/selection/MultiSelectProvider";
import { leaf, tray, traySectionProps } from "@/trays/testing/trays";
import TraySection from "@/trays/TraySection";
import type { Tray } from "@/trays/trayTypes";
import { TraySyncProvider } from "@/trays/TraySyncProvider";
import { BoardTrayGrid } from "./BoardTrayGrid";

let resized: Array<() => void> = [];
let gridWidth = 700;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  resized = [];
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(private callback: () => void) {}
      observe() {
        resized.push(this.callback);
      }
      unobserve() {}
      disconnect() {}
    },
  );
  // Only the grid itself has a width; anything else reads as 0 wide.
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
    return this.hasAttribute("data-board-tray-grid") ? gridWidth : 0;
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const columns = () => document.querySelector<HTMLElement>("[data-board-tray-grid]")!.style.gridTemplateColumns;

function Grid({ trays }: { trays: Tray[] }) {
  return (
    <I18nProvider>
      <TraySyncProvider>
        <BoardTrayGrid trays={trays} sortKey="inbox" fading={new Set()} />
      </TraySyncProvider>
    </I18nProvider>
  );
}

describe("the board's tray grid columns", () => {
  it("come from the grid's width when the trays arrive after the mount, and follow a resize", () => {
    const view = render(<Grid trays={[]} />);
    view.rerender(<Grid trays={[tray("A", [leaf("a1")], { dateKey: "inbox" }), tray("B", [], { dateKey: "inbox" })]} />);
    // (700 + 24) / 172 → 4 columns.
    expect(columns()).toBe("repeat(4, minmax(0, 1fr))");

    gridWidth = 320;
    act(() => {
      for (const callback of resized) callback();
      vi.advanceTimersByTime(150);
    });
    expect(columns()).toBe("repeat(2, minmax(0, 1fr))");
  });
});

describe("the board's tray panel", () => {
  // Everything in the panel belongs to one of its tray's items, so another tray opening in its place
  // takes any focus left inside it away with the old items.
  it("holds no focus left from the tray that was open before", () => {
    render(<Grid trays={[tray("A", [leaf("a1")], { dateKey: "inbox" }), tray("B", [leaf("b1")], { dateKey: "inbox" })]} />);
    const tile = (id: string) => document.querySelector<HTMLElement>(`[data-board-tray="${id}"]`)!;
    const panel = () => document.querySelector<HTMLElement>("[data-board-tray-panel]");

    fireEvent.click(tile("A"));
    expect(panel()?.dataset.boardTrayPanel).toBe("A");
    panel()!.querySelector<HTMLElement>("[data-selection-toggle]")!.focus();
    expect(panel()!.contains(document.activeElement)).toBe(true);

    fireEvent.click(tile("B"));
    expect(panel()?.dataset.boardTrayPanel).toBe("B");
    expect(panel()!.contains(document.activeElement)).toBe(false);
  });
  it("opens no panel on an empty tray, and closes the panel of a tray that loses its last item", () => {
    const view = render(<Grid trays={[tray("A", [leaf("a1")], { dateKey: "inbox" }), tray("E", [], { dateKey: "inbox" })]} />);
    const tile = (id: string) => document.querySelector<HTMLElement>(`[data-board-tray="${id}"]`)!;
    const panel = () => document.querySelector<HTMLElement>("[data-board-tray-panel]");

    fireEvent.click(tile("E"));
    expect(panel()).toBeNull();
    fireEvent.click(tile("A"));
    expect(panel()?.dataset.boardTrayPanel).toBe("A");
    view.rerender(<Grid trays={[tray("A", [], { dateKey: "inbox" }), tray("E", [], { dateKey: "inbox" })]} />);
    expect(panel()).toBeNull();
  });
});

describe("a dragged tray tile", () => {
  const trays = [tray("A", [leaf("a1"), leaf("a2")], { dateKey: "inbox" }), tray("B", [leaf("b1")], { dateKey: "inbox" })];
  const panelSection = () =>
    render(
      <I18nProvider>
        <MultiSelectProvider>
          <TraySection {...traySectionProps(trays)} dateKey="inbox" />
        </MultiSelectProvider>
      </I18nProvider>,
    );
  const boardGrid = () => render(<Grid trays={trays} />);
  // A drag holds back clicks for a moment after its end; the next test's clicks come later.
  afterEach(() => act(() => vi.advanceTimersByTime(100)));

  // [where, render, the tray tile to open first (for an item's tile), the tile dragged, its width]
  it.each<[string, () => unknown, string | null, string, number]>([
    ["the panel's tray section", panelSection, null, '[data-tray-grid-item="A"]', 163],
    ["the board's tray grid", boardGrid, null, '[data-board-tray="A"]', 151],
    ["an item in the panel's tray panel", panelSection, '[data-tray-grid-item="A"]', '[data-tray-expansion-item="a1"]', 120],
    ["an item in the board's tray panel", boardGrid, '[data-board-tray="A"]', '[data-tray-expansion-item="a1"]', 120],
  ])("keeps its width in %s from the start of the drag to its end", (_where, show, open, selector, width) => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const size = this.matches(selector) ? width : 0;
      return { x: 0, y: 0, left: 0, top: 0, right: size, bottom: size, width: size, height: size, toJSON: () => ({}) };
    });
    show();
    if (open) fireEvent.click(document.querySelector(open)!);
    const dragged = document.querySelector<HTMLElement>(selector)!;
    const locked = () => [dragged.style.width, dragged.style.minWidth, dragged.style.maxWidth];

    fireEvent.pointerDown(dragged, { button: 0, isPrimary: true, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(document, { clientX: 40, clientY: 30 });
    const during = locked();
    fireEvent.pointerUp(document, { clientX: 40, clientY: 30 });
    expect(during).toEqual([`${width}px`, `${width}px`, `${width}px`]);
    expect(dragged.style.minWidth).toBe("");
  });
});
