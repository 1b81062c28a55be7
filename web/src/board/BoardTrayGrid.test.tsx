// The board's tray grid reads its column count from the grid it draws: a view whose trays arrive
// after it mounted (the tray state loads after the first render) still gets its columns from the
// grid's width, read again after a resize.

import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { leaf, tray } from "@/trays/testing/trays";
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
