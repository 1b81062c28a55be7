// Pending edits flushed on a way out that leaves no time (a quit right after): the stores have
// written what the editors held by the time the flush returns, and each flush runs once per call.

import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { flushPendingEdits, registerPendingEdit, usePendingEdit } from "@/data/pendingEdits";
import { HeldTaskEditor as Editor } from "./testing/heldTaskEditor";
import { TODOS_STORAGE_KEY } from "./todoStore";


const stored = () => (JSON.parse(localStorage.getItem(TODOS_STORAGE_KEY) ?? "{}").inbox ?? []).map((todo: { text: string }) => todo.text);

afterEach(() => localStorage.clear());

describe("pending edits", () => {
  it("are in storage when the flush returns, once, and not after their editor is gone", () => {
    const { unmount } = render(<Editor text="typed before quit" />);
    expect(stored()).toEqual([]);
    flushPendingEdits();
    expect(stored()).toEqual(["typed before quit"]);
    flushPendingEdits();
    expect(stored()).toEqual(["typed before quit"]);
    unmount();
    flushPendingEdits();
    expect(stored()).toEqual(["typed before quit"]);
  });

  it.each([
    ["the page going hidden", () => {
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      document.dispatchEvent(new Event("visibilitychange"));
    }],
    ["the window losing the focus", () => window.dispatchEvent(new Event("blur"))],
    ["the page being left", () => window.dispatchEvent(new Event("pagehide"))],
  ])("run on %s; one that throws does not stop the others", (_name, leave) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const failing = registerPendingEdit(() => {
      throw new Error("broken editor");
    });
    render(<Editor text="typed" />);
    leave();
    expect(stored()).toEqual(["typed"]);
    failing();
    error.mockRestore();
    Reflect.deleteProperty(document, "visibilityState");
  });

  it("of a hook's editor run with its newest flush, once more as it goes away, and never after", () => {
    const ran: string[] = [];
    function HookEditor({ label }: { label: string }) {
      usePendingEdit(() => ran.push(label));
      return null;
    }
    const { rerender, unmount } = render(<HookEditor label="first" />);
    rerender(<HookEditor label="second" />);
    act(() => flushPendingEdits());
    expect(ran).toEqual(["second"]);
    unmount();
    expect(ran).toEqual(["second", "second"]);
    act(() => flushPendingEdits());
    expect(ran).toEqual(["second", "second"]);
  });
});
