// Tray tiles on the board take part in the view's selection: two trays stay selected together
// (a press on a tile keeps the selection), selecting a tray clears the selections of its items,
// an item of a selected tray cannot be toggled, and the bar's calendar moves the selected tray.

import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { leaf, tray } from "@/trays/testing/trays";
import { TraySyncProvider, useTraySync } from "@/trays/TraySyncProvider";
import { TRAYS_STORAGE_KEY } from "@/trays/trayStore";
import { useTrayBulkHandlers } from "@/trays/useTrayBulkHandlers";
import { BoardTrayGrid } from "./BoardTrayGrid";
import { BoardViewSelection, useMoveSelectionToDay } from "./BoardViewSelection";

MotionGlobalConfig.skipAnimations = true;
vi.setConfig({ testTimeout: 20_000 });

function InboxTrays({ moveTo }: { moveTo?: string }) {
  const { inboxTrays } = useTraySync();
  const move = useMoveSelectionToDay();
  const fading = useTrayBulkHandlers({ kind: "inbox" });
  return (
    <>
      <BoardTrayGrid trays={inboxTrays} sortKey="inbox" fading={fading} />
      {moveTo ? <button onClick={() => void move(moveTo)}>pick</button> : null}
    </>
  );
}

function renderInbox(moveTo?: string) {
  render(
    <I18nProvider>
      <TraySyncProvider>
        <BoardViewSelection>
          <InboxTrays moveTo={moveTo} />
        </BoardViewSelection>
      </TraySyncProvider>
    </I18nProvider>,
  );
}

const tile = (id: string) => document.querySelector<HTMLElement>(`[data-board-tray="${id}"]`)!;
const toggleOf = (element: HTMLElement) => element.querySelector<HTMLElement>("button[data-selection-toggle]");
const pressAndClick = (element: HTMLElement) => {
  fireEvent.pointerDown(element);
  fireEvent.click(element);
};
const stored = () => JSON.parse(localStorage.getItem(TRAYS_STORAGE_KEY) ?? "[]") as Array<{ id: string; dateKey: string }>;

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("ombrelute-locale", "en");
  localStorage.setItem(
    TRAYS_STORAGE_KEY,
    JSON.stringify([tray("A", [leaf("a1"), leaf("a2")], { dateKey: "inbox" }), tray("B", [leaf("b1")], { dateKey: "inbox" })]),
  );
});
afterEach(() => localStorage.clear());

describe("board tray tiles in the view's selection", () => {
  it("keeps two trays selected, and a selected tray takes its items' selections away", async () => {
    renderInbox();
    pressAndClick(toggleOf(tile("B"))!);
    // Open A (a press on another tile closes an open panel) and select one of its items.
    fireEvent.click(tile("A"));
    const item = document.querySelector<HTMLElement>('[data-tray-expansion-item="a1"]')!;
    pressAndClick(toggleOf(item)!);
    expect(toggleOf(item)).toHaveAttribute("aria-pressed", "true");

    pressAndClick(toggleOf(tile("A"))!);
    expect(toggleOf(tile("A"))).toHaveAttribute("aria-pressed", "true");
    expect(toggleOf(tile("B"))).toHaveAttribute("aria-pressed", "true");
    // The item's selection went with the tray's, and its toggle is gone while the tray is selected.
    expect(toggleOf(document.querySelector<HTMLElement>('[data-tray-expansion-item="a1"]')!)).toBeNull();
    expect(within(document.querySelector<HTMLElement>("[data-today-tray-expansion]")!).queryAllByRole("button", { name: "선택 해제" })).toHaveLength(0);
  });

  it("moves a selected tray to the day picked in the bar's calendar", async () => {
    renderInbox("2026-12-20");
    pressAndClick(toggleOf(tile("B"))!);
    fireEvent.click(screen.getByText("pick"));
    await waitFor(() => expect(stored().find((record) => record.id === "B")?.dateKey).toBe("2026-12-20"));
    expect(stored().find((record) => record.id === "A")?.dateKey).toBe("inbox");
  });
});
