// The board's "Add task" input, left every way a user leaves it: only Enter adds the typed text,
// Escape throws it away, every other way keeps it in the input (drawn again when the view comes
// back, as after a reload) and adds nothing.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { flushPendingEdits } from "@/data/pendingEdits";
import { AddTaskControl } from "./AddTaskControl";

beforeEach(() => window.localStorage.setItem(LOCALE_STORAGE_KEY, "en"));
afterEach(() => window.localStorage.clear());

const control = (onAdd: (text: string) => void, slot = "board-inbox") => (
  <I18nProvider>
    <AddTaskControl slot={slot} onAdd={onAdd} />
  </I18nProvider>
);
const field = () => screen.queryByRole<HTMLInputElement>("textbox", { name: "Add task" });

describe("AddTaskControl", () => {
  it.each<{ way: string; leave: (input: HTMLElement, again: () => void) => void; added: string[]; kept: string }>([
    { way: "Enter", leave: (input) => fireEvent.keyDown(input, { key: "Enter" }), added: ["water the plants"], kept: "" },
    { way: "Escape", leave: (input) => fireEvent.keyDown(input, { key: "Escape" }), added: [], kept: "" },
    { way: "a blur", leave: (input) => fireEvent.blur(input), added: [], kept: "  water the plants " },
    { way: "the window hidden or losing the focus", leave: (input) => {
      act(() => void window.dispatchEvent(new Event("blur")));
      fireEvent.blur(input);
    }, added: [], kept: "  water the plants " },
    { way: "the view going away and coming back", leave: (_input, again) => again(), added: [], kept: "  water the plants " },
  ])("left by $way adds $added and keeps \"$kept\"", ({ leave, added, kept }) => {
    const onAdd = vi.fn();
    const { unmount } = render(control(onAdd));
    fireEvent.click(screen.getByRole("button", { name: "Add task" }));
    fireEvent.change(field()!, { target: { value: "  water the plants " } });
    leave(field()!, () => {
      unmount();
      render(control(onAdd));
    });
    act(() => flushPendingEdits());
    expect(onAdd.mock.calls.map(([text]) => text)).toEqual(added);
    // The draft is still in the input (Enter leaves it open, empty, for the next task).
    expect(field()?.value ?? "").toBe(kept);
  });

  it("adds a kept draft only on Enter, once, and an empty input closes on blur", () => {
    const onAdd = vi.fn();
    render(control(onAdd));
    fireEvent.click(screen.getByRole("button", { name: "Add task" }));
    fireEvent.change(field()!, { target: { value: "Book the dentist for" } });
    fireEvent.blur(field()!);
    fireEvent.change(field()!, { target: { value: "Book the dentist for next Tuesday" } });
    fireEvent.keyDown(field()!, { key: "Enter" });
    fireEvent.blur(field()!);
    expect(onAdd.mock.calls).toEqual([["Book the dentist for next Tuesday"]]);
    expect(field()).toBeNull();
  });

  it("keeps one draft per input", () => {
    const { unmount } = render(<>{control(() => undefined, "board-inbox")}{control(() => undefined, "board-today")}</>);
    const [inbox] = screen.getAllByRole("button", { name: "Add task" });
    fireEvent.click(inbox);
    fireEvent.change(field()!, { target: { value: "inbox only" } });
    unmount();
    render(<>{control(() => undefined, "board-inbox")}{control(() => undefined, "board-today")}</>);
    expect(screen.getAllByRole<HTMLInputElement>("textbox", { name: "Add task" }).map((input) => input.value)).toEqual(["inbox only"]);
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
        <AddTaskControl slot="board-inbox" onAdd={() => undefined} />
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
