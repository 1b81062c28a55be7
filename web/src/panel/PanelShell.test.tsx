// Proves the shell's open and close rules: hover on the handle opens, a click pins and unpins,
// Escape only unpins a pinned panel and only when nothing else in the page took it, focus gained opens with its grace against an early focus loss,
// the outside check, the edge drags with their clamps and the close after a release outside, and
// the handle position's clamps.

import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { useRef, useState, type ReactNode } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { preloadCalendarPopover } from "@/controls/calendar/LazyCalendarPopover";
import MultiSelectDismissWatcher from "@/controls/selection/MultiSelectDismissWatcher";
import MultiSelectFloatingBar from "@/controls/selection/MultiSelectFloatingBar";
import { MultiSelectProvider, useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import { PinMenu } from "@/controls/selection/PinMenu";
import { fireDrag } from "@/controls/testing/dropTransfer";
import SelectionToggle from "@/controls/selection/SelectionToggle";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { leaf, tray } from "@/trays/testing/trays";
import { TrayExpansionPanel } from "@/trays/TrayExpansionPanel";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { OMBRELUTE_OUTSIDE_INTERACTION_CHECK_EVENT } from "./panelGuards";
import { resetPanelGuardsForTests } from "./testing/panelGuards";
import { PanelShell } from "./PanelShell";
import { handleTopFor } from "./useHandleTop";

// The body's own listeners (its calendar follows the window's focus) are not the shell's.
vi.mock("./PanelBody", () => ({ PanelBody: () => <div className="ombrelute-scroll" /> }));

let frames: FrameRequestCallback[] = [];
let host: FakeHost | null = null;

function runFrames() {
  const pending = frames;
  frames = [];
  for (const callback of pending) callback(0);
}

const calls = {
  setIsOpen: vi.fn(),
  onPinnedChange: vi.fn(),
  onResize: vi.fn(),
  onResizeStart: vi.fn(),
  onResizeEnd: vi.fn(),
};

function Harness({ startOpen }: { startOpen: boolean }) {
  const [isOpen, setOpen] = useState(startOpen);
  const [box, setBox] = useState({ width: 345, height: 760, top: 20 });
  const pinned = useRef(false);
  return (
    <PanelShell
      isOpen={isOpen}
      setIsOpen={(value) => {
        calls.setIsOpen(value);
        if (value || !pinned.current) setOpen(value);
      }}
      {...box}
      onResize={(width, height, top) => {
        calls.onResize(width, height, top);
        setBox({ width, height, top });
      }}
      onResizeStart={calls.onResizeStart}
      onResizeEnd={(...args) => calls.onResizeEnd(...args.slice(0, 3))}
      onResetSize={() => undefined}
      onQuit={() => undefined}
      onExplicitClose={() => undefined}
      onPinnedChange={(value) => {
        calls.onPinnedChange(value);
        pinned.current = value;
      }}
    />
  );
}

/** The shell, with the rest of a page beside it when a test needs one. */
function renderShell(startOpen = false, page: ReactNode = null) {
  return render(
    <I18nProvider>
      <Harness startOpen={startOpen} />
      {page}
    </I18nProvider>,
  );
}

const handle = () => screen.getByRole("button", { name: /Ombrelute/ });
const isShownOpen = () => handle().getAttribute("aria-label") !== "Open Ombrelute";

beforeEach(() => {
  frames = [];
  resetPanelGuardsForTests();
  Object.values(calls).forEach((fn) => fn.mockReset());
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
  vi.spyOn(window, "innerWidth", "get").mockReturnValue(361);
  vi.spyOn(window, "innerHeight", "get").mockReturnValue(800);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("PanelShell opening and pinning", () => {
  it("opens on hover over the handle, pins on a click, closes on the next click", () => {
    renderShell(false);
    expect(handle().getAttribute("aria-label")).toBe("Open Ombrelute");
    fireEvent.mouseEnter(handle());
    expect(calls.setIsOpen).toHaveBeenLastCalledWith(true);
    expect(handle().getAttribute("aria-label")).toBe("Close Ombrelute");
    fireEvent.click(handle());
    expect(calls.onPinnedChange).toHaveBeenLastCalledWith(true);
    expect(handle().getAttribute("aria-label")).toBe("Unpin Ombrelute");
    fireEvent.click(handle());
    expect(calls.onPinnedChange).toHaveBeenLastCalledWith(false);
    expect(handle().getAttribute("aria-label")).toBe("Open Ombrelute");
  });

  it("Escape unpins and closes a pinned panel and leaves an unpinned one open", () => {
    renderShell(true);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(calls.setIsOpen).not.toHaveBeenCalled();
    fireEvent.click(handle());
    fireEvent.keyDown(window, { key: "Escape" });
    expect(calls.onPinnedChange).toHaveBeenLastCalledWith(false);
    expect(isShownOpen()).toBe(false);
  });

  it("opens 150 ms after files are dragged over the closed handle, not when the drag leaves first, and takes no drop", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    renderShell(false);
    const hit = document.querySelector("[data-ombrelute-handle-hit]")!;
    fireEvent.dragEnter(hit, { dataTransfer: { types: ["Files"], dropEffect: "none" } });
    fireEvent.dragLeave(hit);
    act(() => vi.advanceTimersByTime(200));
    expect(isShownOpen()).toBe(false);
    fireEvent.dragEnter(hit, { dataTransfer: { types: ["Files"], dropEffect: "none" } });
    act(() => vi.advanceTimersByTime(149));
    expect(isShownOpen()).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(isShownOpen()).toBe(true);
    // The handle takes no drop: one let go on it is refused, never reported to its source as taken.
    expect(fireEvent.drop(hit, { dataTransfer: { types: ["Files"], dropEffect: "none" } })).toBe(true);
  });

  // The web view enters the button, then leaves the hit area around it naming nothing.
  it("still opens when the drag's last move enters the handle's button", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    renderShell(false);
    const hit = document.querySelector("[data-ombrelute-handle-hit]")!;
    const files = { types: ["Files"], dropEffect: "none" };
    fireDrag("dragenter", hit, files);
    fireDrag("dragenter", handle(), files);
    fireDrag("dragleave", hit, files);
    act(() => vi.advanceTimersByTime(150));
    expect(isShownOpen()).toBe(true);
  });
});

describe("PanelShell edge resize", () => {
  function drag(edge: string, from: { x: number; y: number }, to: { x: number; y: number }, release = to) {
    fireEvent.mouseDown(document.querySelector(`[data-resize-grip="${edge}"]`)!, { clientX: from.x, clientY: from.y });
    fireEvent.mouseMove(window, { clientX: to.x, clientY: to.y });
    act(() => runFrames());
    fireEvent.mouseUp(window, { clientX: release.x, clientY: release.y });
  }

  it.each([
    ["left edge far left stops at 600", "left", { x: 16, y: 300 }, { x: -900, y: 300 }, [600, 760, 20]],
    ["left edge far right stops at 280", "left", { x: 16, y: 300 }, { x: 300, y: 300 }, [280, 760, 20]],
    ["top edge down stops at height 100", "top", { x: 100, y: 20 }, { x: 100, y: 2000 }, [345, 100, 680]],
    ["bottom edge down stops at the page's bottom", "bottom", { x: 100, y: 780 }, { x: 100, y: 5000 }, [345, 780, 20]],
  ])("%s, with one resize end", (_, edge, from, to, expected) => {
    renderShell(true);
    fireEvent.click(handle()); // pinned: the release point does not matter here
    drag(edge, from, to, { x: 200, y: 300 });
    expect(calls.onResizeStart).toHaveBeenCalledTimes(1);
    expect(calls.onResize).toHaveBeenLastCalledWith(...expected);
    expect(calls.onResizeEnd).toHaveBeenCalledTimes(1);
    expect(calls.onResizeEnd).toHaveBeenCalledWith(...expected);
  });

  it("a release outside the body closes an unpinned panel", () => {
    renderShell(true);
    drag("left", { x: 16, y: 300 }, { x: 60, y: 300 }, { x: 2, y: 300 });
    expect(isShownOpen()).toBe(false);
  });
});

describe("PanelShell focus and outside check inside the host", () => {
  function nativeHost(focused: boolean, cursor: [number, number]) {
    host = installFakeHost();
    host.handle("plugin:window|is_focused", () => focused);
    host.handle("plugin:window|outer_position", () => ({ x: 1000, y: 0 }));
    host.handle("plugin:window|outer_size", () => ({ width: 361, height: 800 }));
    host.handle("plugin:window|inner_size", () => ({ width: 361, height: 800 }));
    host.handle("plugin:window|current_monitor", () => null);
    host.handle("plugin:window|set_ignore_cursor_events", () => null);
    host.handle("get_global_cursor_position", () => cursor);
  }

  it("focus gained opens the closed panel; a loss within 600 ms keeps it, a later one closes it", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: 1_000_000 });
    nativeHost(true, [0, 0]);
    renderShell(false);
    await vi.waitFor(() => expect(host!.listenerCount("shell://window-focus-changed")).toBe(1));
    vi.setSystemTime(1_000_000);
    act(() => host!.dispatch("shell://window-focus-changed", { label: "main", focused: true }));
    expect(isShownOpen()).toBe(true);
    vi.setSystemTime(1_000_599);
    act(() => host!.dispatch("shell://window-focus-changed", { label: "main", focused: false }));
    expect(isShownOpen()).toBe(true);
    vi.setSystemTime(1_000_600);
    act(() => host!.dispatch("shell://window-focus-changed", { label: "main", focused: false }));
    expect(isShownOpen()).toBe(false);
  });

  it.each([
    ["cursor outside the panel", true, [1000 + 2, 400], false],
    ["cursor on the body", true, [1000 + 100, 400], true],
    ["window without the focus", false, [1000 + 100, 400], false],
  ] as const)("the outside check with the %s leaves the panel open: %s", async (_, focused, cursor, staysOpen) => {
    nativeHost(focused, [...cursor]);
    renderShell(true);
    act(() => {
      window.dispatchEvent(new Event(OMBRELUTE_OUTSIDE_INTERACTION_CHECK_EVENT));
    });
    if (staysOpen) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(isShownOpen()).toBe(true);
    } else {
      await vi.waitFor(() => expect(isShownOpen()).toBe(false));
    }
  });
});

describe("handleTopFor", () => {
  it.each([
    ["a 1,080 monitor at the top: its middle", 0, 1080, 0, 1, 1080, 540],
    ["kept 72 px from the top", 0, 1080, 600, 1, 1080, 72],
    ["kept 72 px from the bottom", 0, 1080, -600, 1, 1080, 1008],
    ["scale 1.5", 0, 1620, 0, 1.5, 1080, 540],
    ["a page of 144 or less: its middle", 0, 1080, 0, 1, 144, 72],
    ["a centre that is not a number: the page's middle", 0, NaN, 0, 1, 800, 400],
  ])("%s", (_, monitorY, monitorHeight, windowY, ratio, k, expected) => {
    expect(handleTopFor(monitorY, monitorHeight, windowY, ratio, k)).toBe(expected);
  });
});

describe("PanelShell Escape after the page's own", () => {
  // A todo with its selection circle and pin menu, the bulk bar with its calendar, and an open
  // tray: all that can take an Escape before the pinned panel does.
  function Page({ withTray }: { withTray: boolean }) {
    const selection = useMultiSelect();
    const [trayOpen, setTrayOpen] = useState(withTray);
    return (
      <>
        <div data-widget="todo" className="group relative">
          water the plants
          <SelectionToggle selected={selection.selectedTodoIds.has("t1")} toggle={() => selection.toggleTodo("t1")} />
          <PinMenu pinned={false} onTogglePin={() => undefined} />
        </div>
        <MultiSelectFloatingBar onPickDate={() => false} />
        {trayOpen ? (
          <TrayExpansionPanel
            tray={tray("T", [leaf("note"), leaf("other", { order: 1 })])}
            arrowLeft={40}
            focusViewerEnabled
            onClose={() => setTrayOpen(false)}
          />
        ) : null}
      </>
    );
  }

  const selectTodo = () => fireEvent.click(screen.getByRole("button", { name: "선택" }));
  const selectedCount = () => screen.queryAllByRole("button", { name: "선택 해제" }).length;
  const trayMode = () => document.querySelector("[data-today-tray-expansion]")?.getAttribute("data-tray-panel-mode") ?? "closed";
  const openMoveMenu = async () => {
    fireEvent.click(screen.getByRole("button", { name: "Move" }));
    act(() => runFrames());
    return screen.findByRole("menu");
  };
  const calendar = () => screen.queryByRole("dialog", { name: "Open calendar" });

  beforeAll(() => preloadCalendarPopover());
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["performance"] });
    MotionGlobalConfig.skipAnimations = true;
    window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
  });
  afterEach(() => {
    MotionGlobalConfig.skipAnimations = false;
    window.localStorage.clear();
  });

  type Case = {
    what: string;
    /** Puts the page in the state. */
    prepare: () => Promise<void> | void;
    /** Whatever the Escape should have done to the page, once it has. */
    after: () => Promise<void> | void;
    panelStays: boolean;
    withTray?: boolean;
    escape?: KeyboardEventInit;
  };
  it.each<Case>([
    {
      what: "a selection: cleared",
      prepare: selectTodo,
      after: () => expect(selectedCount()).toBe(0),
      panelStays: true,
    },
    {
      what: "an open pin menu: closed, the selection kept",
      prepare: () => {
        selectTodo();
        fireEvent.click(screen.getByRole("button", { name: "More" }));
        expect(screen.getByRole("menuitem", { name: "Pin" })).toBeInTheDocument();
      },
      after: () => {
        expect(screen.queryByRole("menuitem", { name: "Pin" })).toBeNull();
        expect(selectedCount()).toBe(1);
      },
      panelStays: true,
    },
    {
      what: "the bulk bar's move menu: closed, the selection kept",
      prepare: async () => {
        selectTodo();
        await openMoveMenu();
      },
      after: async () => {
        await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
        expect(selectedCount()).toBe(1);
      },
      panelStays: true,
    },
    {
      what: "the move menu's calendar: closed, the menu kept",
      prepare: async () => {
        selectTodo();
        await openMoveMenu();
        act(() => vi.advanceTimersByTime(200)); // past the menu's guard against the opening click
        fireEvent.click(screen.getByRole("menuitem", { name: "Select date" }));
        expect(await screen.findByRole("dialog", { name: "Open calendar" })).toBeInTheDocument();
      },
      after: async () => {
        await waitFor(() => expect(calendar()).toBeNull());
        expect(screen.getByRole("menu")).toBeInTheDocument();
        expect(selectedCount()).toBe(1);
      },
      panelStays: true,
    },
    {
      what: "the delete question: cancelled, the selection kept",
      prepare: async () => {
        selectTodo();
        fireEvent.click(screen.getByRole("button", { name: "Delete" }));
        expect(await screen.findByText("Delete 1 selected item?")).toBeInTheDocument();
      },
      after: async () => {
        await waitFor(() => expect(screen.queryByText("Delete 1 selected item?")).toBeNull());
        expect(selectedCount()).toBe(1);
      },
      panelStays: true,
    },
    {
      what: "a tray item in the focus viewer: back to browsing",
      prepare: () => {
        fireEvent.click(document.querySelector('[data-tray-expansion-item="note"]')!);
        expect(trayMode()).toBe("focus");
      },
      after: () => expect(trayMode()).toBe("browse"),
      panelStays: true,
      withTray: true,
    },
    {
      what: "an open tray panel: closed",
      prepare: () => expect(trayMode()).toBe("browse"),
      after: () => expect(trayMode()).toBe("closed"),
      panelStays: true,
      withTray: true,
    },
    {
      what: "an input method ending its composition: nothing",
      prepare: () => undefined,
      after: () => undefined,
      panelStays: true,
      escape: { isComposing: true },
    },
    { what: "nothing open: the panel unpins and closes", prepare: () => undefined, after: () => undefined, panelStays: false },
  ])("Escape with $what", async ({ prepare, after, panelStays, withTray = false, escape }) => {
    renderShell(true, (
      <MultiSelectProvider>
        <MultiSelectDismissWatcher />
        <Page withTray={withTray} />
      </MultiSelectProvider>
    ));
    // Pinned first: the shell's Escape is then older than everything the page opens.
    fireEvent.click(handle());
    await prepare();
    calls.onPinnedChange.mockClear();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape", ...escape });
    await after();
    expect(calls.onPinnedChange).toHaveBeenCalledTimes(panelStays ? 0 : 1);
    expect(handle().getAttribute("aria-label")).toBe(panelStays ? "Unpin Ombrelute" : "Open Ombrelute");
  });
});
