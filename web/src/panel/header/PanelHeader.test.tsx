// The panel header and its more menu: the header drags the window while its buttons stay buttons,
// the menu's place, fade, overlay lock and close requests, the section switches, the board entry,
// the unread dot, and the analytics each control reports.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { NotificationsUnreadProvider, useNotificationsUnread } from "@/diagnostics/NotificationsUnreadProvider";
import { namedEvents, stubCollectEndpoint, type CollectFetch } from "@/diagnostics/analytics/testing/collectEndpoint";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { OmbreluteOpenProvider } from "@/controls/ombreluteOpen";
import {
  isHeaderMoreMenuFocusGraceActive,
  isOmbreluteOverlayLocked,
  isTrayNavOutsideCloseSuppressActive,
} from "../panelGuards";
import { resetPanelGuardsForTests } from "../testing/panelGuards";
import type { WidgetVisibility } from "../sectionOrder";
import { PanelHeader } from "./PanelHeader";


let collect: CollectFetch;
const tracked = () => namedEvents(collect);

let frames: FrameRequestCallback[] = [];
let host: FakeHost | null = null;
const ALL_ON: WidgetVisibility = { todo: true, memo: true, tray: true };

function runFrames() {
  act(() => frames.splice(0).forEach((callback) => callback(0)));
}

function ReadButton() {
  const { markAsViewed } = useNotificationsUnread();
  return <button onClick={markAsViewed}>read notices</button>;
}

function Harness({ open = true, callbacks }: { open?: boolean; callbacks: Record<string, ReturnType<typeof vi.fn>> }) {
  const [visibility, setVisibility] = useState<WidgetVisibility>(ALL_ON);
  return (
    <OmbreluteOpenProvider value={open}>
      <div data-ombrelute="">
        <PanelHeader
          onSettingsClick={callbacks.onSettingsClick}
          onClose={callbacks.onClose}
          onOpenIntegratedBoard={callbacks.onOpenIntegratedBoard}
          widgetVisibility={visibility}
          onWidgetVisibilityChange={(next) => {
            callbacks.onWidgetVisibilityChange(next);
            setVisibility(next);
          }}
        />
      </div>
      <ReadButton />
    </OmbreluteOpenProvider>
  );
}

function renderHeader(open = true) {
  const callbacks = {
    onSettingsClick: vi.fn(),
    onClose: vi.fn(),
    onOpenIntegratedBoard: vi.fn(),
    onWidgetVisibilityChange: vi.fn(),
  };
  const wrap = (node: ReactNode) => (
    <I18nProvider>
      <NotificationsUnreadProvider>{node}</NotificationsUnreadProvider>
    </I18nProvider>
  );
  const view = render(wrap(<Harness open={open} callbacks={callbacks} />));
  const setOpen = (value: boolean) => view.rerender(wrap(<Harness open={value} callbacks={callbacks} />));
  return { ...view, callbacks, setOpen };
}

const moreButton = () => screen.getByRole("button", { name: "Add widget" });
const menu = () => screen.queryByRole("menu");

function openMenu() {
  fireEvent.click(moreButton());
  runFrames();
  return screen.getByRole("menu");
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  collect = stubCollectEndpoint();
  frames = [];
  resetPanelGuardsForTests();
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("PanelHeader", () => {
  it("is a window drag region whose buttons are not, each button in a strip kept out of dragging", () => {
    const { container } = renderHeader();
    const header = container.querySelector("[data-ombrelute-header]")!;
    expect(header.hasAttribute("data-drag-region")).toBe(true);
    expect(header.getAttribute("data-ombrelute-drag-region")).toBe("");
    const buttons = within(header as HTMLElement).getAllByRole("button");
    expect(buttons.map((button) => button.getAttribute("aria-label"))).toEqual(["Add widget", "Settings", "Close"]);
    for (const button of buttons) {
      expect(button.closest("[data-ombrelute-drag-region]")).toBe(header);
      expect(button.hasAttribute("data-ombrelute-drag-region")).toBe(false);
    }
  });

  it("reports and hands on the settings and close clicks", () => {
    const { callbacks } = renderHeader();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(callbacks.onSettingsClick).toHaveBeenCalledOnce();
    expect(callbacks.onClose).toHaveBeenCalledOnce();
    expect(tracked()).toEqual([["click_header_settings"], ["click_header_hide"]]);
  });

  it("shows the unread dot on the settings button and drops it live when the notices are read", async () => {
    const { container } = renderHeader();
    const settings = screen.getByRole("button", { name: "Settings" });
    await vi.waitFor(() => expect(settings.querySelector("[data-unread-dot]")).not.toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "read notices" }));
    expect(container.querySelector("[data-unread-dot]")).toBeNull();
  });

  it("opens the menu with its graces, the lock and the mouse taken back, and reports the click", () => {
    host = installFakeHost();
    host.handle("plugin:window|set_ignore_cursor_events", () => null);
    renderHeader();
    expect(moreButton().getAttribute("aria-expanded")).toBe("false");
    openMenu();
    expect(moreButton().getAttribute("aria-expanded")).toBe("true");
    expect(tracked()).toEqual([["click_header_more"]]);
    expect(isHeaderMoreMenuFocusGraceActive()).toBe(true);
    expect(isTrayNavOutsideCloseSuppressActive()).toBe(true);
    expect(isOmbreluteOverlayLocked()).toBe(true);
    return vi.waitFor(() =>
      expect(host!.callsOf("plugin:window|set_ignore_cursor_events").map((call) => call.args)).toContainEqual(
        expect.objectContaining({ value: false }),
      ),
    );
  });

  it("closes an open menu and ends its lock when the panel closes", () => {
    const { setOpen } = renderHeader();
    openMenu();
    setOpen(false);
    expect(menu()).toBeNull();
    expect(isOmbreluteOverlayLocked()).toBe(false);
  });
});

describe("HeaderMoreMenu", () => {
  it("sits 4 pixels below the more button, at the panel body's left edge", () => {
    const { container } = renderHeader();
    vi.spyOn(moreButton(), "getBoundingClientRect").mockReturnValue(new DOMRect(20, 2, 32, 32));
    vi.spyOn(container.querySelector("[data-ombrelute]")!, "getBoundingClientRect").mockReturnValue(new DOMRect(8, 0, 345, 760));
    const shown = openMenu();
    expect(shown.style.top).toBe("38px");
    expect(shown.style.left).toBe("8px");
    expect(shown.parentElement).toBe(document.body);
  });

  it("fades in one frame after opening and fades out for 200 ms before it closes", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    renderHeader();
    fireEvent.click(moreButton());
    expect(menu()!.style.opacity).toBe("0");
    runFrames();
    expect(menu()!.style.opacity).toBe("1");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(menu()!.style.opacity).toBe("0");
    expect(isOmbreluteOverlayLocked()).toBe(true);
    act(() => vi.advanceTimersByTime(199));
    expect(menu()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(menu()).toBeNull();
    expect(isOmbreluteOverlayLocked()).toBe(false);
  });

  it("keeps Escape from the panel's own handlers and closes on a press outside, not inside", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const shellEscape = vi.fn();
    const pagePress = vi.fn();
    window.addEventListener("keydown", shellEscape);
    document.addEventListener("mousedown", pagePress);
    try {
      renderHeader();
      const shown = openMenu();
      fireEvent.mouseDown(within(shown).getByText("Widget settings"));
      expect(pagePress).not.toHaveBeenCalled();
      act(() => vi.advanceTimersByTime(300));
      expect(menu()).not.toBeNull();

      fireEvent.mouseDown(document.querySelector("[data-header-more-layer]")!);
      act(() => vi.advanceTimersByTime(200));
      expect(menu()).toBeNull();

      openMenu();
      fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
      act(() => vi.advanceTimersByTime(200));
      expect(menu()).toBeNull();
      expect(shellEscape).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener("keydown", shellEscape);
      document.removeEventListener("mousedown", pagePress);
    }
  });

  it("opens the integrated board and closes", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { callbacks } = renderHeader();
    fireEvent.click(within(openMenu()).getByRole("menuitem", { name: "Open integrated board" }));
    expect(callbacks.onOpenIntegratedBoard).toHaveBeenCalledOnce();
    act(() => vi.advanceTimersByTime(200));
    expect(menu()).toBeNull();
  });

  it.each([
    ["row", "To-do widget", "todo", "toggle_todo_widget"],
    ["switch", "Memo widget", "memo", "toggle_memo_widget"],
    ["row", "Tray widget", "tray", "toggle_tray_widget"],
  ] as const)("a click on the %s of %s flips that section once, reports it, and leaves the menu open", (target, label, key, event) => {
    const { callbacks } = renderHeader();
    const shown = openMenu();
    const row = within(shown).getByRole("menuitemcheckbox", { name: label });
    fireEvent.click(target === "row" ? row : within(row).getByRole("switch"));
    expect(callbacks.onWidgetVisibilityChange).toHaveBeenCalledExactlyOnceWith({ ...ALL_ON, [key]: false });
    expect(tracked().at(-1)).toEqual([event, { enabled: false }]);
    expect(row.getAttribute("aria-checked")).toBe("false");
    expect(within(row).getByRole("switch").getAttribute("aria-checked")).toBe("false");
    fireEvent.click(row);
    expect(callbacks.onWidgetVisibilityChange).toHaveBeenLastCalledWith(ALL_ON);
    expect(menu()).not.toBeNull();
  });

  it("still works with every section switched off", () => {
    const { callbacks } = renderHeader();
    const shown = openMenu();
    for (const label of ["To-do widget", "Memo widget", "Tray widget"]) {
      fireEvent.click(within(shown).getByRole("menuitemcheckbox", { name: label }));
    }
    expect(callbacks.onWidgetVisibilityChange).toHaveBeenLastCalledWith({ todo: false, memo: false, tray: false });
    fireEvent.click(within(shown).getByRole("menuitemcheckbox", { name: "Memo widget" }));
    expect(callbacks.onWidgetVisibilityChange).toHaveBeenLastCalledWith({ todo: false, memo: true, tray: false });
  });
});
