// Proves the application shell: the main panel is left out on the board's route only, and the
// board's global shortcut is registered inside the host and opens the board on a press.

import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import type { PanelShellProps } from "@/panel/panelShellProps";
import { installPanelRootHost } from "@/panel/testing/panelRootHost";
import type { FakeHost } from "@/shell/testing/fakeHost";
import { AppShell, isBoardPath } from "./AppShell";

const pathname = vi.hoisted(() => ({ current: "/" }));
vi.mock("next/navigation", () => ({ usePathname: () => pathname.current }));

vi.mock("@/panel/PanelShell", () => ({
  PanelShell: (props: PanelShellProps) => <div data-panel-shell="" data-open={String(props.isOpen)} />,
}));

let host: FakeHost | null = null;
const nativeHost = installPanelRootHost;

function inI18n(node: ReactNode) {
  return <I18nProvider>{node}</I18nProvider>;
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => undefined);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("AppShell", () => {
  it.each([
    ["/", false],
    ["/notifications", false],
    ["/integrated-board", true],
    ["/integrated-board/x", true],
    ["/integrated-boardx", false],
  ])("on %s leaves the panel out: %s", (path, board) => {
    expect(isBoardPath(path)).toBe(board);
    pathname.current = path;
    const { container } = render(inI18n(<AppShell><p id="route" /></AppShell>));
    expect(container.querySelector("[data-main-panel-root]") === null).toBe(board);
    expect(container.querySelector("#route")).not.toBeNull();
  });

  it("registers the board shortcut inside the host and opens the board on a press only", async () => {
    host = nativeHost();
    host.handle("plugin:global-shortcut|register", () => null);
    host.handle("plugin:global-shortcut|unregister", () => null);
    host.handle("focus_integrated_board_window", () => null);
    host.handle("plugin:window|get_all_windows", () => ["main", "integrated-board"]);
    host.handle("plugin:window|is_visible", () => false);
    pathname.current = "/";
    const { unmount } = render(inI18n(<AppShell><p /></AppShell>));
    await vi.waitFor(() => expect(host!.listenerCount("shell://global-shortcut")).toBe(1));
    expect(host.callsOf("plugin:global-shortcut|register")[0].args).toEqual({ shortcut: "CommandOrControl+Shift+I" });
    host.dispatch("shell://global-shortcut", { shortcut: "CommandOrControl+Shift+I", state: "Released" });
    host.dispatch("shell://global-shortcut", { shortcut: "CommandOrControl+Shift+I", state: "Pressed" });
    await vi.waitFor(() => expect(host!.callsOf("focus_integrated_board_window")).toHaveLength(1));
    unmount();
    await vi.waitFor(() => expect(host!.callsOf("plugin:global-shortcut|unregister")).toHaveLength(1));
  });
});
