// The board's "Add task" drafts are kept per day: an input holds a day's draft only while it shows
// that day. Moving the planner from day to day leaves each draft on its own day, never in two
// inputs, and Enter adds to the day the input shows. The Today view and Upcoming show the same day
// drafts for their days, also across midnight.

import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { TODOS_STORAGE_KEY } from "@/todos/todoStore";
import { renderBoardPage, startBoardTestsAt } from "./testing/boardPage";

// Tuesday 15 December 2026, 12:00 local: yesterday, today and tomorrow are in one planner week.
const NOW = new Date(2026, 11, 15, 12, 0, 0);
const YESTERDAY = "2026-12-14";
const TODAY = "2026-12-15";
const TOMORROW = "2026-12-16";
const AHEAD = "2026-12-17";

const STORAGE_PREFIX = "ombrelute-pending-add:";
const daySlot = (day: string) => `board-todos-upcoming:${day}`;
const keep = (slot: string, text: string) => localStorage.setItem(STORAGE_PREFIX + slot, JSON.stringify({ text }));
/** Every kept draft by its slot. */
const keptDrafts = (): Record<string, string> =>
  Object.fromEntries(
    Object.keys(localStorage)
      .filter((key) => key.startsWith(STORAGE_PREFIX))
      .map((key) => [key.slice(STORAGE_PREFIX.length), JSON.parse(localStorage.getItem(key)!).text as string]),
  );
const storedTexts = (): Record<string, string[]> =>
  Object.fromEntries(
    Object.entries(JSON.parse(localStorage.getItem(TODOS_STORAGE_KEY) ?? "{}") as Record<string, { text: string }[]>)
      .filter(([, todos]) => todos.length > 0)
      .map(([key, todos]) => [key, todos.map((todo) => todo.text)]),
  );
const inputs = () => screen.queryAllByRole<HTMLInputElement>("textbox", { name: "Add task" });
const inputValues = () => inputs().map((input) => input.value);
const chooseView = (name: string) =>
  fireEvent.click(within(screen.getByRole("navigation", { name: "Integrated board navigation" })).getByRole("button", { name }));
const showPlannerDay = (day: string) => fireEvent.click(document.querySelector(`[data-week-day="${day}"]`)!);
const plannerDay = () => document.querySelector("[data-board-planner]")?.getAttribute("data-board-planner");
const listedDays = () => [...document.querySelectorAll("[data-board-todos-upcoming] [data-board-section]")].map((day) => day.getAttribute("data-board-section"));
const pressEnter = () => fireEvent.keyDown(inputs()[0], { key: "Enter" });
const typeDraft = (text: string) => {
  if (inputs().length === 0) fireEvent.click(screen.getByRole("button", { name: "Add task" }));
  fireEvent.change(inputs()[0], { target: { value: text } });
  fireEvent.blur(inputs()[0]);
};

/** The board in the planner (where it opens) on `day`, with `drafts` kept from before by day. */
async function openPlannerOn(day: string, drafts: Record<string, string> = {}) {
  for (const [draftDay, text] of Object.entries(drafts)) keep(daySlot(draftDay), text);
  renderBoardPage();
  await act(async () => undefined);
  showPlannerDay(day);
  await waitFor(() => expect(plannerDay()).toBe(day));
}

startBoardTestsAt(NOW);

describe("the planner moved from day to day", { timeout: 20_000 }, () => {
  it.each<{ move: string; from: string; to: string; kept: Record<string, string>; typed?: string }>([
    { move: "yesterday → tomorrow", from: YESTERDAY, to: TOMORROW, kept: { [YESTERDAY]: "Draft Y" } },
    { move: "today → tomorrow", from: TODAY, to: TOMORROW, kept: { [TODAY]: "Draft T", [YESTERDAY]: "Draft Y" } },
    { move: "tomorrow → yesterday", from: TOMORROW, to: YESTERDAY, kept: { [YESTERDAY]: "Draft Y" }, typed: "Draft M" },
    { move: "today → yesterday", from: TODAY, to: YESTERDAY, kept: { [TODAY]: "Draft T", [YESTERDAY]: "Draft Y" } },
  ])("$move leaves each draft on its day, and Enter adds to the day shown", async ({ from, to, kept, typed }) => {
    await openPlannerOn(from, kept);
    if (typed) typeDraft(typed);
    const fromDraft = typed ?? kept[from];
    const drafts = { ...kept, [from]: fromDraft };
    const keptByDay = () => Object.fromEntries(Object.entries(drafts).map(([day, text]) => [daySlot(day), text]));
    await waitFor(() => expect(inputValues()).toEqual([fromDraft]));

    showPlannerDay(to);
    await waitFor(() => expect(plannerDay()).toBe(to));
    // The day shown has its own draft or none: the one left stays its day's, in no input now.
    expect(inputValues()).toEqual(drafts[to] ? [drafts[to]] : []);
    expect(keptDrafts()).toEqual(keptByDay());

    // Enter adds to the day shown: its own draft, or what is typed there.
    const toText = drafts[to] ?? "Typed on the shown day";
    if (!drafts[to]) typeDraft(toText);
    pressEnter();
    await waitFor(() => expect(storedTexts()).toEqual({ [to]: [toText] }));
    expect(inputValues()).toEqual([""]);

    // Back on its day, the draft left there is in the input, and Enter adds it there.
    showPlannerDay(from);
    await waitFor(() => expect(inputValues()).toEqual([fromDraft]));
    pressEnter();
    await waitFor(() => expect(storedTexts()).toEqual({ [to]: [toText], [from]: [fromDraft] }));
    const left = Object.fromEntries(Object.entries(keptByDay()).filter(([slot]) => slot !== daySlot(from) && slot !== daySlot(to)));
    expect(keptDrafts()).toEqual(left);
  });

  it("the wheel over the strip and its \"Today\" link move no draft either", async () => {
    await openPlannerOn(TODAY, { [TODAY]: "Draft T", [TOMORROW]: "Draft M" });
    await waitFor(() => expect(inputValues()).toEqual(["Draft T"]));
    const strip = document.querySelector<HTMLElement>("[data-board-week-strip]")!;
    fireEvent.wheel(strip, { deltaY: 100 });
    await waitFor(() => expect(plannerDay()).toBe(TOMORROW));
    expect(inputValues()).toEqual(["Draft M"]);
    fireEvent.wheel(strip, { deltaY: 100 });
    await waitFor(() => expect(plannerDay()).toBe(AHEAD));
    expect(inputValues()).toEqual([]);
    fireEvent.click(within(strip).getByRole("button", { name: "Today" }));
    await waitFor(() => expect(plannerDay()).toBe(TODAY));
    expect(inputValues()).toEqual(["Draft T"]);
    expect(keptDrafts()).toEqual({ [daySlot(TODAY)]: "Draft T", [daySlot(TOMORROW)]: "Draft M" });
  });
});

describe("a day's draft in the board's views", { timeout: 20_000 }, () => {
  it("today's, shown by the planner where the board opens, is the Today view's too: one draft, added once to today", async () => {
    await openPlannerOn(TODAY, { [TODAY]: "Draft T" });
    await waitFor(() => expect(inputValues()).toEqual(["Draft T"]));
    showPlannerDay(TOMORROW);
    await waitFor(() => expect(inputValues()).toEqual([]));
    chooseView("Today");
    await waitFor(() => expect(inputValues()).toEqual(["Draft T"]));
    pressEnter();
    await waitFor(() => expect(storedTexts()).toEqual({ [TODAY]: ["Draft T"] }));
    chooseView("Planner");
    showPlannerDay(TODAY);
    await waitFor(() => expect(plannerDay()).toBe(TODAY));
    expect(inputValues()).toEqual([]);
    expect(keptDrafts()).toEqual({});
  });

  it("is listed by Upcoming only for a day ahead; a past day's and today's wait for the views that show them", async () => {
    await openPlannerOn(TODAY, { [YESTERDAY]: "Draft Y", [TODAY]: "Draft T", [AHEAD]: "Draft A" });
    chooseView("Upcoming");
    await waitFor(() => expect(inputValues()).toEqual(["Draft A"]));
    expect(listedDays()).toEqual([TOMORROW, AHEAD, "2026-12-18"]);
    chooseView("Today");
    await waitFor(() => expect(inputValues()).toEqual(["Draft T"]));
    expect(keptDrafts()).toEqual({ [daySlot(YESTERDAY)]: "Draft Y", [daySlot(TODAY)]: "Draft T", [daySlot(AHEAD)]: "Draft A" });
  });

  it("typed the evening before for the next day, is today's after midnight: in the Today view and the planner on today only", async () => {
    vi.setSystemTime(new Date(2026, 11, 14, 23, 58, 0));
    renderBoardPage();
    await act(async () => undefined);
    chooseView("Upcoming");
    const nextDay = () => document.querySelector<HTMLElement>(`[data-board-section="${TODAY}"]`)!;
    await waitFor(() => expect(nextDay()).not.toBeNull());
    fireEvent.click(within(nextDay()).getByRole("button", { name: "Add task" }));
    fireEvent.change(within(nextDay()).getByRole("textbox", { name: "Add task" }), { target: { value: "typed before midnight" } });

    vi.setSystemTime(new Date(2026, 11, 15, 0, 2, 0));
    chooseView("Today");
    await waitFor(() => expect(inputValues()).toEqual(["typed before midnight"]));
    chooseView("Upcoming");
    await waitFor(() => expect(listedDays()).toEqual([TOMORROW, AHEAD, "2026-12-18"]));
    expect(inputValues()).toEqual([]);
    chooseView("Planner");
    showPlannerDay(YESTERDAY);
    await waitFor(() => expect(plannerDay()).toBe(YESTERDAY));
    expect(inputValues()).toEqual([]);
    showPlannerDay(TODAY);
    await waitFor(() => expect(inputValues()).toEqual(["typed before midnight"]));
    pressEnter();
    await waitFor(() => expect(storedTexts()).toEqual({ [TODAY]: ["typed before midnight"] }));
  });

  // An older version kept one draft for the Today view and one for the planner, whatever day they
  // showed: the input takes it for the day it shows first (the board opens in the planner on
  // today), and from then on it stays that day's.
  it.each<{ slot: string; where: string; view: string }>([
    { slot: "board-todos-today", where: "the Today view", view: "Today" },
    { slot: "board-today", where: "the planner", view: "Planner" },
  ])("kept without a day under $slot is taken by $where for today, and stays today's", async ({ slot, view }) => {
    const day = TODAY;
    keep(slot, "kept without a day");
    keep(daySlot(YESTERDAY), "Draft Y");
    renderBoardPage();
    await act(async () => undefined);
    chooseView(view);
    await waitFor(() => expect(inputValues()).toEqual(["kept without a day"]));
    expect(keptDrafts()).toEqual({ [daySlot(day)]: "kept without a day", [daySlot(YESTERDAY)]: "Draft Y" });
    chooseView("Planner");
    showPlannerDay(TOMORROW);
    await waitFor(() => expect(plannerDay()).toBe(TOMORROW));
    expect(inputValues()).toEqual([]);
    showPlannerDay(day);
    await waitFor(() => expect(inputValues()).toEqual(["kept without a day"]));
    pressEnter();
    await waitFor(() => expect(storedTexts()).toEqual({ [day]: ["kept without a day"] }));
  });
});
