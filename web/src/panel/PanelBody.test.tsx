// The panel body: a date picked while todos are selected moves them and keeps the shown day, a
// memo changed in the other window arrives through the bus without a reload, the settings and
// notices views lead back to where they were opened, and a switched-off section keeps its place.

import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { notifyDataStorageChanged } from "@/data/storageChangeBus";
import { storedMemo } from "@/data/testing/memos";
import type { TodosByDate } from "@/data/todoRecords";
import { NotificationsUnreadProvider } from "@/diagnostics/NotificationsUnreadProvider";
import { TraySyncProvider } from "@/trays/TraySyncProvider";
import { trackBulkMove } from "@/diagnostics/analytics/analyticsEvents";
import { PanelBody } from "./PanelBody";
import { SECTION_ORDER_STORAGE_KEY, WIDGET_VISIBILITY_STORAGE_KEY } from "./sectionOrder";

vi.mock("@/core/perfLog/perfLogLine", async (original) => ({
  ...(await original<typeof import("@/core/perfLog/perfLogLine")>()),
  perfLogLine: () => undefined,
}));
vi.mock("@/diagnostics/analytics/analyticsEvents", async (original) => ({
  ...(await original<typeof import("@/diagnostics/analytics/analyticsEvents")>()),
  trackBulkMove: vi.fn(),
}));

MotionGlobalConfig.skipAnimations = true;
vi.setConfig({ testTimeout: 30_000 });

const TODAY = "2026-12-13";

function todo(id: string) {
  return { id, text: `task ${id}`, completed: false, createdAt: 1, updatedAt: 1 };
}

function renderBody() {
  return render(
    <I18nProvider>
      <NotificationsUnreadProvider>
        <TraySyncProvider>
          <PanelBody onExplicitClose={() => {}} onResetSize={() => {}} resetSizeDisabled={false} />
        </TraySyncProvider>
      </NotificationsUnreadProvider>
    </I18nProvider>,
  );
}

const storedTodos = (): TodosByDate => JSON.parse(window.localStorage.getItem("ombrelute-todos") ?? "{}");

beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2026, 11, 13, 9, 0), shouldAdvanceTime: true });
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  window.localStorage.clear();
  window.sessionStorage.clear();
});

describe("panel body", () => {
  it("a date picked while two todos are selected moves them there and leaves the shown day", async () => {
    window.localStorage.setItem("ombrelute-todos", JSON.stringify({ [TODAY]: [todo("a"), todo("b"), todo("c")] }));
    renderBody();
    const row = (id: string) => document.querySelector<HTMLElement>(`[data-todo-row="${id}"]`)!;
    await waitFor(() => expect(row("a")).not.toBeNull());
    fireEvent.click(within(row("a")).getByRole("button", { name: "선택" }));
    fireEvent.click(within(row("b")).getByRole("button", { name: "선택" }));
    const label = screen.getByRole("button", { name: "Open calendar" });
    const shownDay = label.textContent;
    fireEvent.click(label);
    fireEvent.click(await screen.findByRole("button", { name: /December 15th, 2026/ }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(400);
    });
    await waitFor(() => expect(storedTodos()["2026-12-15"]?.map((item) => item.id)).toEqual(["a", "b"]));
    expect(storedTodos()[TODAY].map((item) => item.id)).toEqual(["c"]);
    expect(screen.getByRole("button", { name: "Open calendar" }).textContent).toBe(shownDay);
    expect(trackBulkMove).toHaveBeenCalledWith("calendar_pick", expect.objectContaining({ todo_count: 2, total_count: 2 }));
    expect(within(row("c")).getByRole("button", { name: "선택" })).toHaveAttribute("aria-pressed", "false");
  });

  it("a memo changed in the other window arrives through the bus without reloading the list", async () => {
    window.localStorage.setItem("om_widgets", JSON.stringify([storedMemo("m", { date: TODAY, content: "before" })]));
    renderBody();
    const editor = await waitFor(() => within(document.querySelector<HTMLElement>('[data-memo-card="m"]')!).getByRole("textbox"));
    expect(editor).toHaveValue("before");
    act(() => notifyDataStorageChanged(["widgets"], { widgetPatches: [{ id: "m", content: "from the board", updated_at: "2026-12-13T10:00:00.000Z" }] }));
    await waitFor(() => expect(editor).toHaveValue("from the board"));
    // The stored list was not read again: it still holds the old text.
    expect(window.localStorage.getItem("om_widgets")).toContain('"before"');
  });

  it("notices opened from the settings view go back to the settings view", async () => {
    renderBody();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await waitFor(() => expect(document.querySelector("[data-settings-view]")).not.toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "What's new" }));
    expect(document.querySelector("[data-settings-view]")).toBeNull();
    expect(window.location.pathname).toBe("/notifications");
    fireEvent.click(await screen.findByRole("button", { name: "Back" }));
    expect(document.querySelector("[data-settings-view]")).not.toBeNull();
    expect(window.location.pathname).toBe("/");
  });

  it("a switched-off section is not shown and keeps its place in the stored order", async () => {
    window.localStorage.setItem(SECTION_ORDER_STORAGE_KEY, JSON.stringify(["memo", "tray", "todo"]));
    window.localStorage.setItem(WIDGET_VISIBILITY_STORAGE_KEY, JSON.stringify({ memo: false }));
    renderBody();
    await waitFor(() => expect(document.querySelector('[data-board-section="todo"]')).not.toBeNull());
    expect(document.querySelector('[data-board-section="memo"]')).toBeNull();
    expect(JSON.parse(window.localStorage.getItem(SECTION_ORDER_STORAGE_KEY)!)).toEqual(["memo", "tray", "todo"]);
    expect(JSON.parse(window.localStorage.getItem(WIDGET_VISIBILITY_STORAGE_KEY)!)).toEqual({ todo: true, memo: false, tray: true });
  });

  it("the bar deletes and moves selected todos once their section is collapsed", async () => {
    window.localStorage.setItem("ombrelute-settings", JSON.stringify({ confirmBeforeDelete: false }));
    window.localStorage.setItem("ombrelute-todos", JSON.stringify({ [TODAY]: [todo("a"), todo("b"), todo("c")] }));
    renderBody();
    const row = (id: string) => document.querySelector<HTMLElement>(`[data-todo-row="${id}"]`);
    const collapse = () => fireEvent.click(screen.getByRole("button", { name: "Collapse todo section" }));
    const expand = () => fireEvent.click(screen.getByRole("button", { name: "Expand todo section" }));
    await waitFor(() => expect(row("a")).not.toBeNull());
    fireEvent.click(within(row("a")!).getByRole("button", { name: "선택" }));
    collapse();
    await waitFor(() => expect(row("a")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(storedTodos()[TODAY].map((item) => item.id)).toEqual(["b", "c"]));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Delete" })).toBeNull());

    expand();
    await waitFor(() => expect(row("b")).not.toBeNull());
    fireEvent.click(within(row("b")!).getByRole("button", { name: "선택" }));
    collapse();
    await waitFor(() => expect(row("b")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    await screen.findByRole("menu");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    fireEvent.click(screen.getByRole("menuitem", { name: "Tomorrow" }));
    await waitFor(() => expect(storedTodos()["2026-12-14"]?.map((item) => item.id)).toEqual(["b"]));
    expect(storedTodos()[TODAY].map((item) => item.id)).toEqual(["c"]);
  });

  it("a todo edit typed right before Settings opens is stored", async () => {
    window.localStorage.setItem("ombrelute-todos", JSON.stringify({ [TODAY]: [todo("a")] }));
    renderBody();
    const row = () => document.querySelector<HTMLElement>('[data-todo-row="a"]')!;
    await waitFor(() => expect(row()).not.toBeNull());
    fireEvent.click(within(row()).getByText("task a"));
    const editor = await waitFor(() => within(row()).getByRole("textbox"));
    fireEvent.change(editor, { target: { value: "task a, typed" } });
    fireEvent.blur(editor);
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await waitFor(() => expect(document.querySelector("[data-settings-view]")).not.toBeNull());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(storedTodos()[TODAY].map((item) => item.text)).toEqual(["task a, typed"]);
  });
});
