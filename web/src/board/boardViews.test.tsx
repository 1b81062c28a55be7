// Proves the views' wiring in the page (outside the native host): the wheel over the planner's
// week strip steps the day while the wheel over a text field does not, a day of the strip becomes
// the planner date with a way back to today; the done view labels its groups; the notes view puts
// the relative time and the date under each card; today's todos sit under the day's collapse
// header and each overdue day shows its date and weekday; a tray tile opens its panel, with the focus
// viewer, in the row below, and its caption goes to the window's tray state.

import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { TODOS_STORAGE_KEY } from "@/todos/todoStore";
import { WIDGETS_STORAGE_KEY } from "@/memos/widgetStore";
import { storedMemo } from "@/memos/testing/memos";
import { TRAYS_STORAGE_KEY } from "@/trays/trayStore";
import { renderBoardPage, startBoardTestsAt } from "./testing/boardPage";

// Sunday 13 December 2026, 12:00 local.
const NOW = new Date(2026, 11, 13, 12, 0, 0);

function renderBoard() {
  renderBoardPage();
}

const nav = () => screen.getByRole("navigation", { name: "Integrated board navigation" });
const planner = () => document.querySelector("[data-board-planner]")!.getAttribute("data-board-planner");

startBoardTestsAt(NOW);

describe("board views", { timeout: 20_000 }, () => {
  it("steps the planner one day per wheel step over the week strip, not while typing, and picks days", () => {
    renderBoard();
    const strip = document.querySelector("[data-board-week-strip]")!;
    expect(planner()).toBe("2026-12-13");
    for (const expected of ["2026-12-14", "2026-12-15"]) {
      fireEvent.wheel(strip, { deltaY: 100 });
      expect(planner()).toBe(expected);
    }
    fireEvent.wheel(strip, { deltaY: -100 });
    expect(planner()).toBe("2026-12-14");
    fireEvent.wheel(strip, { deltaX: 100, deltaY: 10 });
    expect(planner()).toBe("2026-12-14");

    fireEvent.click(screen.getAllByRole("button", { name: "Add task" })[0]);
    const field = screen.getByRole("textbox", { name: "Add task" });
    field.focus();
    fireEvent.wheel(strip, { deltaY: 100 });
    expect(planner()).toBe("2026-12-14");
    field.blur();

    // The next week's button moves by seven days; a day of the strip is chosen; "Today" goes back.
    fireEvent.click(screen.getByRole("button", { name: "Next day" }));
    expect(planner()).toBe("2026-12-21");
    fireEvent.click(document.querySelector('[data-week-day="2026-12-24"]')!);
    expect(planner()).toBe("2026-12-24");
    const inStrip = within(strip as HTMLElement);
    fireEvent.click(inStrip.getByRole("button", { name: "Today" }));
    expect(planner()).toBe("2026-12-13");
    expect(inStrip.queryByRole("button", { name: "Today" })).toBeNull();
  });

  it("groups done todos under their labels and shows no completed todo in the planner", () => {
    const done = (id: string, at: Date) => ({ id, text: id, completed: true, completedAt: at.toISOString(), createdAt: 0, updatedAt: 0 });
    localStorage.setItem(
      TODOS_STORAGE_KEY,
      JSON.stringify({
        "2026-12-13": [done("finished today", NOW), { id: "open", text: "still open", completed: false, createdAt: 0, updatedAt: 0 }],
        "2026-12-07": [done("finished on Monday", new Date(2026, 11, 7, 9))],
        "2026-03-01": [done("finished in March", new Date(2026, 2, 1, 9))],
      }),
    );
    renderBoard();
    expect(screen.getByRole("checkbox", { name: "still open" })).toBeInTheDocument();
    expect(screen.queryByText("finished today")).toBeNull();

    fireEvent.click(within(nav()).getByRole("button", { name: "Done" }));
    expect(
      [...document.querySelectorAll("[data-board-section]")].map((section) => section.getAttribute("data-board-section")),
    ).toEqual(["today", "this-week", "2026-03"]);
    expect(screen.getByRole("button", { name: "This week" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "March" })).toBeInTheDocument();
    expect(screen.getAllByRole("checkbox", { name: "완료 해제" })).toHaveLength(3);
  });

  it("heads today's todos with the day's collapse header and labels each overdue day with its weekday", () => {
    const open = (id: string) => ({ id, text: id, completed: false, createdAt: 0, updatedAt: 0 });
    localStorage.setItem(TODOS_STORAGE_KEY, JSON.stringify({ "2026-12-13": [open("due today")], "2026-12-10": [open("three days ago")] }));
    renderBoard();
    fireEvent.click(within(nav()).getByRole("button", { name: /^Today/ }));

    const today = document.querySelector('[data-board-section="today"]')!;
    const header = within(today as HTMLElement).getByRole("button", { name: /^Dec 13\s*Today$/ });
    expect(header).toHaveAttribute("aria-expanded", "true");
    expect(within(today as HTMLElement).getByText("due today")).toBeInTheDocument();
    fireEvent.click(header);
    expect(today).toHaveAttribute("data-open", "false");
    expect(within(today as HTMLElement).queryByText("due today")).toBeNull();

    const overdueDay = document.querySelector('[data-board-overdue-day="2026-12-10"]') as HTMLElement;
    expect(within(overdueDay).getByText("Dec 10")).toBeInTheDocument();
    expect(within(overdueDay).getByText("Thursday")).toBeInTheDocument();
  });

  it("labels recently edited notes with their relative time and date", () => {
    const memo = (id: string, date: string, edited: Date) =>
      storedMemo(id, { date, createdAt: edited.toISOString(), created_at: edited.toISOString(), updated_at: edited.toISOString() });
    localStorage.setItem(
      WIDGETS_STORAGE_KEY,
      JSON.stringify([memo("a", "2026-12-13", new Date(NOW.getTime() - 90_000)), memo("b", "2026-12-12", new Date(NOW.getTime() - 30 * 3600_000)), memo("c", "inbox", NOW)]),
    );
    renderBoard();
    fireEvent.click(within(nav()).getAllByRole("button", { name: "Recently edited" })[0]);
    expect([...document.querySelectorAll("[data-board-time-label]")].map((label) => label.textContent)).toEqual([
      "1m ago · Dec 13",
      "yesterday · Dec 12",
    ]);
  });

  it("opens a tray's panel with the focus viewer in the row below its tile and saves a tile's caption", () => {
    const tray = (id: string) => ({ id, dateKey: "inbox", createdAt: 1, updatedAt: 1, items: [{ kind: "leaf", id: `${id}-1`, type: "text", content: `text of ${id}`, order: 0, offset: { x: 0, y: 0 }, rotation: 0, timestamp: 1, createdAt: 1 }] });
    localStorage.setItem(TRAYS_STORAGE_KEY, JSON.stringify([tray("t1"), tray("t2"), tray("t3")]));
    renderBoard();
    fireEvent.click(within(nav()).getByRole("button", { name: /^Inbox/ }));
    // jsdom lays nothing out: the grid has one column, so the panel comes right after the first tile.
    fireEvent.click(document.querySelector('[data-board-tray="t1"]')!);
    const panel = document.querySelector('[data-board-tray-panel="t1"]')!;
    expect(panel).toHaveTextContent("text of t1");
    expect((panel as HTMLElement).style.gridRow).toBe("2");
    expect((document.querySelector('[data-board-tray="t2"]') as HTMLElement).style.gridRow).toBe("3");
    // The board opens the panel with the focus viewer: a click on a note focuses it.
    const expansion = panel.querySelector("[data-today-tray-expansion]")!;
    expect(expansion).toHaveAttribute("data-tray-panel-mode", "browse");
    fireEvent.click(panel.querySelector('[data-tray-expansion-item="t1-1"]')!);
    expect(expansion).toHaveAttribute("data-tray-panel-mode", "focus");
    act(() => {
      fireEvent.pointerDown(document.body);
    });
    expect(document.querySelector("[data-board-tray-panel]")).toBeNull();

    // The tile's caption is saved to the window's tray state.
    const caption = within(document.querySelector<HTMLElement>('[data-board-tray="t2"]')!).getByRole("textbox", { name: "Tray caption" });
    fireEvent.change(caption, { target: { value: "  Receipts  " } });
    fireEvent.blur(caption);
    const stored = JSON.parse(localStorage.getItem(TRAYS_STORAGE_KEY)!) as Array<{ id: string; caption?: string }>;
    expect(stored.find((tray) => tray.id === "t2")?.caption).toBe("Receipts");
  });
});
