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
const DAY_SLOT = "board-todos-upcoming:2026-12-15";
const OTHER_DAY_SLOT = "board-todos-upcoming:2026-12-16";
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

  it("keeps one draft per slot", () => {
    const { unmount } = render(<>{control(() => undefined, "board-inbox")}{control(() => undefined, DAY_SLOT)}</>);
    const [inbox] = screen.getAllByRole("button", { name: "Add task" });
    fireEvent.click(inbox);
    fireEvent.change(field()!, { target: { value: "inbox only" } });
    unmount();
    render(<>{control(() => undefined, "board-inbox")}{control(() => undefined, DAY_SLOT)}</>);
    expect(screen.getAllByRole<HTMLInputElement>("textbox", { name: "Add task" }).map((input) => input.value)).toEqual(["inbox only"]);
  });

  // An input whose day changes shows the other day's draft in the same render: no key typed in
  // between can reach the other day, and the text left stays in its own slot.
  it("another slot shows its own draft at once, or the button, and keys go to the slot shown", () => {
    window.localStorage.setItem(`ombrelute-pending-add:${OTHER_DAY_SLOT}`, JSON.stringify({ text: "the other day's" }));
    const onAdd = vi.fn();
    const { rerender } = render(control(onAdd, DAY_SLOT));
    fireEvent.click(screen.getByRole("button", { name: "Add task" }));
    fireEvent.change(field()!, { target: { value: "this day's" } });
    fireEvent.blur(field()!);
    rerender(control(onAdd, OTHER_DAY_SLOT));
    expect(field()?.value).toBe("the other day's");
    fireEvent.change(field()!, { target: { value: "the other day's, longer" } });
    rerender(control(onAdd, "board-todos-upcoming:2026-12-20"));
    expect(field()).toBeNull();
    rerender(control(onAdd, DAY_SLOT));
    expect(field()?.value).toBe("this day's");
    expect(document.activeElement).not.toBe(field());
    fireEvent.keyDown(field()!, { key: "Enter" });
    expect(onAdd.mock.calls).toEqual([["this day's"]]);
    expect(JSON.parse(window.localStorage.getItem(`ombrelute-pending-add:${OTHER_DAY_SLOT}`)!).text).toBe("the other day's, longer");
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
