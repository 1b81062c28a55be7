// The settings view: the record read once and written on open and after each change, the switches
// and what each one reports, launch at login reaching the system's entry, the language and theme,
// the display choice with its labels and its re-docking, links, the notices bell and the quit
// confirmation.

import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { ThemeWrapper } from "@/core/theme/ThemeWrapper";
import { NotificationsUnreadProvider } from "@/diagnostics/NotificationsUnreadProvider";
import { namedEvents, stubCollectEndpoint, type CollectFetch } from "@/diagnostics/analytics/testing/collectEndpoint";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { isMonitorSwitchOutsideCloseSuppressActive } from "../panelGuards";
import { resetPanelGuardsForTests } from "../testing/panelGuards";
import type { MonitorInfo } from "./monitorChoice";
import { MONITOR_TARGET_CHANGED_EVENT, SettingsView } from "./SettingsView";
import { installFakeAutostart } from "./testing/fakeAutostart";


const SETTINGS_KEY = "ombrelute-settings";
const monitor = (id: string, isPrimary = false): MonitorInfo => ({ id, name: null, width: 1920, height: 1080, scaleFactor: 1, isPrimary });
const TWO_MONITORS = [monitor("0,0,1920,1080@1", true), monitor("1920,0,1920,1080@1")];

let collect: CollectFetch;
const tracked = () => namedEvents(collect);

let host: FakeHost | null = null;
let frames: FrameRequestCallback[] = [];

function nativeHost(monitors: MonitorInfo[] | "fails" = TWO_MONITORS): FakeHost {
  host = installFakeHost();
  host.handle("list_monitors", () => {
    if (monitors === "fails") throw "main window not found";
    return monitors;
  });
  host.handle("resize_ombrelute", () => null);
  host.handle("plugin:opener|open_url", () => null);
  host.handle("plugin:event|emit", () => null);
  return host;
}

function storedSettings(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? "null") as Record<string, unknown>;
}

async function renderView(props: Partial<Parameters<typeof SettingsView>[0]> = {}) {
  const callbacks = {
    onBack: vi.fn(),
    onHideWindow: vi.fn(),
    onQuit: vi.fn(),
    onResetSize: vi.fn(),
    onOpenNotifications: vi.fn(),
  };
  const view = render(
    <I18nProvider>
      <ThemeWrapper>
        <NotificationsUnreadProvider>
          <SettingsView {...callbacks} sidebarWidth={400} {...props} />
        </NotificationsUnreadProvider>
      </ThemeWrapper>
    </I18nProvider>,
  );
  await act(async () => {});
  return { ...view, callbacks };
}

const switchNamed = (name: string) => screen.getByRole("switch", { name });

function dropdownOptions(name: string) {
  fireEvent.click(screen.getByRole("button", { name }));
  return within(screen.getByRole("listbox", { name })).getAllByRole("option");
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  document.documentElement.className = "";
  collect = stubCollectEndpoint();
  frames = [];
  resetPanelGuardsForTests();
  // The theme provider asks for the system's colour scheme, which the test document lacks.
  window.matchMedia = vi.fn().mockReturnValue({
    matches: false,
    addListener: () => undefined,
    removeListener: () => undefined,
  }) as unknown as typeof window.matchMedia;
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("SettingsView record", () => {
  it.each([
    ["nothing stored", null, { confirmBeforeDelete: true, alwaysUseDefaultSize: true, launchAtStartup: true, targetMonitor: "auto" }],
    [
      "a partial record",
      JSON.stringify({ confirmBeforeDelete: false, kept: 1 }),
      { confirmBeforeDelete: false, alwaysUseDefaultSize: true, launchAtStartup: true, targetMonitor: "auto", kept: 1 },
    ],
  ])("writes the whole record back when it opens: %s", async (_, stored, expected) => {
    if (stored) localStorage.setItem(SETTINGS_KEY, stored);
    await renderView();
    expect(storedSettings()).toEqual(expected);
  });

  it.each([
    ["Confirm before deleting", "confirmBeforeDelete", "toggle_confirm_delete"],
    ["Launch with default size", "alwaysUseDefaultSize", "toggle_default_size_start"],
  ])("the switch %s flips, reports and saves its field", async (label, field, event) => {
    await renderView();
    fireEvent.click(switchNamed(label));
    expect(switchNamed(label).getAttribute("aria-checked")).toBe("false");
    expect(storedSettings()[field]).toBe(false);
    fireEvent.click(switchNamed(label));
    expect(storedSettings()[field]).toBe(true);
    expect(tracked()).toEqual([
      [event, { enabled: false }],
      [event, { enabled: true }],
    ]);
  });

  it("shows neither launch at login nor the display choice outside the native host", async () => {
    await renderView();
    expect(screen.queryByRole("switch", { name: "Launch on startup" })).toBeNull();
    expect(screen.queryByText("Display")).toBeNull();
  });
});

describe("SettingsView launch at login", () => {
  it.each([
    ["works", "none", false],
    ["fails", "all", true],
  ] as const)("switching it off when the extension %s shows and stores off", async (_, failing, systemAfter) => {
    const autostart = installFakeAutostart(nativeHost(), true, failing);
    await renderView();
    fireEvent.click(switchNamed("Launch on startup"));
    await vi.waitFor(() => expect(host!.callsOf("plugin:autostart|is_enabled")).toHaveLength(1));
    await act(async () => {});
    expect(autostart.enabled).toBe(systemAfter);
    expect(switchNamed("Launch on startup").getAttribute("aria-checked")).toBe("false");
    expect(storedSettings().launchAtStartup).toBe(false);
    expect(tracked()).toEqual([["toggle_auto_start", { enabled: false }]]);
  });

  it("switching it on enables the system's entry", async () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ launchAtStartup: false }));
    const autostart = installFakeAutostart(nativeHost(), false);
    await renderView();
    fireEvent.click(switchNamed("Launch on startup"));
    await vi.waitFor(() => expect(autostart.enabled).toBe(true));
    expect(storedSettings().launchAtStartup).toBe(true);
  });
});

describe("SettingsView display", () => {
  it.each([
    ["one monitor", null, "auto", [TWO_MONITORS[0]]],
    ["an unreadable list", null, "auto", "fails"],
    ["two monitors, auto", "Auto", "auto", TWO_MONITORS],
    ["two monitors, primary set by hand", "Auto", "primary", TWO_MONITORS],
    ["two monitors, an id no longer listed", "Auto", "0,0,800,600@1", TWO_MONITORS],
    ["two monitors, the second chosen", "Display 2", "1920,0,1920,1080@1", TWO_MONITORS],
  ] as const)("with %s the display choice reads %s", async (_, label, target, monitors) => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ targetMonitor: target }));
    installFakeAutostart(nativeHost(monitors === "fails" ? "fails" : [...monitors]), true);
    await renderView();
    const button = screen.queryByRole("button", { name: "Display" });
    if (label === null) {
      expect(button).toBeNull();
      return;
    }
    expect(button!.textContent).toBe(label);
    const options = dropdownOptions("Display");
    expect(options.map((option) => option.textContent)).toEqual(["Auto", "Display 1", "Display 2"]);
    expect(options.filter((option) => option.getAttribute("aria-selected") === "true").map((option) => option.textContent)).toEqual(
      target === "1920,0,1920,1080@1" ? ["Display 2"] : target === "auto" ? ["Auto"] : [],
    );
  });

  it("choosing a monitor saves it, holds the panel open, re-docks and then announces the change", async () => {
    installFakeAutostart(nativeHost(), true);
    const announced = vi.fn();
    window.addEventListener(MONITOR_TARGET_CHANGED_EVENT, announced);
    try {
      await renderView();
      fireEvent.click(dropdownOptions("Display")[2]);
      expect(storedSettings().targetMonitor).toBe("1920,0,1920,1080@1");
      expect(isMonitorSwitchOutsideCloseSuppressActive()).toBe(true);
      expect(screen.queryByRole("listbox")).toBeNull();
      expect(screen.getByRole("button", { name: "Display" }).textContent).toBe("Display 2");
      await vi.waitFor(() => expect(host!.callsOf("resize_ombrelute")).toHaveLength(1));
      expect(host!.callsOf("resize_ombrelute")[0].args).toEqual({
        payload: expect.objectContaining({ sidebar_width: 400, target_monitor: "1920,0,1920,1080@1" }),
      });
      await vi.waitFor(() => expect(frames.length).toBeGreaterThan(0));
      expect(announced).not.toHaveBeenCalled();
      act(() => frames.splice(0).forEach((callback) => callback(0)));
      expect(announced).toHaveBeenCalledOnce();
    } finally {
      window.removeEventListener(MONITOR_TARGET_CHANGED_EVENT, announced);
    }
  });
});

describe("SettingsView dropdown, language and theme", () => {
  it("switches the language and relabels the page", async () => {
    await renderView();
    expect(screen.getByRole("button", { name: "Language" }).textContent).toBe("English");
    expect(screen.getByRole("button", { name: "Language" }).id).toBe("settings-locale-trigger");
    const options = dropdownOptions("Language");
    expect(screen.getByRole("listbox").getAttribute("aria-labelledby")).toBe("settings-locale-trigger");
    expect(options.map((option) => option.textContent)).toEqual(["Korean", "English"]);
    fireEvent.click(options[0]);
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe("ko");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("설정");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  // One row is highlighted while the list is open: the pointer's, else the current language's.
  it("highlights the pointer's row or the current language's, and turns the chevron while open", async () => {
    await renderView();
    const chevron = () => screen.getByRole("button", { name: "Language" }).querySelector("svg")!;
    const highlightedRows = () =>
      within(screen.getByRole("listbox")).getAllByRole("option").filter((option) => option.hasAttribute("data-highlighted")).map((option) => option.textContent);
    expect(chevron().style.transform).toBe("none");
    const [korean, english] = dropdownOptions("Language");
    expect(chevron().style.transform).toBe("rotate(180deg)");
    expect(highlightedRows()).toEqual(["English"]);
    fireEvent.mouseEnter(korean);
    expect(highlightedRows()).toEqual(["Korean"]);
    fireEvent.mouseLeave(korean);
    fireEvent.mouseEnter(english);
    expect(highlightedRows()).toEqual(["English"]);
    fireEvent.mouseLeave(english);
    fireEvent.mouseEnter(korean);
    fireEvent.mouseLeave(korean);
    fireEvent.mouseLeave(screen.getByRole("listbox"));
    expect(highlightedRows()).toEqual(["English"]);
    fireEvent.mouseEnter(korean);
    fireEvent.click(screen.getByRole("button", { name: "Language" }));
    expect(chevron().style.transform).toBe("none");
    dropdownOptions("Language");
    expect(highlightedRows()).toEqual(["English"]);
  });

  it("closes the list on Escape without the key reaching the panel, and on a press outside; a left list loses its highlight", async () => {
    const panelKeys = vi.fn();
    window.addEventListener("keydown", panelKeys);
    try {
      await renderView();
      const [korean] = dropdownOptions("Language");
      fireEvent.mouseEnter(korean);
      expect(korean.hasAttribute("data-highlighted")).toBe(true);
      fireEvent.mouseLeave(korean);
      expect(korean.hasAttribute("data-highlighted")).toBe(false);
      fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
      expect(screen.queryByRole("listbox")).toBeNull();
      expect(panelKeys).not.toHaveBeenCalled();
      dropdownOptions("Language");
      fireEvent.pointerDown(screen.getByText("General"));
      expect(screen.queryByRole("listbox")).toBeNull();
      expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe("en");
    } finally {
      window.removeEventListener("keydown", panelKeys);
    }
  });

  it("shows light when no theme is stored and switches the page to dark", async () => {
    await renderView();
    expect(screen.getByRole("radio", { name: "Light" })).toHaveProperty("checked", true);
    expect(screen.getAllByRole("radio").map((radio) => radio.getAttribute("name"))).toEqual(["theme", "theme"]);
    fireEvent.click(screen.getByRole("radio", { name: "Dark" }));
    await vi.waitFor(() => expect(document.documentElement.classList.contains("dark")).toBe(true));
    expect(localStorage.getItem("ombrelute-theme")).toBe("dark");
    expect(screen.getByRole("radio", { name: "Dark" })).toHaveProperty("checked", true);
  });
});

describe("SettingsView actions", () => {
  it("back, close and the bell: the bell reports, marks the notices read and opens them", async () => {
    const { callbacks } = await renderView();
    const bell = screen.getByRole("button", { name: "What's new" });
    await vi.waitFor(() => expect(bell.querySelector("[data-unread-dot]")).not.toBeNull());
    fireEvent.click(bell);
    expect(bell.querySelector("[data-unread-dot]")).toBeNull();
    expect(tracked()).toEqual([["click_settings_notification"]]);
    expect(callbacks.onOpenNotifications).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(callbacks.onBack).toHaveBeenCalledOnce();
    expect(callbacks.onHideWindow).toHaveBeenCalledOnce();
  });

  it("resets the size only when it can", async () => {
    const { callbacks, unmount } = await renderView();
    fireEvent.click(screen.getByRole("button", { name: "Reset to default size" }));
    expect(callbacks.onResetSize).toHaveBeenCalledOnce();
    expect(tracked()).toEqual([["click_reset_to_default_size"]]);
    unmount();
    await renderView({ onResetSize: undefined, onQuit: undefined });
    expect(screen.queryByRole("button", { name: "Reset to default size" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Quit Ombrelute" })).toBeNull();
  });

  it.each([
    ["outside the host", false],
    ["inside the host", true],
  ])("opens links itself %s", async (_, native) => {
    if (native) installFakeAutostart(nativeHost(), true);
    const opened = vi.spyOn(window, "open").mockImplementation(() => null);
    await renderView();
    const link = screen.getByRole("link", { name: "Terms of service" });
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    const href = link.getAttribute("href");
    if (native) {
      await vi.waitFor(() => expect(host!.callsOf("plugin:opener|open_url").map((call) => call.args)).toEqual([{ url: href }]));
      expect(opened).not.toHaveBeenCalled();
    } else {
      expect(opened).toHaveBeenCalledWith(href, "_blank", "noopener,noreferrer");
    }
  });

  it("quits only after the confirmation", async () => {
    const { callbacks } = await renderView();
    fireEvent.click(screen.getByRole("button", { name: "Quit Ombrelute" }));
    expect(tracked()).toEqual([["click_settings_exit"]]);
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Quit Ombrelute?");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await vi.waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(callbacks.onQuit).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Quit Ombrelute" }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Quit" }));
    expect(callbacks.onQuit).toHaveBeenCalledOnce();
  });
});
