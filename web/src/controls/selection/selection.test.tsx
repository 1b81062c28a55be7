import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { useMemo } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { SETTINGS_STORAGE_KEY } from "@/core/settings/settings";
import { preloadCalendarPopover } from "@/controls/calendar/LazyCalendarPopover";
import { APP_TOAST_EVENT, type AppToast } from "@/core/toasts/toastState";
import type { ToastMessage } from "@/core/toasts/types";
import { trackBulkDelete, trackBulkMove } from "@/diagnostics/analytics/analyticsEvents";
import { fixedDayMoves, moveMenuEntries, type BulkHandlers, type BulkItemKind } from "./bulkHandlers";
import MultiSelectFloatingBar from "./MultiSelectFloatingBar";
import { MultiSelectProvider, useMultiSelect, useRegisterBulkHandlers } from "./MultiSelectProvider";
import { PinMenu, pinMenuLeft } from "./PinMenu";
import MultiSelectDismissWatcher from "./MultiSelectDismissWatcher";
import SelectionToggle from "./SelectionToggle";

// The code loads outside the first bundle; loaded ahead, it draws at once, as after the panel's preload.
beforeAll(() => preloadCalendarPopover());

vi.mock("@/diagnostics/analytics/analyticsEvents", async (original) => ({
  ...(await original<typeof import("@/diagnostics/analytics/analyticsEvents")>()),
  trackBulkMove: vi.fn(),
  trackBulkDelete: vi.fn(),
}));

MotionGlobalConfig.skipAnimations = true;

// Whole rendered components with their first layout: on a machine busy with builds the first test of
// a file can pass the default five seconds.
vi.setConfig({ testTimeout: 20_000 });

describe("move menu entries", () => {
  const today = "2026-12-13";
  const tomorrow = "2026-12-14";
  it.each([
    { keys: [today, tomorrow], entries: ["today", "tomorrow", "plus_one", "inbox", "calendar_pick"] },
    { keys: ["inbox", "inbox"], entries: ["today", "tomorrow", "calendar_pick"] },
    { keys: [today], entries: ["tomorrow", "inbox", "calendar_pick"] },
    { keys: [tomorrow], entries: ["today", "plus_one", "inbox", "calendar_pick"] },
    { keys: ["inbox", "2026-12-01"], entries: ["today", "tomorrow", "inbox", "calendar_pick"] },
  ])("$keys", ({ keys, entries }) => {
    expect(moveMenuEntries(keys, today, tomorrow)).toEqual(entries);
  });
});

describe("moves to a fixed day", () => {
  it("reads each target when the move runs, so handlers made before midnight move to the new day", async () => {
    let today = "2026-12-13";
    const moved: string[] = [];
    const moves = fixedDayMoves((target) => () => void moved.push(target()), () => today);
    today = "2026-12-31";
    await moves.runMoveFadeToToday?.();
    await moves.runMoveFadeToTomorrow?.();
    await moves.runMoveFadeToInbox?.();
    await moves.runMoveFadeToDate?.("2027-02-03");
    expect(moved).toEqual(["2026-12-31", "2027-01-01", "inbox", "2027-02-03"]);
  });
});

type Item = { id: string; dateKey: string };

/** A list as the real ones behave: toggles on its items and a handler object for its kind. */
function FakeList({ kind, items, handlers }: { kind: BulkItemKind; items: Item[]; handlers: BulkHandlers }) {
  const selection = useMultiSelect();
  const selected =
    kind === "todo"
      ? selection.selectedTodoIds
      : kind === "memo"
        ? selection.selectedMemoIds
        : kind === "tray"
          ? selection.selectedTrayIds
          : selection.selectedTrayItemIds;
  const toggle =
    kind === "todo"
      ? selection.toggleTodo
      : kind === "memo"
        ? selection.toggleMemo
        : kind === "tray"
          ? selection.toggleTray
          : selection.toggleTrayItem;
  const registered = useMemo<BulkHandlers>(
    () => ({
      ...handlers,
      getMoveMenuSelectionItems: () => items.filter((item) => selected.has(item.id)).map(({ dateKey }) => ({ dateKey })),
      // A selected tray item stands for itself and the item stacked under it.
      ...(kind === "trayItem" ? { getEffectiveSelectedItemIds: () => [...selected].flatMap((id) => [id, `${id}-child`]) } : {}),
    }),
    [handlers, items, selected, kind],
  );
  useRegisterBulkHandlers(kind, registered);
  return (
    <ul>
      {items.map((item) => (
        <li key={item.id} data-widget={kind === "trayItem" ? "tray" : kind} className="group relative">
          {item.id}
          <SelectionToggle selected={selected.has(item.id)} toggle={() => toggle(item.id)} />
        </li>
      ))}
    </ul>
  );
}

function handlersFor() {
  return {
    runDeleteFade: vi.fn(),
    runMoveFadeToToday: vi.fn(async () => {}),
    runMoveFadeToDate: vi.fn(async () => {}),
    runMoveFadePlusOne: vi.fn(async () => {}),
    runMoveFadeToInbox: vi.fn(async () => {}),
  };
}

function Page({
  todo,
  memo,
  trayItem,
  onPickDate,
}: {
  todo: BulkHandlers;
  memo: BulkHandlers;
  trayItem: BulkHandlers;
  onPickDate?: (date: Date) => boolean;
}) {
  return (
    <I18nProvider>
      <MultiSelectProvider>
        <MultiSelectDismissWatcher />
        <p data-testid="empty">empty area</p>
        <input aria-label="field" />
        <FakeList kind="todo" handlers={todo} items={[{ id: "t-today", dateKey: "2026-12-13" }, { id: "t-tomorrow", dateKey: "2026-12-14" }]} />
        <FakeList kind="memo" handlers={memo} items={[{ id: "m-inbox", dateKey: "inbox" }]} />
        <FakeList kind="trayItem" handlers={trayItem} items={[{ id: "i-1", dateKey: "2026-12-13" }]} />
        <MultiSelectFloatingBar onPickDate={onPickDate} />
      </MultiSelectProvider>
    </I18nProvider>
  );
}

function select(name: string) {
  const row = screen.getByText(name).closest("li")!;
  fireEvent.click(row.querySelector("button[data-selection-toggle]")!);
}

const selectedToggles = () => screen.queryAllByRole("button", { name: "선택 해제" });

describe("selection and the bulk bar", () => {
  let todo: ReturnType<typeof handlersFor>;
  let memo: ReturnType<typeof handlersFor>;
  let trayItem: ReturnType<typeof handlersFor>;

  beforeEach(() => {
    vi.useFakeTimers({ now: new Date(2026, 11, 13, 9), toFake: ["Date", "performance"] });
    window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
    todo = handlersFor();
    memo = handlersFor();
    trayItem = handlersFor();
    vi.mocked(trackBulkMove).mockClear();
    vi.mocked(trackBulkDelete).mockClear();
  });

  afterEach(() => {
    vi.useRealTimers();
    window.localStorage.clear();
  });

  it("selects across kinds and moves everything to today, ignoring a click right after opening", async () => {
    render(<Page todo={todo} memo={memo} trayItem={trayItem} />);
    expect(screen.queryByRole("button", { name: "Move" })).toBeNull();
    select("t-tomorrow");
    select("m-inbox");
    select("i-1");
    expect(selectedToggles()).toHaveLength(3);

    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    const menu = await screen.findByRole("menu");
    expect(Array.from(menu.querySelectorAll("[role=menuitem]"), (item) => item.textContent)).toEqual([
      "Today",
      "Tomorrow",
      "Inbox",
      "Select date",
    ]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Today" }));
    expect(todo.runMoveFadeToToday).not.toHaveBeenCalled();

    vi.advanceTimersByTime(200);
    await act(async () => {
      fireEvent.click(screen.getByRole("menuitem", { name: "Today" }));
    });
    for (const handlers of [todo, memo, trayItem]) expect(handlers.runMoveFadeToToday).toHaveBeenCalledTimes(1);
    expect(trackBulkMove).toHaveBeenCalledWith("today", {
      todo_count: 1,
      memo_count: 1,
      tray_count: 0,
      tray_item_count: 2,
      total_count: 4,
    });
    expect(selectedToggles()).toHaveLength(0);
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
  });

  it("picks a date in a calendar beside the menu; Escape closes the calendar first, then the menu", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const onPickDate = vi.fn<(date: Date) => boolean>(() => true);
    render(<Page todo={todo} memo={memo} trayItem={trayItem} onPickDate={onPickDate} />);
    select("t-today");
    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    vi.advanceTimersByTime(200);
    fireEvent.click(await screen.findByRole("menuitem", { name: "Select date" }));
    expect(await screen.findByRole("dialog", { name: "Open calendar" })).toBeInTheDocument();

    fireEvent.keyDown(document.body, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getByRole("menu")).toBeInTheDocument();
    expect(selectedToggles()).toHaveLength(1);
    fireEvent.keyDown(document.body, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    expect(selectedToggles()).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    vi.advanceTimersByTime(200);
    fireEvent.click(await screen.findByRole("menuitem", { name: "Select date" }));
    await act(async () => {
      fireEvent.click(await screen.findByRole("button", { name: "Sunday, December 20th, 2026" }));
    });
    expect(onPickDate.mock.calls[0][0].toDateString()).toBe("Sun Dec 20 2026");
    expect(trackBulkMove).toHaveBeenCalledWith("calendar_pick", expect.objectContaining({ todo_count: 1 }));
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    vi.restoreAllMocks();
  });

  it("asks before deleting when the setting says so; cancelling keeps the selection", async () => {
    render(<Page todo={todo} memo={memo} trayItem={trayItem} />);
    select("t-today");
    select("m-inbox");
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("Delete 2 selected items?")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 250));
    });
    expect(screen.queryByText("Delete 2 selected items?")).toBeNull();
    expect(selectedToggles()).toHaveLength(2);
    expect(todo.runDeleteFade).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    const dialog = await screen.findByText("Delete 2 selected items?");
    fireEvent.click(dialog.closest("form")!.querySelector("button[type=submit]")!);
    await waitFor(() => expect(selectedToggles()).toHaveLength(0));
    expect(todo.runDeleteFade).toHaveBeenCalledWith(["t-today"]);
    expect(memo.runDeleteFade).toHaveBeenCalledWith(["m-inbox"]);
    expect(trayItem.runDeleteFade).not.toHaveBeenCalled();
    expect(trackBulkDelete).toHaveBeenCalledTimes(1);
  });

  it("deletes at once with confirmation off, tray items by their effective ids", async () => {
    window.localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify({ confirmBeforeDelete: false }));
    render(<Page todo={todo} memo={memo} trayItem={trayItem} />);
    select("i-1");
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(selectedToggles()).toHaveLength(0));
    expect(trayItem.runDeleteFade).toHaveBeenCalledWith(["i-1", "i-1-child"]);
  });

  // On a busy machine an action's end comes late: after the user has selected something else and
  // opened the menu for it. That end takes only what the action covered; the new selection and
  // its open menu stay until the user picks or closes it.
  it.each<{ action: string; start: () => Promise<void> }>([
    {
      action: "a delete",
      start: async () => {
        fireEvent.click(screen.getByRole("button", { name: "Delete" }));
      },
    },
    {
      action: "a move",
      start: async () => {
        fireEvent.click(screen.getByRole("button", { name: "Move" }));
        vi.advanceTimersByTime(200);
        fireEvent.click(await screen.findByRole("menuitem", { name: "Inbox" }));
      },
    },
  ])("$action that ends late leaves a newer selection and its open menu alone", async ({ start }) => {
    window.localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify({ confirmBeforeDelete: false }));
    let finish = () => {};
    const late = () => new Promise<void>((resolve) => (finish = resolve));
    todo.runDeleteFade.mockImplementation(late);
    todo.runMoveFadeToInbox.mockImplementation(late);
    render(<Page todo={todo} memo={memo} trayItem={trayItem} />);
    select("t-tomorrow");
    await start();
    await waitFor(() => expect(finish).not.toBe(undefined));

    // Meanwhile: the move's menu closed, another row selected, the menu opened for both.
    if (screen.queryByRole("menu")) fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    select("t-today");
    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    vi.advanceTimersByTime(200);
    const entries = () => Array.from(screen.queryByRole("menu")?.querySelectorAll("[role=menuitem]") ?? [], (item) => item.textContent);
    const shown = entries();
    expect(shown).toContain("Tomorrow");

    await act(async () => finish());
    await act(async () => undefined);
    expect(selectedToggles().map((toggle) => toggle.closest("li")!.firstChild!.textContent)).toEqual(["t-today"]);
    expect(entries()).toEqual(shown);
  });

  // The tray item kind's preparation is asked before any kind's delete starts; what it answers
  // runs in place of its own runDeleteFade, which would ask again.
  it("runs a kind's prepared delete in place of its runDeleteFade, after every preparation", async () => {
    window.localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify({ confirmBeforeDelete: false }));
    const order: string[] = [];
    todo.runDeleteFade.mockImplementation(() => void order.push("todo deleted"));
    const prepared = vi.fn(() => void order.push("items deleted as prepared"));
    const prepareDelete = vi.fn(async () => {
      order.push("items prepared");
      return prepared;
    });
    render(<Page todo={todo} memo={memo} trayItem={{ ...trayItem, prepareDelete }} />);
    select("t-today");
    select("i-1");
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(selectedToggles()).toHaveLength(0));
    expect(prepareDelete).toHaveBeenCalledWith(["i-1", "i-1-child"]);
    expect(order).toEqual(["items prepared", "todo deleted", "items deleted as prepared"]);
    expect(trayItem.runDeleteFade).not.toHaveBeenCalled();
    expect(trackBulkDelete).toHaveBeenCalledTimes(1);
  });

  // A kind that cannot act (no handler, one without the operation, a run that fails) or that
  // refuses (in its preparation or its run, having told the user itself), and a calendar pick the
  // page could not move: nothing is recorded, the selection stays for another try, and the bar
  // shows a refusal only when the kind has not, without asking to try again.
  it.each<{
    name: string;
    action: "Delete" | "Inbox" | "Select date";
    memoHandlers: (h: ReturnType<typeof handlersFor>) => BulkHandlers;
    pickMoves?: boolean;
    /** The todos' own run does not start. */
    untouched: boolean;
    toast: ToastMessage | null;
  }>([
    { name: "no delete of a selected kind", action: "Delete", memoHandlers: (h) => ({ ...h, runDeleteFade: undefined }), untouched: true, toast: { key: "deleteRefused", canRetry: false } },
    {
      name: "a failed delete",
      action: "Delete",
      memoHandlers: (h) => ({ ...h, runDeleteFade: vi.fn(async () => Promise.reject(new Error("no"))) }),
      untouched: false,
      toast: { key: "deleteRefused", canRetry: false },
    },
    { name: "a delete the kind refuses", action: "Delete", memoHandlers: (h) => ({ ...h, runDeleteFade: vi.fn(async () => false) }), untouched: false, toast: null },
    {
      name: "a delete refused in a kind's preparation",
      action: "Delete",
      memoHandlers: (h) => ({ ...h, prepareDelete: vi.fn(async () => false as const) }),
      untouched: true,
      toast: null,
    },
    {
      name: "no inbox move of a selected kind",
      action: "Inbox",
      memoHandlers: (h) => ({ ...h, runMoveFadeToInbox: undefined, runMoveFadeToDate: undefined }),
      untouched: true,
      toast: { key: "moveRefused", canRetry: false },
    },
    { name: "a move the kind refuses", action: "Inbox", memoHandlers: (h) => ({ ...h, runMoveFadeToInbox: vi.fn(async () => false) }), untouched: false, toast: null },
    { name: "a calendar pick that moved nothing", action: "Select date", memoHandlers: (h) => h, pickMoves: false, untouched: true, toast: null },
  ])("$name keeps the selection and records nothing", async ({ action, memoHandlers, pickMoves, untouched, toast }) => {
    window.localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify({ confirmBeforeDelete: false }));
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const toasts: Array<AppToast | null> = [];
    const onToast = (event: Event) => toasts.push((event as CustomEvent<AppToast | null>).detail);
    window.addEventListener(APP_TOAST_EVENT, onToast);
    const onPickDate = vi.fn(() => pickMoves ?? true);
    try {
      const handlers = memoHandlers(memo);
      render(<Page todo={todo} memo={handlers} trayItem={trayItem} onPickDate={onPickDate} />);
      select("t-today");
      select("m-inbox");
      if (action === "Delete") {
        fireEvent.click(screen.getByRole("button", { name: "Delete" }));
      } else {
        fireEvent.click(screen.getByRole("button", { name: "Move" }));
        await screen.findByRole("menu");
        vi.advanceTimersByTime(200);
        fireEvent.click(screen.getByRole("menuitem", { name: action }));
        if (action === "Select date") fireEvent.click(await screen.findByRole("button", { name: "Sunday, December 20th, 2026" }));
      }
      // The bar is busy from the click until the action has ended.
      await waitFor(() => expect(document.querySelector("[data-multiselect-bar] > div")).toHaveAttribute("aria-busy", "false"));
      expect(toasts.map((shown) => shown?.message ?? null)).toEqual(toast ? [toast] : []);
      expect(selectedToggles()).toHaveLength(2);
      const todoRun = action === "Delete" ? todo.runDeleteFade : todo.runMoveFadeToInbox;
      if (untouched) expect(todoRun).not.toHaveBeenCalled();
      expect(trackBulkDelete).not.toHaveBeenCalled();
      expect(trackBulkMove).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener(APP_TOAST_EVENT, onToast);
    }
  });

  it("keeps the selection on clicks on items and clears it on clicks elsewhere and on Escape, which it prevents", () => {
    render(<Page todo={todo} memo={memo} trayItem={trayItem} />);
    select("t-today");
    fireEvent.pointerDown(screen.getByText("m-inbox"));
    expect(selectedToggles()).toHaveLength(1);
    fireEvent.pointerDown(screen.getByTestId("empty"));
    expect(selectedToggles()).toHaveLength(0);

    select("t-today");
    const field = screen.getByRole("textbox", { name: "field" });
    field.focus();
    fireEvent.keyDown(field, { key: "Escape" });
    expect(selectedToggles()).toHaveLength(1);
    field.blur();
    const defaultAllowed = fireEvent.keyDown(document.body, { key: "Escape" });
    expect(defaultAllowed).toBe(false);
    expect(selectedToggles()).toHaveLength(0);
  });
});

describe("selection outside a provider", () => {
  it("is empty and its functions do nothing", () => {
    function Probe() {
      const selection = useMultiSelect();
      selection.toggleTodo("x");
      selection.clearSelection();
      return <p>{selection.selectedTodoIds.size}</p>;
    }
    render(<Probe />);
    expect(screen.getByText("0")).toBeInTheDocument();
  });

  it("clearing tray items that are not selected keeps the same set", () => {
    const seen: Array<ReadonlySet<string>> = [];
    function Probe() {
      const selection = useMultiSelect();
      seen.push(selection.selectedTrayItemIds);
      return (
        <>
          <button onClick={() => selection.toggleTrayItem("a")}>add</button>
          <button onClick={() => selection.clearTrayItemSelections(["zzz"])}>clear other</button>
          <button onClick={() => selection.clearTrayItemSelections(["a"])}>clear a</button>
        </>
      );
    }
    render(
      <MultiSelectProvider>
        <Probe />
      </MultiSelectProvider>,
    );
    fireEvent.click(screen.getByText("add"));
    const afterAdd = seen.at(-1)!;
    fireEvent.click(screen.getByText("clear other"));
    expect(seen.at(-1)).toBe(afterAdd);
    fireEvent.click(screen.getByText("clear a"));
    expect(seen.at(-1)!.size).toBe(0);
  });
});

describe("pin menu", () => {
  it.each([
    { trigger: { left: 100, width: 32 }, left: 48 },
    { trigger: { left: 2, width: 32 }, left: 8 },
    { trigger: { left: 330, width: 32 }, left: 216 },
  ])("places a 136 px menu for a trigger at $trigger.left", ({ trigger, left }) => {
    expect(pinMenuLeft(trigger, 136, { left: 0, right: 360 })).toBe(left);
  });

  it("offers Pin or Unpin, toggles and closes; Escape closes it first", () => {
    const toggle = vi.fn();
    const outer = vi.fn();
    const { rerender } = render(
      <I18nProvider>
        <PinMenu pinned={false} onTogglePin={toggle} footer={<span>footer line</span>} />
      </I18nProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "More" }));
    expect(screen.getByText("footer line")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("menuitem", { name: "Pin" }));
    expect(toggle).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();

    rerender(
      <I18nProvider>
        <PinMenu pinned onTogglePin={toggle} />
      </I18nProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "More" }));
    expect(screen.getByRole("menuitem", { name: "Unpin" })).toBeInTheDocument();
    document.addEventListener("keydown", outer);
    fireEvent.keyDown(document.body, { key: "Escape" });
    document.removeEventListener("keydown", outer);
    expect(outer).not.toHaveBeenCalled();
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
