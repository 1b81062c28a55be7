// Proves the board page's shell in a page that believes it runs in the board window: it shows its
// own window once painted, asks the panel for its language and follows every language it hears,
// keeps the sidebar's groups in local storage (a group opens again when one of its views is
// chosen), switches views with their titles, adds a todo to the stored todos, and hides its
// window with the close button.

import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { TODOS_STORAGE_KEY } from "@/todos/todoStore";
import { loadEvent, loadWindow } from "@/shell/modules";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { SIDEBAR_GROUPS_STORAGE_KEY } from "./sidebarGroups";
import { renderBoardPage } from "./testing/boardPage";

let host: FakeHost;

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
    await new Promise((resolve) => setTimeout(resolve, 20));
  });
}

function renderBoard() {
  return renderBoardPage();
}

const emitted = (event: string) =>
  host.callsOf("plugin:event|emit").filter((call) => (call.args as { event: string }).event === event).length;

beforeAll(async () => {
  await Promise.all([loadEvent(), loadWindow()]);
});

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem("ombrelute-locale", "en");
  host = installFakeHost({ label: "integrated-board" });
  for (const op of ["show", "set_focus", "is_maximized", "hide"]) host.handle(`plugin:window|${op}`, () => (op === "is_maximized" ? false : null));
  host.handle("hide_integrated_board_window", () => null);
  host.handle("plugin:event|listen", () => 1);
  host.handle("plugin:event|unlisten", () => null);
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

describe("integrated board page", { timeout: 20_000 }, () => {
  it("shows its window, asks for the panel's language once and relabels itself with every answer", async () => {
    renderBoard();
    await settle();
    // Two animation frames after the mount.
    await vi.waitFor(() => expect(host.callsOf("plugin:window|set_focus")).toHaveLength(1), { timeout: 5000 });
    expect(host.callsOf("plugin:window|show")).toHaveLength(1);
    expect(emitted("request-sync-language")).toBe(1);
    const nav = screen.getByRole("navigation", { name: "Integrated board navigation" });
    expect(within(nav).getByRole("button", { name: "Planner" })).toBeInTheDocument();

    act(() => host.dispatch("sync-language", { lang: "ko" }));
    expect(screen.getByRole("navigation", { name: "통합 보드 메뉴" })).toBeInTheDocument();
    act(() => host.dispatch("sync-language", { lang: "fr" })); // not a language of ours
    expect(screen.getByRole("navigation", { name: "통합 보드 메뉴" })).toBeInTheDocument();
    act(() => host.dispatch("sync-language", { lang: "en" }));
    expect(screen.getByRole("navigation", { name: "Integrated board navigation" })).toBeInTheDocument();
    expect(emitted("request-sync-language")).toBe(1);
  });

  it("starts a group closed as stored, opens it again for one of its views and stores that", async () => {
    localStorage.setItem(SIDEBAR_GROUPS_STORAGE_KEY, JSON.stringify({ todos: false }));
    renderBoard();
    await settle();
    const nav = screen.getByRole("navigation", { name: "Integrated board navigation" });
    expect(within(nav).getByRole("button", { name: "To-dos" })).toHaveAttribute("aria-expanded", "false");
    expect(within(nav).getByRole("button", { name: "Notes" })).toHaveAttribute("aria-expanded", "true");
    expect(within(nav).queryByRole("button", { name: "Upcoming" })).toBeNull();

    // The notes group's "History" switches the view; its title shows in the title bar.
    fireEvent.click(within(nav).getAllByRole("button", { name: "History" })[0]);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("History");
    expect(screen.getByText("No notes yet")).toBeInTheDocument();

    // Collapse the notes group while it holds the active view: its header is shown active.
    fireEvent.click(within(nav).getByRole("button", { name: "Notes" }));
    expect(JSON.parse(localStorage.getItem(SIDEBAR_GROUPS_STORAGE_KEY)!)).toEqual({ todos: false, notes: false, trays: true });
  });

  it("adds a todo from the inbox to the stored todos and hides the window with the close button", async () => {
    renderBoard();
    await settle();
    const nav = screen.getByRole("navigation", { name: "Integrated board navigation" });
    fireEvent.click(within(nav).getByRole("button", { name: "Inbox" }));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Inbox");
    fireEvent.click(screen.getAllByRole("button", { name: "Add task" })[0]);
    const input = screen.getByRole("textbox", { name: "Add task" });
    fireEvent.change(input, { target: { value: "  water the plants " } });
    fireEvent.keyDown(input, { key: "Enter" });
    await settle();
    const stored = JSON.parse(localStorage.getItem(TODOS_STORAGE_KEY) ?? "{}");
    expect(stored.inbox.map((todo: { text: string }) => todo.text)).toEqual(["water the plants"]);
    expect(screen.getByRole("checkbox", { name: "water the plants" })).toBeInTheDocument();
    // The inbox badge counts it.
    expect(within(nav).getByRole("button", { name: /Inbox/ })).toHaveTextContent("1");

    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await settle();
    expect(host.callsOf("hide_integrated_board_window")).toHaveLength(1);
  });
});
