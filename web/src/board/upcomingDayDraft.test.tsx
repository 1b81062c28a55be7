// A draft typed into an upcoming day's "Add task" stays in sight when the day's last todo is done:
// the day stays listed while its input holds the draft. Enter adds it once to that day (which then
// stays for the new todo); Escape throws it away and lets the day go.

import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { TODOS_STORAGE_KEY } from "@/todos/todoStore";
import { renderBoardPage, startBoardTestsAt } from "./testing/boardPage";

// Sunday 13 December 2026, 12:00 local; the 19th is six days ahead, beyond the three always shown.
const NOW = new Date(2026, 11, 13, 12, 0, 0);
const FAR_DAY = "2026-12-19";

const day = () => document.querySelector<HTMLElement>(`[data-board-section="${FAR_DAY}"]`);
const dayInput = () => within(day()!).queryByRole<HTMLInputElement>("textbox", { name: "Add task" });
const storedTexts = () =>
  Object.fromEntries(
    Object.entries(JSON.parse(localStorage.getItem(TODOS_STORAGE_KEY) ?? "{}") as Record<string, { text: string; completed: boolean }[]>)
      .map(([key, todos]) => [key, todos.map((todo) => `${todo.text}${todo.completed ? " (done)" : ""}`)]),
  );

startBoardTestsAt(NOW);
beforeEach(() => {
  localStorage.setItem(
    TODOS_STORAGE_KEY,
    JSON.stringify({ [FAR_DAY]: [{ id: "far", text: "far day todo", completed: false, createdAt: 0, updatedAt: 0 }] }),
  );
});

describe("an upcoming day's draft", { timeout: 20_000 }, () => {
  it.each<{ way: string; key: string; listed: boolean; stored: string[] }>([
    { way: "Enter adds it once to that day", key: "Enter", listed: true, stored: ["far day draft", "far day todo (done)"] },
    { way: "Escape throws it away and lets the day go", key: "Escape", listed: false, stored: ["far day todo (done)"] },
  ])("stays in sight after the day's last todo is ticked; $way", async ({ key, listed, stored }) => {
    renderBoardPage();
    const nav = screen.getByRole("navigation", { name: "Integrated board navigation" });
    fireEvent.click(within(nav).getByRole("button", { name: "Upcoming" }));
    await waitFor(() => expect(day()).not.toBeNull());

    fireEvent.click(within(day()!).getByRole("button", { name: "Add task" }));
    fireEvent.change(dayInput()!, { target: { value: "far day draft" } });
    fireEvent.blur(dayInput()!);
    fireEvent.click(within(day()!).getByRole("checkbox", { name: "far day todo" }));
    await waitFor(() => expect(storedTexts()[FAR_DAY]).toEqual(["far day todo (done)"]));
    await act(async () => undefined);

    expect(dayInput()?.value).toBe("far day draft");

    fireEvent.keyDown(dayInput()!, { key });
    await waitFor(() => expect(storedTexts()[FAR_DAY]).toEqual(stored));
    expect(day() !== null).toBe(listed);
    expect(localStorage.getItem(`ombrelute-pending-add:board-todos-upcoming:${FAR_DAY}`)).toBeNull();
  });

  it("is listed with its day after a reload when that day has nothing else", async () => {
    localStorage.setItem(TODOS_STORAGE_KEY, "{}");
    localStorage.setItem(`ombrelute-pending-add:board-todos-upcoming:${FAR_DAY}`, JSON.stringify({ text: "kept from before" }));
    renderBoardPage();
    fireEvent.click(within(screen.getByRole("navigation", { name: "Integrated board navigation" })).getByRole("button", { name: "Upcoming" }));
    await waitFor(() => expect(dayInput()?.value).toBe("kept from before"));
    expect(storedTexts()[FAR_DAY] ?? []).toEqual([]);
  });
});
