// Proves the confirm dialog's answers: Escape and a press on the overlay cancel after the 200 ms
// fade and never reach the page's own handlers, a press on the card does nothing, Enter confirms
// at once from the focused confirm button, and the arrow keys move the focus between the buttons.
// Each dialog answers once, its fade answers nothing after it is gone, no event inside it reaches
// the caller's handlers, and the focus stays inside it and goes back where it was.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider, LOCALE_STORAGE_KEY } from "@/core/i18n/I18nProvider";
import ConfirmDialog from "./ConfirmDialog";

let onConfirm: ReturnType<typeof vi.fn>;
let onCancel: ReturnType<typeof vi.fn>;

type CallerHandlers = Partial<Record<"onKeyDown" | "onMouseDown" | "onClick" | "onSubmit", () => void>>;

function open(props: { message?: string; confirmText?: string; caller?: CallerHandlers } = {}) {
  const view = render(
    <I18nProvider>
      <div {...props.caller}>
        <ConfirmDialog
          message={props.message ?? "Quit Ombrelute?"}
          confirmText={props.confirmText}
          onConfirm={onConfirm}
          onCancel={onCancel}
        />
      </div>
    </I18nProvider>,
  );
  // The dialog shows on the first frame and focuses its confirm button on the second.
  act(() => vi.advanceTimersToNextFrame());
  act(() => vi.advanceTimersToNextFrame());
  return view;
}

// The simulated keyboard waits on real time between keys, so its tests let the fake clock follow it.
function letClockFollowRealTime() {
  vi.useRealTimers();
  vi.useFakeTimers({ shouldAdvanceTime: true });
}

const overlay = () => document.querySelector("[data-multiselect-no-dismiss]") as HTMLElement;
const buttons = () => screen.getAllByRole("button");

beforeEach(() => {
  vi.useFakeTimers();
  onConfirm = vi.fn();
  onCancel = vi.fn();
});

afterEach(() => {
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("ConfirmDialog", () => {
  it("renders into the body above the page, fades in and focuses the confirm button", () => {
    open({ message: "Line one\nLine two" });
    expect(overlay().parentElement).toBe(document.body);
    expect(overlay()).toHaveClass("z-[10003]", "opacity-100");
    expect(buttons().map((b) => b.textContent)).toEqual(["Cancel", "Delete"]);
    expect(document.activeElement).toBe(buttons()[1]);
    expect(screen.getByText(/Line one/)).toHaveClass("whitespace-pre-line");
  });

  it("cancels on Escape after the fade, and the page's handlers never see the key", () => {
    const pageHandler = vi.fn();
    document.addEventListener("keydown", pageHandler);
    open();
    fireEvent.keyDown(buttons()[1], { key: "Escape" });
    expect(pageHandler).not.toHaveBeenCalled();
    expect(overlay()).toHaveClass("opacity-0");
    act(() => vi.advanceTimersByTime(199));
    expect(onCancel).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onCancel).toHaveBeenCalledTimes(1);
    document.removeEventListener("keydown", pageHandler);
  });

  it("answers a repeated cancel only once", () => {
    open();
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.mouseDown(overlay());
    act(() => vi.advanceTimersByTime(1000));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("cancels on a press of the overlay but not of the card", () => {
    const pageHandler = vi.fn();
    document.addEventListener("mousedown", pageHandler);
    open();
    fireEvent.mouseDown(screen.getByText("Quit Ombrelute?"));
    fireEvent.mouseDown(document.querySelector("form")!);
    act(() => vi.advanceTimersByTime(500));
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.mouseDown(overlay());
    expect(pageHandler).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(200));
    expect(onCancel).toHaveBeenCalledTimes(1);
    document.removeEventListener("mousedown", pageHandler);
  });

  it("confirms at once on Enter, since the confirm button has the focus", async () => {
    letClockFollowRealTime();
    open();
    const user = userEvent.setup();
    await user.keyboard("{Enter}");
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).not.toHaveBeenCalled();
  });

  it("does not confirm a submission while a text field has the focus", () => {
    open();
    const field = document.createElement("input");
    document.querySelector("form")!.appendChild(field);
    field.focus();
    fireEvent.submit(document.querySelector("form")!);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it("moves the focus with the arrow keys, so Enter then cancels", async () => {
    letClockFollowRealTime();
    open();
    const user = userEvent.setup();
    const [cancel, confirm] = buttons();
    await user.keyboard("{ArrowLeft}");
    expect(document.activeElement).toBe(cancel);
    await user.keyboard("{ArrowRight}");
    expect(document.activeElement).toBe(confirm);
    await user.keyboard("{ArrowRight}");
    expect(document.activeElement).toBe(cancel);
    await user.keyboard("{Enter}");
    act(() => vi.advanceTimersByTime(200));
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it("labels its buttons in the current language unless given a confirm label", () => {
    window.localStorage.setItem(LOCALE_STORAGE_KEY, "ko");
    const { unmount } = open();
    expect(buttons().map((b) => b.textContent)).toEqual(["취소", "삭제"]);
    unmount();
    open({ confirmText: "종료" });
    expect(buttons().map((b) => b.textContent)).toEqual(["취소", "종료"]);
  });

  it("answers once: Enter during the cancel's fade confirms nothing", () => {
    open();
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.submit(document.querySelector("form")!);
    act(() => vi.advanceTimersByTime(200));
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it("answers nothing once unmounted during the fade", () => {
    const { unmount } = open();
    fireEvent.keyDown(document, { key: "Escape" });
    unmount();
    act(() => vi.advanceTimersByTime(1000));
    expect(onCancel).not.toHaveBeenCalled();
  });

  it("keeps its key presses, presses, clicks and submission from the caller's handlers", () => {
    const caller = { onKeyDown: vi.fn(), onMouseDown: vi.fn(), onClick: vi.fn(), onSubmit: vi.fn() };
    open({ caller });
    fireEvent.keyDown(buttons()[1], { key: "ArrowLeft" });
    fireEvent.keyDown(buttons()[0], { key: "a" });
    fireEvent.mouseDown(screen.getByText("Quit Ombrelute?"));
    fireEvent.click(buttons()[0]);
    fireEvent.submit(document.querySelector("form")!);
    fireEvent.mouseDown(overlay());
    fireEvent.click(overlay());
    for (const handler of Object.values(caller)) expect(handler).not.toHaveBeenCalled();
  });

  it("is a modal dialog that keeps the focus and gives it back when it goes", () => {
    const before = document.createElement("button");
    document.body.appendChild(before);
    before.focus();
    const { unmount } = open();
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(dialog).toHaveAccessibleDescription("Quit Ombrelute?");
    const [cancel, confirm] = within(dialog).getAllByRole("button");
    fireEvent.keyDown(confirm, { key: "Tab" });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    unmount();
    expect(document.activeElement).toBe(before);
    before.remove();
  });
});
