// The board's selection in the real page: todos and memos selected in a view move together through
// the bar (its calendar, "+1 day") and the planner strip's calendar, each by the view's own rules;
// the todo views move todos from wherever they are stored; the done view only deletes; clicks on
// the chrome keep the selection and clicks on empty space clear it. The memo cards' colour menu
// stores the colour.

import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SETTINGS_STORAGE_KEY } from "@/core/settings/settings";
import { TODOS_STORAGE_KEY } from "@/todos/todoStore";
import { WIDGETS_STORAGE_KEY } from "@/memos/widgetStore";
import { storedMemo as memoRecord } from "@/memos/testing/memos";
import type { PostItWidget } from "@/data/widgetTypes";
import { memosBySourceDay } from "@/memos/useMemoBulkHandlers";
import { moveTodosToNextDays } from "@/todos/useTodoBulkHandlers";
import { leaf, tray } from "@/trays/testing/trays";
import { suppressTrayReloadBriefly } from "@/trays/trayDeletes";
import { TRAYS_STORAGE_KEY } from "@/trays/trayStore";
import { suppressWidgetReloadBriefly } from "@/memos/memoDeletes";
import { renderBoardPage } from "./testing/boardPage";

MotionGlobalConfig.skipAnimations = true;

// Sunday 13 December 2026, 12:00 local.
const NOW = new Date(2026, 11, 13, 12, 0, 0);

const todo = (id: string, extra: Record<string, unknown> = {}) => ({ id, text: id, completed: false, createdAt: 1, updatedAt: 1, ...extra });
const memo = (id: string, date: string, extra: Partial<PostItWidget> = {}) =>
  memoRecord(id, { date, createdAt: NOW.toISOString(), created_at: NOW.toISOString(), updated_at: NOW.toISOString(), ...extra });

function renderBoard(todos: object, memos: object[] = []) {
  localStorage.setItem(TODOS_STORAGE_KEY, JSON.stringify(todos));
  localStorage.setItem(WIDGETS_STORAGE_KEY, JSON.stringify(memos));
  renderBoardPage();
}

const nav = () => screen.getByRole("navigation", { name: "Integrated board navigation" });
const storedTodoKeys = () => {
  const stored = JSON.parse(localStorage.getItem(TODOS_STORAGE_KEY) ?? "{}") as Record<string, Array<{ id: string }>>;
  return Object.fromEntries(Object.entries(stored).filter(([, list]) => list.length > 0).map(([key, list]) => [key, list.map((item) => item.id)]));
};
const storedMemo = (id: string) =>
  (JSON.parse(localStorage.getItem(WIDGETS_STORAGE_KEY) ?? "[]") as PostItWidget[]).find((item) => item.id === id);
const selectedCount = () => screen.queryAllByRole("button", { name: "선택 해제" }).length;
const toggleIn = (element: Element) => fireEvent.click(element.querySelector("button[data-selection-toggle]")!);
const selectTodo = (id: string) => toggleIn(document.querySelector(`[data-todo-row="${id}"]`)!);
const selectMemo = (id: string) => toggleIn(document.querySelector(`[data-memo-card="${id}"]`)!);
const selectDone = (id: string) => toggleIn(document.querySelector(`[data-board-done-todo="${id}"]`)!);

/** Opens the bar's move menu and returns its entries once clicks count. */
async function openMoveMenu(): Promise<string[]> {
  fireEvent.click(screen.getByRole("button", { name: "Move" }));
  const menu = await screen.findByRole("menu");
  vi.advanceTimersByTime(200);
  return [...menu.querySelectorAll("[role=menuitem]")].map((item) => item.textContent ?? "");
}

async function choose(entry: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole("menuitem", { name: entry }));
    await new Promise((resolve) => setTimeout(resolve, 400));
  });
}

async function pickInCalendar(day: string) {
  await act(async () => {
    fireEvent.click(await screen.findByRole("button", { name: day }));
    await new Promise((resolve) => setTimeout(resolve, 400));
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["Date", "performance"] });
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem("ombrelute-locale", "en");
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("moving todos to their next days", () => {
  it.each<{ name: string; map: Record<string, string[]>; ids: string[]; after: Record<string, string[]> }>([
    { name: "each from its own day", map: { "2026-12-10": ["a"], "2026-12-20": ["b"] }, ids: ["a", "b"], after: { "2026-12-11": ["a"], "2026-12-21": ["b"] } },
    { name: "inbox todos stay", map: { inbox: ["a"], "2026-12-13": ["b"] }, ids: ["a", "b"], after: { inbox: ["a"], "2026-12-14": ["b"] } },
    { name: "across a month end", map: { "2026-12-31": ["a"] }, ids: ["a"], after: { "2027-01-01": ["a"] } },
    { name: "unknown ids change nothing", map: { "2026-12-13": ["a"] }, ids: ["gone"], after: { "2026-12-13": ["a"] } },
  ])("$name", ({ map, ids, after }) => {
    const todos = Object.fromEntries(Object.entries(map).map(([key, list]) => [key, list.map((id) => todo(id))]));
    const next = moveTodosToNextDays(todos, ids);
    const keys = Object.fromEntries(Object.entries(next).filter(([, list]) => list.length > 0).map(([key, list]) => [key, list.map((item) => item.id)]));
    expect(keys).toEqual(after);
  });
});

describe("memos grouped by their own day", () => {
  it.each([
    { name: "two days", dates: ["2026-12-10", "2026-12-12", "2026-12-10"], groups: [["2026-12-10", ["m0", "m2"]], ["2026-12-12", ["m1"]]] },
    { name: "inbox and other keys left out", dates: ["inbox", "desk-1", "2026-12-13"], groups: [["2026-12-13", ["m2"]]] },
  ])("$name", ({ dates, groups }) => {
    const memos = dates.map((date, index) => memo(`m${index}`, date) as PostItWidget);
    expect([...memosBySourceDay(memos)]).toEqual(groups);
  });
});

describe("bulk moves on the board", { timeout: 30_000 }, () => {
  it("moves two todos selected in the planner to the day picked in the bar's calendar", async () => {
    renderBoard({ "2026-12-13": [todo("a"), todo("b"), todo("c")] });
    selectTodo("a");
    selectTodo("b");
    expect(selectedCount()).toBe(2);
    const bar = document.querySelector("[data-multiselect-bar]")!;
    expect(bar.className).toContain("left-[var(--sidebar-width");

    expect(await openMoveMenu()).toEqual(["Tomorrow", "Inbox", "Select date"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Select date" }));
    await pickInCalendar("Sunday, December 20th, 2026");

    expect(storedTodoKeys()).toEqual({ "2026-12-13": ["c"], "2026-12-20": ["a", "b"] });
    expect(selectedCount()).toBe(0);
    expect(document.querySelector("[data-board-planner]")!.getAttribute("data-board-planner")).toBe("2026-12-13");
  });

  it("takes the selection along to a day picked in the week strip's calendar and shows that day", async () => {
    renderBoard({ "2026-12-13": [todo("a"), todo("b")] });
    selectTodo("a");
    selectTodo("b");
    const monthButton = within(document.querySelector("[data-board-week-strip]") as HTMLElement).getByRole("button", { name: "Open calendar" });
    fireEvent.pointerDown(monthButton);
    fireEvent.click(monthButton);
    await pickInCalendar("Friday, December 18th, 2026");
    expect(storedTodoKeys()).toEqual({ "2026-12-18": ["a", "b"] });
    expect(document.querySelector("[data-board-planner]")!.getAttribute("data-board-planner")).toBe("2026-12-18");
    expect(selectedCount()).toBe(0);
    expect(document.querySelector('[data-todo-row="a"]')).not.toBeNull();
  });

  it("keeps the selection on clicks on the sidebar and clears it on an empty area, another day and another view", () => {
    renderBoard({ "2026-12-13": [todo("a")], "2026-12-12": [todo("b")] });
    selectTodo("a");
    fireEvent.pointerDown(document.querySelector("[data-integrated-board-sidebar]")!);
    expect(selectedCount()).toBe(1);
    fireEvent.pointerDown(document.querySelector("[data-board-planner] > div:last-child")!);
    expect(selectedCount()).toBe(0);

    selectTodo("a");
    fireEvent.click(document.querySelector('[data-week-day="2026-12-12"]')!);
    expect(selectedCount()).toBe(0);
    selectTodo("b");
    expect(selectedCount()).toBe(1);
    fireEvent.click(within(nav()).getByRole("button", { name: /^Today/ }));
    expect(document.querySelector("[data-multiselect-bar]")).toBeNull();
  });

  it("moves todos of the today view from their own days: a pinned one of next week and an overdue one, one day on", async () => {
    renderBoard({ "2026-12-10": [todo("overdue")], "2026-12-20": [todo("pinned", { pinned: true })] });
    fireEvent.click(within(nav()).getByRole("button", { name: /^Today/ }));
    await act(async () => {});
    selectTodo("pinned");
    selectTodo("overdue");
    expect(await openMoveMenu()).toEqual(["Today", "Tomorrow", "+1 day", "Inbox", "Select date"]);
    await choose("+1 day");
    expect(storedTodoKeys()).toEqual({ "2026-12-11": ["overdue"], "2026-12-21": ["pinned"] });
    expect(selectedCount()).toBe(0);
  });

  it("deletes a completed todo from the done view, whose bar offers no move", async () => {
    localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify({ confirmBeforeDelete: false }));
    const done = (id: string) => todo(id, { completed: true, completedAt: NOW.toISOString() });
    renderBoard({ "2026-12-13": [done("x"), done("y")] });
    fireEvent.click(within(nav()).getByRole("button", { name: "Done" }));
    await act(async () => {});
    selectDone("x");
    expect(screen.queryByRole("button", { name: "Move" })).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Delete" }));
      await new Promise((resolve) => setTimeout(resolve, 400));
    });
    expect(storedTodoKeys()).toEqual({ "2026-12-13": ["y"] });
  });

  it("moves a pinned memo of another day listed in the planner to the planner date + 1", async () => {
    renderBoard({}, [memo("own", "2026-12-11"), memo("pinned", "2026-12-08", { pinned: true })]);
    fireEvent.click(document.querySelector('[data-week-day="2026-12-11"]')!);
    selectMemo("pinned");
    expect(await openMoveMenu()).toContain("+1 day");
    await choose("+1 day");
    await waitFor(() => expect(storedMemo("pinned")?.date).toBe("2026-12-12"));
    expect(storedMemo("own")?.date).toBe("2026-12-11");
  });

  it("moves memos of the notes list each one day on from its own date, and stores a colour from the card's menu", async () => {
    renderBoard({}, [memo("a", "2026-12-10"), memo("b", "2026-12-12")]);
    fireEvent.click(within(nav()).getAllByRole("button", { name: "Recently edited" })[0]);
    await act(async () => {});
    selectMemo("a");
    selectMemo("b");
    await openMoveMenu();
    await choose("+1 day");
    await waitFor(() => expect([storedMemo("a")?.date, storedMemo("b")?.date]).toEqual(["2026-12-11", "2026-12-13"]));

    const card = document.querySelector('[data-memo-card="a"]') as HTMLElement;
    fireEvent.click(within(card).getByRole("button", { name: "More" }));
    fireEvent.click(await screen.findByRole("button", { name: "Light pink" }));
    await waitFor(() => expect(storedMemo("a")?.color).toBe("pink"));
  });

  // The view's handlers act on the board's stores: a memo or tray that left the view after it was
  // selected (unpinned away from the planner's day, or in a collapsed section of the inbox) still
  // moves to the day picked in the bar's calendar.
  it.each([
    { kind: "memo", view: "planner", situation: "unpinned away" },
    { kind: "tray", view: "planner", situation: "unpinned away" },
    { kind: "memo", view: "inbox", situation: "section collapsed" },
    { kind: "tray", view: "inbox", situation: "section collapsed" },
  ] as const)("moves a selected $kind of the $view, $situation", async ({ kind, view, situation }) => {
    // Every case starts its clock at the same moment, and an unpin pauses reloads.
    suppressTrayReloadBriefly(0);
    suppressWidgetReloadBriefly(0);
    const date = view === "inbox" ? "inbox" : "2026-12-08";
    const pinned = situation === "unpinned away";
    localStorage.setItem(TRAYS_STORAGE_KEY, JSON.stringify(kind === "tray" ? [tray("gone", [leaf("gone-leaf")], { dateKey: date, pinned })] : []));
    renderBoard({}, kind === "memo" ? [memo("gone", date, { pinned })] : []);
    if (view === "inbox") {
      fireEvent.click(within(nav()).getByRole("button", { name: /^Inbox/ }));
      await act(async () => {});
    }
    const shown = () => document.querySelector<HTMLElement>(kind === "memo" ? '[data-memo-card="gone"]' : '[data-board-tray="gone"]');
    await waitFor(() => expect(shown()).not.toBeNull());
    toggleIn(shown()!);
    if (situation === "unpinned away") {
      fireEvent.click(within(shown()!).getByRole("button", { name: "More" }));
      fireEvent.click(await screen.findByRole("menuitem", { name: "Unpin" }));
    } else {
      const section = document.querySelector<HTMLElement>(`[data-board-section="${kind}"]`)!;
      fireEvent.click(within(section).getByRole("button", { expanded: true }));
    }
    await waitFor(() => expect(shown()).toBeNull());
    expect(selectedCount()).toBe(0);
    expect(await openMoveMenu()).toContain("Select date");
    fireEvent.click(screen.getByRole("menuitem", { name: "Select date" }));
    await pickInCalendar("Sunday, December 20th, 2026");
    const stored = () =>
      kind === "memo"
        ? storedMemo("gone")?.date
        : (JSON.parse(localStorage.getItem(TRAYS_STORAGE_KEY) ?? "[]") as Array<{ id: string; dateKey: string }>).find((entry) => entry.id === "gone")?.dateKey;
    await waitFor(() => expect(stored()).toBe("2026-12-20"));
    expect(document.querySelector("[data-multiselect-bar]")).toBeNull();
  });
});
