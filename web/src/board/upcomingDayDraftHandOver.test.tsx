// A draft typed into an upcoming day's "Add task" whose day is today or past by now: Upcoming no
// longer lists that day, and the draft is in exactly one input, the one that shows that day's list
// (the Today view's for today, the planner's on that day), where Enter adds it to that day.

import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { TODOS_STORAGE_KEY } from "@/todos/todoStore";
import { renderBoardPage, startBoardTestsAt } from "./testing/boardPage";

// Tuesday 15 December 2026, 12:00 local: the drafts were typed on Sunday the 13th, two midnights ago.
const NOW = new Date(2026, 11, 15, 12, 0, 0);
const YESTERDAY = "2026-12-14";
const TODAY = "2026-12-15";
const AHEAD = "2026-12-17";
const DRAFTS: Record<string, string> = { [YESTERDAY]: "for yesterday", [TODAY]: "for today", [AHEAD]: "for the 17th" };

const keptFor = (slot: string) => JSON.parse(localStorage.getItem(`ombrelute-pending-add:${slot}`) ?? "null")?.text ?? null;
const storedTexts = (): Record<string, string[]> =>
  Object.fromEntries(
    Object.entries(JSON.parse(localStorage.getItem(TODOS_STORAGE_KEY) ?? "{}") as Record<string, { text: string }[]>).map(([key, todos]) => [
      key,
      todos.map((todo) => todo.text),
    ]),
  );
const inputs = () => screen.queryAllByRole<HTMLInputElement>("textbox", { name: "Add task" });
const inputValues = () => inputs().map((input) => input.value);
const chooseView = (name: string) =>
  fireEvent.click(within(screen.getByRole("navigation", { name: "Integrated board navigation" })).getByRole("button", { name }));
const listedDays = () => [...document.querySelectorAll("[data-board-todos-upcoming] [data-board-section]")].map((day) => day.getAttribute("data-board-section"));

const keep = (slot: string, text: string) => localStorage.setItem(`ombrelute-pending-add:${slot}`, JSON.stringify({ text }));

// The board opens on the planner, which would take today's draft at once: the drafts are kept
// once it is drawn, and the board goes to the inbox, which takes none.
async function openBoardWithDrafts(drafts: Record<string, string> = DRAFTS) {
  renderBoardPage();
  await act(async () => undefined);
  for (const [day, text] of Object.entries(drafts)) keep(`board-todos-upcoming:${day}`, text);
  chooseView("Inbox");
  await act(async () => undefined);
}

startBoardTestsAt(NOW);

describe("an upcoming day's draft once its day is today or past", { timeout: 20_000 }, () => {
  it("is not listed by Upcoming, which keeps the days ahead and the draft of one", async () => {
    await openBoardWithDrafts();
    chooseView("Upcoming");
    await waitFor(() => expect(inputValues()).toEqual(["for the 17th"]));
    expect(listedDays()).toEqual(["2026-12-16", AHEAD, "2026-12-18"]);
    expect([keptFor(`board-todos-upcoming:${YESTERDAY}`), keptFor(`board-todos-upcoming:${TODAY}`)]).toEqual(["for yesterday", "for today"]);
  });

  it.each<{ where: string; open: () => void; shows: string; slot: string; day: string }>([
    { where: "the Today view", open: () => chooseView("Today"), shows: "for today", slot: "board-todos-today", day: TODAY },
    { where: "the planner on today", open: () => chooseView("Planner"), shows: "for today", slot: "board-today", day: TODAY },
    {
      where: "the planner on yesterday",
      open: () => {
        chooseView("Planner");
        fireEvent.click(document.querySelector(`[data-week-day="${YESTERDAY}"]`)!);
      },
      shows: "for yesterday",
      slot: "board-today",
      day: YESTERDAY,
    },
  ])("is taken over by $where, whose Enter adds it to that day", async ({ open, shows, slot, day }) => {
    await openBoardWithDrafts(day === TODAY ? DRAFTS : { [YESTERDAY]: DRAFTS[YESTERDAY], [AHEAD]: DRAFTS[AHEAD] });
    open();
    await waitFor(() => expect(inputValues()).toEqual([shows]));
    expect(keptFor(slot)).toBe(shows);
    expect(keptFor(`board-todos-upcoming:${day}`)).toBeNull();

    fireEvent.keyDown(inputs()[0], { key: "Enter" });
    await waitFor(() => expect(storedTexts()[day]).toEqual([shows]));
    expect(keptFor(slot)).toBeNull();
    expect(inputValues()).toEqual([""]);
    // Nothing else moved: a past day's draft waits for its own day, the 17th's for Upcoming.
    expect(Object.values(storedTexts()).flat()).toEqual([shows]);
    expect(keptFor(`board-todos-upcoming:${AHEAD}`)).toBe("for the 17th");
  });

  it("waits while the taking input holds a draft of its own, then follows it: one text in one input at a time", async () => {
    keep("board-todos-today", "typed in Today");
    await openBoardWithDrafts();
    chooseView("Today");
    await waitFor(() => expect(inputValues()).toEqual(["typed in Today"]));
    expect(keptFor(`board-todos-upcoming:${TODAY}`)).toBe("for today");

    fireEvent.keyDown(inputs()[0], { key: "Enter" });
    await waitFor(() => expect(inputValues()).toEqual(["for today"]));
    expect(keptFor(`board-todos-upcoming:${TODAY}`)).toBeNull();
    fireEvent.keyDown(inputs()[0], { key: "Escape" });
    await act(async () => undefined);
    expect(inputs()).toEqual([]);
    expect(storedTexts()[TODAY]).toEqual(["typed in Today"]);
    expect(keptFor("board-todos-today")).toBeNull();
  });

  it("typed the evening before, is in Today's input after midnight and in no other", async () => {
    vi.setSystemTime(new Date(2026, 11, 14, 23, 58, 0));
    await openBoardWithDrafts({ [AHEAD]: DRAFTS[AHEAD] });
    chooseView("Upcoming");
    const tomorrow = () => document.querySelector<HTMLElement>(`[data-board-section="${TODAY}"]`)!;
    await waitFor(() => expect(tomorrow()).not.toBeNull());
    fireEvent.click(within(tomorrow()).getByRole("button", { name: "Add task" }));
    fireEvent.change(within(tomorrow()).getByRole("textbox", { name: "Add task" }), { target: { value: "typed before midnight" } });

    vi.setSystemTime(new Date(2026, 11, 15, 0, 2, 0));
    chooseView("Today");
    await waitFor(() => expect(inputValues()).toEqual(["typed before midnight"]));
    chooseView("Upcoming");
    await waitFor(() => expect(listedDays()).toEqual(["2026-12-16", AHEAD, "2026-12-18"]));
    expect(inputValues()).toEqual(["for the 17th"]);
    chooseView("Planner");
    await act(async () => undefined);
    expect(inputValues()).toEqual([]);
    chooseView("Today");
    await waitFor(() => expect(inputValues()).toEqual(["typed before midnight"]));
  });
});
