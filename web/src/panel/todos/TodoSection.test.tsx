// The panel's todo section against the real store operations: adding from the header, ticking
// (with the short tick that a second click takes back), pinned templates and their daily logs,
// editing in place and text dropped on a row. Dragging is checked in the real program, where
// there is layout.

import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { MultiSelectProvider } from "@/data/selection/MultiSelectProvider";
import type { Todo, TodosByDate } from "@/data/todoRecords";
import { trackAddTask } from "@/diagnostics/analytics/analyticsEvents";
import { textTransfer } from "../testing/dropTransfer";
import TodoSection from "./TodoSection";

vi.mock("@/diagnostics/analytics/analyticsEvents", async (original) => ({
  ...(await original<typeof import("@/diagnostics/analytics/analyticsEvents")>()),
  trackAddTask: vi.fn(),
  trackPinToggle: vi.fn(),
}));

MotionGlobalConfig.skipAnimations = true;
vi.setConfig({ testTimeout: 20_000 });

const DAY = new Date(2026, 11, 13);
const KEY = "2026-12-13";
const held: { todos: TodosByDate } = { todos: {} };

function todo(id: string, fields: Partial<Todo> = {}): Todo {
  return { id, text: id, completed: false, createdAt: 1, updatedAt: 1, ...fields };
}

function Harness({ initial }: { initial: TodosByDate }) {
  const [todos, setTodos] = useState(initial);
  held.todos = todos;
  return (
    <I18nProvider>
      <MultiSelectProvider>
        <div className="ombrelute-scroll">
          <TodoSection currentDate={DAY} setCurrentDate={() => {}} todos={todos} setTodos={setTodos} />
        </div>
      </MultiSelectProvider>
    </I18nProvider>
  );
}

const texts = (key = KEY) => (held.todos[key] ?? []).map((item) => item.text);
const row = (id: string) => document.querySelector<HTMLElement>(`[data-todo-row="${id}"]`)!;
const checkbox = (id: string) => within(row(id)).getByRole("checkbox");

beforeEach(() => window.localStorage.setItem(LOCALE_STORAGE_KEY, "en"));
afterEach(() => {
  window.localStorage.clear();
  vi.useRealTimers();
});

describe("todo section", () => {
  it("adds a typed task at the top of the day on Enter; blank input adds nothing and Escape closes it", () => {
    render(<Harness initial={{ [KEY]: [todo("old")] }} />);
    fireEvent.click(screen.getByRole("button", { name: "Add task" }));
    const input = screen.getByRole("textbox", { name: "Add task" });
    fireEvent.change(input, { target: { value: "   " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(texts()).toEqual(["old"]);
    fireEvent.change(input, { target: { value: "  Buy milk  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(texts()).toEqual(["Buy milk", "old"]);
    expect((input as HTMLInputElement).value).toBe("");
    expect(trackAddTask).toHaveBeenCalledWith("ombrelute");
    fireEvent.keyDown(input, { key: "Escape" });
    expect(screen.queryByRole("textbox", { name: "Add task" })).toBeNull();
  });

  it("ticks a task after the short tick, and a completed one reopens at once", async () => {
    vi.useFakeTimers();
    render(<Harness initial={{ [KEY]: [todo("a"), todo("b")] }} />);
    fireEvent.click(checkbox("a"));
    expect(checkbox("a")).toHaveAttribute("aria-checked", "true");
    expect(held.todos[KEY][0].completed).toBe(false);
    act(() => vi.advanceTimersByTime(200));
    expect(held.todos[KEY].map((item) => [item.id, item.completed])).toEqual([
      ["b", false],
      ["a", true],
    ]);
    fireEvent.click(checkbox("a"));
    expect(held.todos[KEY].map((item) => [item.id, item.completed])).toEqual([
      ["b", false],
      ["a", false],
    ]);
  });

  it("two clicks on a pinned template within the tick leave one daily log; a done template gets no second", () => {
    vi.useFakeTimers();
    render(<Harness initial={{ "2026-12-01": [todo("tpl", { pinned: true })] }} />);
    fireEvent.click(checkbox("tpl"));
    act(() => vi.advanceTimersByTime(100));
    fireEvent.click(checkbox("tpl"));
    act(() => vi.advanceTimersByTime(200));
    const logs = () => (held.todos[KEY] ?? []).filter((item) => item.pinnedTemplateId === "tpl");
    expect(logs()).toHaveLength(1);
    expect(held.todos["2026-12-01"][0]).toMatchObject({ pinned: true, completed: false });
    fireEvent.click(checkbox("tpl"));
    act(() => vi.advanceTimersByTime(200));
    expect(logs()).toHaveLength(1);
    // The daily log's text is not editable.
    const log = logs()[0];
    expect(within(row(log.id)).queryByRole("button", { name: log.text })).toBeNull();
  });

  it("edits in place: Enter saves the trimmed text, an emptied text keeps the old one, Escape cancels", async () => {
    render(<Harness initial={{ [KEY]: [todo("a", { text: "first" })] }} />);
    const edit = async (value: string, key: string) => {
      fireEvent.click(within(row("a")).getByText(held.todos[KEY][0].text));
      const editor = await waitFor(() => within(row("a")).getByRole("textbox"));
      fireEvent.change(editor, { target: { value } });
      fireEvent.keyDown(editor, { key });
      await waitFor(() => expect(within(row("a")).queryByRole("textbox")).toBeNull());
    };
    await edit("  second  ", "Enter");
    expect(texts()).toEqual(["second"]);
    await edit("   ", "Enter");
    expect(texts()).toEqual(["second"]);
    await edit("third", "Escape");
    expect(texts()).toEqual(["second"]);
  });

  it("text dropped on a task joins its lines with spaces, is appended after one space and opens the editor", async () => {
    render(<Harness initial={{ [KEY]: [todo("a", { text: "call" })] }} />);
    fireEvent.drop(row("a"), { dataTransfer: textTransfer({ "text/plain": "  the\r\n  bank " }) });
    expect(texts()).toEqual(["call the bank"]);
    await waitFor(() => expect(within(row("a")).getByRole("textbox")).toHaveValue("call the bank"));
  });
});
