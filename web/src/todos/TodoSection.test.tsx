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
import { getDateKey } from "@/data/dateKeys";
import { flushPendingEdits } from "@/data/pendingEdits";
import MultiSelectFloatingBar from "@/controls/selection/MultiSelectFloatingBar";
import { MultiSelectProvider } from "@/controls/selection/MultiSelectProvider";
import { useTodoBulkHandlers } from "@/todos/useTodoBulkHandlers";
import type { Todo, TodosByDate } from "@/todos/todoRecords";
import { trackAddTask } from "@/diagnostics/analytics/analyticsEvents";
import { textTransfer } from "@/controls/testing/dropTransfer";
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

const NEXT_DAY = new Date(2026, 11, 14);
const DAY_BEFORE = new Date(2026, 11, 12);
/** The panel's kept drafts by the day they belong to ("" for one kept without a day). */
const keptPanelDrafts = (): Record<string, string> =>
  Object.fromEntries(
    Object.keys(window.localStorage)
      .filter((key) => key.startsWith("ombrelute-pending-add:panel"))
      .map((key) => [key.slice("ombrelute-pending-add:panel:".length), JSON.parse(window.localStorage.getItem(key)!).text as string]),
  );

/** The section as the panel holds it: the store's map and setter above it, the page's todo bulk handlers and bar. */
function Harness({ initial, date = DAY, shown = true }: { initial: TodosByDate; date?: Date; shown?: boolean }) {
  const [todos, setTodos] = useState(initial);
  held.todos = todos;
  return (
    <I18nProvider>
      <MultiSelectProvider>
        <Page todos={todos} setTodos={setTodos} date={date} shown={shown} />
      </MultiSelectProvider>
    </I18nProvider>
  );
}

function Page(props: { todos: TodosByDate; setTodos: (next: TodosByDate | ((map: TodosByDate) => TodosByDate)) => void; date: Date; shown: boolean }) {
  const fades = useTodoBulkHandlers(props.todos, props.setTodos);
  return (
    <div className="ombrelute-scroll">
      {props.shown ? <TodoSection currentDate={props.date} setCurrentDate={() => {}} todos={props.todos} setTodos={props.setTodos} fades={fades} /> : null}
      <MultiSelectFloatingBar />
    </div>
  );
}

const texts = (key = KEY) => (held.todos[key] ?? []).map((item) => item.text);
const row = (id: string) => document.querySelector<HTMLElement>(`[data-todo-row="${id}"]`)!;
const checkbox = (id: string) => within(row(id)).getByRole("checkbox");

beforeEach(() => window.localStorage.setItem(LOCALE_STORAGE_KEY, "en"));
afterEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  vi.useRealTimers();
});

const collapse = () => fireEvent.click(screen.getByRole("button", { name: "Collapse todo section" }));
const openRowEditor = () => {
  fireEvent.click(within(row("a")).getByText(held.todos[KEY][0].text));
  return within(row("a")).getByRole("textbox");
};
const openAddInput = () => {
  if (!screen.queryByRole("textbox", { name: "Add task" })) fireEvent.click(screen.getByRole("button", { name: "Add task" }));
  return screen.getByRole("textbox", { name: "Add task" });
};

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

  it("edits in place: Enter saves the trimmed text, an emptied text keeps the old one, Escape keeps it too", async () => {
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

  it("adds a task typed or dropped on Add task while the section is collapsed, and opens the section", async () => {
    render(<Harness initial={{ [KEY]: [todo("old")] }} />);
    collapse();
    await waitFor(() => expect(row("old")).toBeNull());
    const input = openAddInput();
    fireEvent.change(input, { target: { value: "typed while collapsed" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(texts()).toEqual(["typed while collapsed", "old"]);
    await waitFor(() => expect(screen.getByRole("button", { name: "Collapse todo section" })).toBeInTheDocument());

    collapse();
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Add task" }), { key: "Escape" });
    fireEvent.drop(screen.getByRole("button", { name: "Add task" }), { dataTransfer: textTransfer({ "text/plain": "dropped\nwhile collapsed" }) });
    expect(texts()).toEqual(["dropped while collapsed", "typed while collapsed", "old"]);
  });

  // Only Enter adds: every other way out keeps the draft in the input (drawn again when the
  // section comes back, as after a reload) and adds nothing; Enter then adds it once.
  it.each<{ way: string; leave: (input: HTMLElement, rerender: (ui: React.ReactElement) => void) => void; day: string }>([
    { way: "a blur (another window takes the focus)", leave: (input) => {
      fireEvent.blur(input);
      act(() => void window.dispatchEvent(new Event("blur")));
    }, day: KEY },
    { way: "the panel closing", leave: (input) => {
      act(() => flushPendingEdits());
      fireEvent.blur(input);
    }, day: KEY },
    { way: "the section going away and coming back", leave: (_input, rerender) => {
      rerender(<Harness initial={{}} shown={false} />);
      rerender(<Harness initial={{}} />);
    }, day: KEY },
  ])("the add input left by $way keeps the draft and adds nothing; Enter adds it", ({ leave, day }) => {
    const { rerender } = render(<Harness initial={{ [KEY]: [todo("old")] }} />);
    fireEvent.change(openAddInput(), { target: { value: "Book the dentist for" } });
    leave(screen.getByRole("textbox", { name: "Add task" }), rerender);
    act(() => flushPendingEdits());
    expect(held.todos).toEqual({ [KEY]: [todo("old")] });
    const input = screen.getByRole("textbox", { name: "Add task" });
    expect(input).toHaveValue("Book the dentist for");
    fireEvent.change(input, { target: { value: "Book the dentist for next Tuesday " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(texts(day)[0]).toBe("Book the dentist for next Tuesday");
    expect(Object.values(held.todos).flat().map((item) => item.text).sort()).toEqual(["Book the dentist for next Tuesday", "old"]);
    expect(input).toHaveValue("");
    expect(Object.keys(window.localStorage).filter((key) => key.startsWith("ombrelute-pending-add:"))).toEqual([]);
  });

  // The input holds the shown day's draft only: another day shows that day's own draft or none,
  // the one left stays its day's (in no input meanwhile), and Enter adds to the day shown.
  it.each<{ move: string; from: Date; to: Date; toDraft?: string }>([
    { move: "to the next day", from: DAY, to: NEXT_DAY },
    { move: "to the day before, which has a draft of its own", from: DAY, to: DAY_BEFORE, toDraft: "kept for the day before" },
    { move: "from the next day back to this one", from: NEXT_DAY, to: DAY },
  ])("a draft stays on its day when the panel moves $move", ({ from, to, toDraft }) => {
    const [fromKey, toKey] = [getDateKey(from), getDateKey(to)];
    if (toDraft) window.localStorage.setItem(`ombrelute-pending-add:panel:${toKey}`, JSON.stringify({ text: toDraft }));
    const { rerender } = render(<Harness initial={{}} date={from} />);
    fireEvent.change(openAddInput(), { target: { value: "typed on its day" } });
    fireEvent.blur(screen.getByRole("textbox", { name: "Add task" }));

    rerender(<Harness initial={{}} date={to} />);
    expect(screen.queryAllByRole<HTMLInputElement>("textbox", { name: "Add task" }).map((input) => input.value)).toEqual(toDraft ? [toDraft] : []);
    expect(keptPanelDrafts()).toEqual({ [fromKey]: "typed on its day", ...(toDraft ? { [toKey]: toDraft } : {}) });
    const toText = toDraft ?? "typed on the day shown";
    if (!toDraft) fireEvent.change(openAddInput(), { target: { value: toText } });
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Add task" }), { key: "Enter" });
    expect(held.todos).toEqual({ [toKey]: [expect.objectContaining({ text: toText })] });

    rerender(<Harness initial={{}} date={from} />);
    const input = screen.getByRole("textbox", { name: "Add task" });
    expect(input).toHaveValue("typed on its day");
    fireEvent.keyDown(input, { key: "Enter" });
    expect([texts(fromKey), texts(toKey)]).toEqual([["typed on its day"], [toText]]);
    expect(keptPanelDrafts()).toEqual({});
  });

  it("a draft an older version kept without a day is taken for the day shown first, and stays that day's", () => {
    window.localStorage.setItem("ombrelute-pending-add:panel", JSON.stringify({ text: "kept without a day" }));
    const { rerender } = render(<Harness initial={{}} />);
    expect(screen.getByRole("textbox", { name: "Add task" })).toHaveValue("kept without a day");
    expect(keptPanelDrafts()).toEqual({ [KEY]: "kept without a day" });
    rerender(<Harness initial={{}} date={NEXT_DAY} />);
    expect(screen.queryByRole("textbox", { name: "Add task" })).toBeNull();
    rerender(<Harness initial={{}} />);
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Add task" }), { key: "Enter" });
    expect(held.todos).toEqual({ [KEY]: [expect.objectContaining({ text: "kept without a day" })] });
  });

  it("a page that ends with a draft shows it again, open and not added, at its next load; an empty input closes on blur", async () => {
    const first = render(<Harness initial={{ [KEY]: [todo("old")] }} />);
    fireEvent.change(openAddInput(), { target: { value: "half typed" } });
    first.unmount();
    render(<Harness initial={{ [KEY]: [todo("old")] }} />);
    const input = screen.getByRole("textbox", { name: "Add task" });
    expect(input).toHaveValue("half typed");
    // Shown, not focused: the load takes no keys from where the user is typing.
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(document.activeElement).not.toBe(input);
    expect(texts()).toEqual(["old"]);
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.blur(input);
    expect(screen.queryByRole("textbox", { name: "Add task" })).toBeNull();
  });

  // Each way out of a row's editor stores the text by the todo's id, whatever day is shown by then.
  it.each<{ way: string; leave: (editor: HTMLElement, rerender: (ui: React.ReactElement) => void) => void }>([
    { way: "another day right after typing", leave: (_editor, rerender) => rerender(<Harness initial={{}} date={NEXT_DAY} />) },
    { way: "a blur and the list going away before the blur's delay", leave: (editor, rerender) => {
      fireEvent.blur(editor);
      rerender(<Harness initial={{}} shown={false} />);
    } },
    { way: "the list going away", leave: (_editor, rerender) => rerender(<Harness initial={{}} shown={false} />) },
    { way: "the panel closing or the program quitting", leave: () => act(() => flushPendingEdits()) },
    { way: "a pause in the typing", leave: () => act(() => vi.advanceTimersByTime(400)) },
  ])("an in-place edit left by $way is stored", ({ leave }) => {
    vi.useFakeTimers();
    const { rerender } = render(<Harness initial={{ [KEY]: [todo("a", { text: "first" })] }} />);
    fireEvent.click(within(row("a")).getByText("first"));
    const editor = within(row("a")).getByRole("textbox");
    fireEvent.change(editor, { target: { value: "first, edited" } });
    leave(editor, rerender);
    expect(held.todos[KEY].map((item) => [item.id, item.text])).toEqual([["a", "first, edited"]]);
    act(() => vi.advanceTimersByTime(1000));
    expect(held.todos[KEY].map((item) => [item.id, item.text])).toEqual([["a", "first, edited"]]);
  });

  // Escape throws away what it leaves: nothing typed is stored, not even by a save still pending
  // or made during a pause, and no draft is kept for the input. The panel does not
  // see the key (it would unpin and close).
  it.each<{ editor: string; typed: () => HTMLElement; before?: (field: HTMLElement) => void; stored: string[] }>([
    { editor: "the add input", typed: () => openAddInput(), stored: ["first"] },
    { editor: "a row right after typing", typed: () => openRowEditor(), stored: ["first"] },
    { editor: "a row after a pause in the typing", typed: () => openRowEditor(), before: () => act(() => vi.advanceTimersByTime(400)), stored: ["first"] },
    { editor: "a row after a blur and the focus back", typed: () => openRowEditor(), before: (field) => {
      fireEvent.blur(field);
      fireEvent.focus(field);
    }, stored: ["first"] },
  ])("Escape in $editor cancels", ({ typed, before, stored }) => {
    vi.useFakeTimers();
    const panelKeys = vi.fn();
    window.addEventListener("keydown", panelKeys);
    try {
      render(<Harness initial={{ [KEY]: [todo("a", { text: "first" })] }} />);
      const field = typed();
      fireEvent.change(field, { target: { value: "mistyped" } });
      before?.(field);
      fireEvent.keyDown(field, { key: "Escape" });
      expect(screen.queryByRole("textbox")).toBeNull();
      expect(panelKeys).not.toHaveBeenCalled();
      act(() => vi.advanceTimersByTime(1000));
      act(() => flushPendingEdits());
      expect(texts()).toEqual(stored);
      expect(Object.keys(window.localStorage).filter((key) => key.startsWith("ombrelute-pending-add:"))).toEqual([]);
      expect(screen.getByText("first")).toBeInTheDocument();
    } finally {
      window.removeEventListener("keydown", panelKeys);
    }
  });

  // The bar acts on the store: selected todos of a collapsed section are still deleted and moved.
  it.each([
    { action: "Delete", stored: { [KEY]: ["b"] } },
    { action: "+1 day", stored: { [KEY]: ["b"], "2026-12-14": ["a"] } },
  ])("$action acts on selected todos of a collapsed section", async ({ action, stored }) => {
    window.localStorage.setItem("ombrelute-settings", JSON.stringify({ confirmBeforeDelete: false }));
    render(<Harness initial={{ [KEY]: [todo("a"), todo("b")] }} />);
    fireEvent.click(within(row("a")).getByRole("button", { name: "선택" }));
    collapse();
    await waitFor(() => expect(row("a")).toBeNull());
    if (action === "Delete") {
      fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    } else {
      fireEvent.click(screen.getByRole("button", { name: "Move" }));
      await screen.findByRole("menu");
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, 200));
      });
      fireEvent.click(screen.getByRole("menuitem", { name: action }));
    }
    await waitFor(() => expect(screen.queryByRole("button", { name: "Delete" })).toBeNull());
    const ids = Object.fromEntries(Object.entries(held.todos).filter(([, list]) => list.length > 0).map(([key, list]) => [key, list.map((item) => item.id)]));
    expect(ids).toEqual(stored);
  });
});
