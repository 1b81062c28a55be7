// The board's per-view selection: a list inside it selects with the round toggles and registers its
// handlers; the bar's calendar moves the selection to the picked day and clears it; the done view's
// bar offers only Delete.

import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { useMemo } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { preloadCalendarPopover } from "@/controls/calendar/LazyCalendarPopover";
import { useMultiSelect, useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";
import type { BulkHandlers } from "@/controls/selection/bulkHandlers";
import SelectionToggle from "@/controls/selection/SelectionToggle";
import { BoardViewSelection } from "./BoardViewSelection";

// The calendar's code loads outside the first bundle; loaded ahead, it draws at once, as after the bar's preload.
beforeAll(() => preloadCalendarPopover());

MotionGlobalConfig.skipAnimations = true;
vi.setConfig({ testTimeout: 20_000 });

/** A tray list as the board's grids behave: toggles and one handler object. */
function FakeTrays({ handlers }: { handlers: BulkHandlers }) {
  const { selectedTrayIds, toggleTray } = useMultiSelect();
  const registered = useMemo<BulkHandlers>(
    () => ({ ...handlers, getMoveMenuSelectionItems: () => [...selectedTrayIds].map(() => ({ dateKey: "2026-12-13" })) }),
    [handlers, selectedTrayIds],
  );
  useRegisterBulkHandlers("tray", registered);
  return (
    <ul>
      {["a", "b"].map((id) => (
        <li key={id} data-widget="tray" className="group relative">
          {id}
          <SelectionToggle selected={selectedTrayIds.has(id)} toggle={() => toggleTray(id)} />
        </li>
      ))}
    </ul>
  );
}

const selectedToggles = () => screen.queryAllByRole("button", { name: "선택 해제" });
const select = (name: string) => fireEvent.click(screen.getByText(name).closest("li")!.querySelector("button[data-selection-toggle]")!);

describe("a board view's selection", () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: new Date(2026, 11, 13, 9), toFake: ["Date", "performance"] });
    window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    window.localStorage.clear();
  });

  it("moves the selection to the day picked in the bar's calendar and clears it", async () => {
    const runMoveFadeToDate = vi.fn(async () => {});
    const handlers = { runMoveFadeToDate };
    render(
      <I18nProvider>
        <BoardViewSelection>
          <FakeTrays handlers={handlers} />
        </BoardViewSelection>
      </I18nProvider>,
    );
    select("a");
    select("b");
    expect(selectedToggles()).toHaveLength(2);
    const bar = document.querySelector("[data-multiselect-bar]")!;
    expect(bar.className).toContain("fixed");
    expect(bar.className).toContain("left-[var(--sidebar-width");

    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    vi.advanceTimersByTime(200);
    fireEvent.click(await screen.findByRole("menuitem", { name: "Select date" }));
    await act(async () => {
      fireEvent.click(await screen.findByRole("button", { name: "Sunday, December 20th, 2026" }));
    });
    expect(runMoveFadeToDate).toHaveBeenCalledExactlyOnceWith("2026-12-20");
    expect(selectedToggles()).toHaveLength(0);
    await waitFor(() => expect(document.querySelector("[data-multiselect-bar]")).toBeNull());
  });

  it("offers only Delete where moves are hidden", () => {
    render(
      <I18nProvider>
        <BoardViewSelection hideMove>
          <FakeTrays handlers={{}} />
        </BoardViewSelection>
      </I18nProvider>,
    );
    select("a");
    expect(screen.queryByRole("button", { name: "Move" })).toBeNull();
    expect(screen.getByRole("button", { name: "Delete" })).toBeInTheDocument();
  });
});
