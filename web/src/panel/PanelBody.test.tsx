// The panel body: a date picked while todos are selected moves them and keeps the shown day, a
// memo changed in the other window arrives through the bus without a reload, the settings and
// notices views lead back to where they were opened, and a switched-off section keeps its place.

import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { notifyDataStorageChanged } from "@/data/storageChangeBus";
import { storedMemo } from "@/memos/testing/memos";
import type { TodosByDate } from "@/todos/todoRecords";
import { NotificationsUnreadProvider } from "@/diagnostics/NotificationsUnreadProvider";
import { TraySyncProvider } from "@/trays/TraySyncProvider";
import { trackBulkDelete, trackBulkMove } from "@/diagnostics/analytics/analyticsEvents";
import { APP_TOAST_EVENT, type AppToast } from "@/core/toasts/toastState";
import { installFakeHost } from "@/shell/testing/fakeHost";
import { leaf, tray } from "@/trays/testing/trays";
import { suppressTrayReloadBriefly } from "@/trays/trayDeletes";
import { TRAYS_STORAGE_KEY } from "@/trays/trayStore";
import type { Tray } from "@/trays/trayTypes";
import { suppressWidgetReloadBriefly } from "@/memos/memoDeletes";
import { PanelBody } from "./PanelBody";
import { SECTION_ORDER_STORAGE_KEY, WIDGET_VISIBILITY_STORAGE_KEY } from "./sectionOrder";

vi.mock("@/core/perfLog/perfLogLine", async (original) => ({
  ...(await original<typeof import("@/core/perfLog/perfLogLine")>()),
  perfLogLine: () => undefined,
}));
vi.mock("@/diagnostics/analytics/analyticsEvents", async (original) => ({
  ...(await original<typeof import("@/diagnostics/analytics/analyticsEvents")>()),
  trackBulkMove: vi.fn(),
  trackBulkDelete: vi.fn(),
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

// The bulk bar acts on every selected item in the stores, whether or not the panel draws it: a
// memo, tray or todo pinned on yesterday and shown today, unpinned away after it was selected; a
// collapsed section; another day shown by a keyboard press on "Next day" (no pointer press clears
// the selection); a section switched off. Each is moved to a day two ahead through "Select date"
// (the panel's own calendar), or deleted; the bar then closes with no toast and records the action.
describe("bulk actions on selected items the panel does not draw", () => {
  type Kind = "todo" | "memo" | "tray";
  type Situation = "unpinned away" | "section collapsed" | "day changed by keyboard" | "section switched off";
  const YESTERDAY = "2026-12-12";
  const TWO_AHEAD = "2026-12-15";
  const item: Record<Kind, { attribute: string; section: string; widget: string }> = {
    todo: { attribute: "data-todo-row", section: "todo", widget: "To-do widget" },
    memo: { attribute: "data-memo-card", section: "memo", widget: "Memo widget" },
    tray: { attribute: "data-tray-grid-item", section: "tray", widget: "Tray widget" },
  };
  // Each case's own id: a save of the case before may still land in this one's storage.
  let id = "";

  function seed(kind: Kind, situation: Situation) {
    const pinned = situation === "unpinned away";
    const date = pinned ? YESTERDAY : TODAY;
    if (kind === "todo") window.localStorage.setItem("ombrelute-todos", JSON.stringify({ [date]: [{ ...todo(id), pinned }] }));
    if (kind === "memo") window.localStorage.setItem("om_widgets", JSON.stringify([storedMemo(id, { date, pinned })]));
    if (kind === "tray") window.localStorage.setItem(TRAYS_STORAGE_KEY, JSON.stringify([tray(id, [leaf(`${id}-leaf`)], { dateKey: date, pinned })]));
  }

  /** Where the item is stored now: its key, or null when it is gone. */
  function storedKey(kind: Kind): string | null {
    if (kind === "todo") return Object.entries(storedTodos()).find(([, list]) => list.some((entry) => entry.id === id))?.[0] ?? null;
    if (kind === "memo") {
      const memos = JSON.parse(window.localStorage.getItem("om_widgets") ?? "[]") as Array<{ id: string; date: string }>;
      return memos.find((memo) => memo.id === id)?.date ?? null;
    }
    const trays = JSON.parse(window.localStorage.getItem(TRAYS_STORAGE_KEY) ?? "[]") as Array<{ id: string; dateKey: string }>;
    return trays.find((entry) => entry.id === id)?.dateKey ?? null;
  }

  const shown = (kind: Kind) => document.querySelector<HTMLElement>(`[${item[kind].attribute}="${id}"]`);

  beforeEach(() => {
    vi.mocked(trackBulkMove).mockClear();
    vi.mocked(trackBulkDelete).mockClear();
    // Every case starts its clock at the same moment: a reload pause an unpin started in the case
    // before would still hold the first load of this one.
    suppressTrayReloadBriefly(0);
    suppressWidgetReloadBriefly(0);
  });

  async function leaveView(kind: Kind, situation: Situation) {
    if (situation === "unpinned away") {
      // A todo row draws its menu once it is pointed at.
      fireEvent.mouseEnter(shown(kind)!);
      fireEvent.click(within(shown(kind)!).getByRole("button", { name: "More" }));
      fireEvent.click(await screen.findByRole("menuitem", { name: "Unpin" }));
    } else if (situation === "section collapsed") {
      const section = document.querySelector<HTMLElement>(`[data-board-section="${item[kind].section}"]`)!;
      fireEvent.click(within(section).getByRole("button", { name: /^Collapse/ }));
    } else if (situation === "day changed by keyboard") {
      // A key press on the button clicks it without a pointer press.
      fireEvent.click(screen.getByRole("button", { name: "Next day" }));
    } else {
      const more = document.querySelector<HTMLElement>('[data-header-button="more"]')!;
      fireEvent.click(more);
      fireEvent.click(await screen.findByRole("menuitemcheckbox", { name: item[kind].widget }));
      fireEvent.click(more);
    }
    await waitFor(() => expect(shown(kind)).toBeNull());
  }

  const kinds: Kind[] = ["todo", "memo", "tray"];
  const situations: Situation[] = ["unpinned away", "section collapsed", "day changed by keyboard", "section switched off"];
  const cases = [
    ...kinds.flatMap((kind) => situations.map((situation) => ({ kind, situation, action: "Select date" as const }))),
    ...kinds.map((kind) => ({ kind, situation: "section switched off" as const, action: "Delete" as const })),
  ];

  it.each(cases)("$action of a $kind, $situation", async ({ kind, situation, action }) => {
    id = `${kind}-${situation}-${action}`.replaceAll(" ", "-");
    window.localStorage.setItem("ombrelute-settings", JSON.stringify({ confirmBeforeDelete: false }));
    seed(kind, situation);
    const toasts: Array<AppToast | null> = [];
    const onToast = (event: Event) => toasts.push((event as CustomEvent<AppToast | null>).detail);
    window.addEventListener(APP_TOAST_EVENT, onToast);
    try {
      renderBody();
      await waitFor(() => expect(shown(kind)).not.toBeNull());
      fireEvent.click(within(shown(kind)!).getByRole("button", { name: "선택" }));
      await leaveView(kind, situation);
      if (action === "Delete") {
        fireEvent.click(screen.getByRole("button", { name: "Delete" }));
      } else {
        fireEvent.click(screen.getByRole("button", { name: "Move" }));
        await screen.findByRole("menuitem", { name: "Select date" });
        await act(async () => {
          await vi.advanceTimersByTimeAsync(200);
        });
        fireEvent.click(screen.getByRole("menuitem", { name: "Select date" }));
        fireEvent.click(await screen.findByRole("button", { name: /December 15th, 2026/ }));
      }
      await waitFor(() => expect(storedKey(kind)).toBe(action === "Delete" ? null : TWO_AHEAD));
      await waitFor(() => expect(screen.queryByRole("button", { name: "Delete" })).toBeNull());
      expect(toasts).toEqual([]);
      if (action === "Delete") expect(trackBulkDelete).toHaveBeenCalledOnce();
      else expect(trackBulkMove).toHaveBeenCalledExactlyOnceWith("calendar_pick", expect.objectContaining({ [`${kind}_count`]: 1, total_count: 1 }));
    } finally {
      window.removeEventListener(APP_TOAST_EVENT, onToast);
    }
  });

  // A todo, a memo and a tray or a tray's item holding a file stored a moment ago (its journal
  // entry may be on its way) are deleted together. The journal grants a number of asks and
  // refuses the rest. Each tray kind asks once, before anything fades; the removal after a granted
  // ask takes that release and asks nothing more, so a delete is whole or changes nothing, and a
  // refusal shows once, records nothing and keeps the selection.
  const ALL_TRAYS = [["kept-tray", ["tray-file"]], ["item-tray", ["item-file", "other"]]];
  it.each<{ name: string; selected: Array<"tray" | "item">; grants: number; asks: number; trays: unknown[] | null }>([
    { name: "the journal refuses", selected: ["tray"], grants: 0, asks: 1, trays: null },
    { name: "the journal lets a tray go", selected: ["tray"], grants: 1, asks: 1, trays: [ALL_TRAYS[1]] },
    { name: "the journal lets an item go", selected: ["item"], grants: 1, asks: 1, trays: [ALL_TRAYS[0], ["item-tray", ["other"]]] },
    { name: "the journal lets a tray and an item of another go", selected: ["tray", "item"], grants: 2, asks: 2, trays: [["item-tray", ["other"]]] },
    { name: "the journal lets a tray go and refuses an item of another", selected: ["tray", "item"], grants: 1, asks: 2, trays: null },
  ])("a delete of stored files when $name is whole or changes nothing", async ({ selected, grants, asks, trays: left }) => {
    window.localStorage.setItem("ombrelute-settings", JSON.stringify({ confirmBeforeDelete: false }));
    window.localStorage.setItem("ombrelute-todos", JSON.stringify({ [TODAY]: [todo("kept-todo")] }));
    window.localStorage.setItem("om_widgets", JSON.stringify([storedMemo("kept-memo", { date: TODAY })]));
    const file = (id: string) => leaf(id, { type: "file", content: `omasset:${"0".repeat(32)}.pdf`, createdAt: Date.now() - 30_000 });
    const trays = [tray("kept-tray", [file("tray-file")], { dateKey: TODAY }), tray("item-tray", [file("item-file"), leaf("other")], { dateKey: TODAY })];
    window.localStorage.setItem(TRAYS_STORAGE_KEY, JSON.stringify(trays));
    const host = installFakeHost();
    host.handle("drop_journal_cancel", () => {
      if (host.callsOf("drop_journal_cancel").length > grants) throw new Error("write:PermissionDenied");
      return 1;
    });
    const toasts: Array<AppToast | null> = [];
    const onToast = (event: Event) => toasts.push((event as CustomEvent<AppToast | null>).detail);
    window.addEventListener(APP_TOAST_EVENT, onToast);
    const find = (selector: string) => () => document.querySelector<HTMLElement>(selector);
    const rows = {
      todo: find('[data-todo-row="kept-todo"]'),
      memo: find('[data-memo-card="kept-memo"]'),
      tray: find('[data-tray-grid-item="kept-tray"]'),
      item: find('[data-tray-expansion-item="item-file"]'),
    };
    const storedIds = () => ({
      todos: (storedTodos()[TODAY] ?? []).map((entry) => entry.id),
      memos: JSON.parse(window.localStorage.getItem("om_widgets") ?? "[]").map((widget: { id: string }) => widget.id),
      trays: JSON.parse(window.localStorage.getItem(TRAYS_STORAGE_KEY) ?? "[]").map((entry: Tray) => [entry.id, entry.items.map((node) => node.id)]),
    });
    try {
      renderBody();
      await waitFor(() => expect(rows.todo() && rows.memo() && rows.tray()).not.toBeNull());
      if (selected.includes("item")) {
        fireEvent.click(document.querySelector('[data-tray-grid-item="item-tray"]')!);
        await waitFor(() => expect(rows.item()).not.toBeNull());
      }
      const kinds = ["todo", "memo", ...selected] as const;
      for (const kind of kinds) fireEvent.click(within(rows[kind]()!).getByRole("button", { name: "선택" }));
      fireEvent.click(screen.getByRole("button", { name: "Delete" }));
      await waitFor(() => expect(screen.queryByRole("button", { name: "Delete" }) === null || toasts.length > 0).toBe(true));
      // Whatever would still run after the outcome has had its time.
      await act(async () => {
        await vi.advanceTimersByTimeAsync(600);
      });
      if (left) {
        expect(storedIds()).toEqual({ todos: [], memos: [], trays: left });
        expect(toasts).toEqual([]);
        expect(trackBulkDelete).toHaveBeenCalledOnce();
        expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
      } else {
        expect(storedIds()).toEqual({ todos: ["kept-todo"], memos: ["kept-memo"], trays: ALL_TRAYS });
        expect(toasts.map((toast) => toast?.message)).toEqual([{ key: "deleteRefused" }]);
        expect(trackBulkDelete).not.toHaveBeenCalled();
        for (const kind of kinds) expect(within(rows[kind]()!).getByRole("button", { name: "선택 해제" })).toBeInTheDocument();
      }
      expect(host.callsOf("drop_journal_cancel")).toHaveLength(asks);
    } finally {
      window.removeEventListener(APP_TOAST_EVENT, onToast);
      host.uninstall();
    }
  });
});
