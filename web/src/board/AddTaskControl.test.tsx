// The board's "Add task" input, left every way a user leaves it: Escape throws the typed text
// away, every other way adds it exactly once.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { flushPendingEdits } from "@/data/pendingEdits";
import { AddTaskControl } from "./AddTaskControl";

beforeEach(() => window.localStorage.setItem(LOCALE_STORAGE_KEY, "en"));

describe("AddTaskControl", () => {
  it.each<{ way: string; leave: (input: HTMLElement, unmount: () => void) => void; added: string[]; open: boolean }>([
    { way: "Escape", leave: (input) => fireEvent.keyDown(input, { key: "Escape" }), added: [], open: false },
    { way: "Enter", leave: (input) => fireEvent.keyDown(input, { key: "Enter" }), added: ["water the plants"], open: true },
    { way: "blur", leave: (input) => fireEvent.blur(input), added: ["water the plants"], open: false },
    { way: "the view going away", leave: (_input, unmount) => unmount(), added: ["water the plants"], open: false },
    { way: "the window hidden or the program quitting", leave: () => act(() => flushPendingEdits()), added: ["water the plants"], open: true },
  ])("left by $way adds $added", ({ leave, added, open }) => {
    const onAdd = vi.fn();
    const { unmount } = render(
      <I18nProvider>
        <AddTaskControl onAdd={onAdd} />
      </I18nProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Add task" }));
    const input = screen.getByRole("textbox", { name: "Add task" });
    fireEvent.change(input, { target: { value: "  water the plants " } });
    let gone = false;
    leave(input, () => {
      gone = true;
      unmount();
    });
    const field = screen.queryByRole("textbox", { name: "Add task" });
    expect(field !== null).toBe(open);
    // Whatever comes after (a blur, the view going away) adds nothing more.
    if (field) fireEvent.blur(field);
    if (!gone) unmount();
    expect(onAdd.mock.calls.map(([text]) => text)).toEqual(added);
  });
});

describe("AddTaskControl's Escape", () => {
  // In the browser the input is gone before the document's own listeners run, so the selection's
  // Escape would find no field holding the focus and clear the selection too: the key is taken here.
  it("is taken by the input: prevented, and never reaches the window", () => {
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    render(
      <I18nProvider>
        <AddTaskControl onAdd={() => undefined} />
      </I18nProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Add task" }));
    const notPrevented = fireEvent.keyDown(screen.getByRole("textbox", { name: "Add task" }), { key: "Escape" });
    window.removeEventListener("keydown", seen);
    expect(notPrevented).toBe(false);
    expect(seen).not.toHaveBeenCalled();
    expect(screen.queryByRole("textbox", { name: "Add task" })).toBeNull();
  });
});
