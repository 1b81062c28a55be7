// The more menu in a page with the native side recorded: one action at a time, the progress line
// only after a second, closing as the import's cancel, and the items that lead to the panel.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { BoardMoreButton } from "./BoardMoreButton";

const sink = vi.hoisted(() => ({ unread: false, opened: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));
vi.mock("@/diagnostics/NotificationsUnreadProvider", () => ({ useNotificationsUnread: () => ({ hasUnread: sink.unread }) }));

let host: FakeHost;

function Harness() {
  return (
    <I18nProvider>
      <BoardMoreButton onOpenSettings={() => sink.opened.push("settings")} onOpenNotifications={() => sink.opened.push("notifications")} />
    </I18nProvider>
  );
}

/** Renders the title bar's button and opens its menu. */
function renderOpen() {
  render(<Harness />);
  fireEvent.click(screen.getByRole("button", { name: "More" }));
}

beforeAll(async () => {
  await (await import("@/shell/modules")).loadCore();
});

beforeEach(() => {
  vi.useFakeTimers();
  window.localStorage.setItem("ombrelute-locale", "en");
  sink.unread = false;
  sink.opened.length = 0;
  host = installFakeHost({ label: "integrated-board" });
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
  window.localStorage.clear();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("exporting from the menu", () => {
  it("starts one export for two quick clicks, shows progress after a second and the message at the end", async () => {
    let finished = false;
    host.handle("backup_export_prepare", () => "job");
    host.handle("backup_export_data", () => 0);
    host.handle("backup_export_start", () => null);
    host.handle("backup_export_status", () =>
      finished
        ? { state: "done", done: 4, total: 4, result: { fileName: "ombrelute-backup.zip" }, error: null }
        : { state: "running", done: 1, total: 4, result: null, error: null },
    );
    renderOpen();
    const exportRow = screen.getByText("Export backup file (.zip)");
    fireEvent.click(exportRow);
    fireEvent.click(exportRow);
    await advance(800);
    expect(screen.queryByText(/Creating backup file/)).toBeNull();
    await advance(400);
    expect(screen.getByText("Creating backup file… 25%")).toBeTruthy();
    finished = true;
    await advance(400);
    expect(host.callsOf("backup_export_prepare")).toHaveLength(1);
    expect(screen.queryByText(/Creating backup file/)).toBeNull();
    expect(screen.getByText(/Backup file saved to your Downloads folder\./).textContent).toContain("ombrelute-backup.zip");
  });
});

describe("importing from the menu", () => {
  const pick = (file: File) => {
    const input = document.querySelector<HTMLInputElement>("[data-backup-file-input]")!;
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    fireEvent.change(input);
  };
  const archive = () => new File([new Uint8Array([0x50, 0x4b, 0x03, 0x04]), new Uint8Array(4_194_304)], "b.zip");

  it("shows no progress line for a preparation under a second", async () => {
    host.handle("backup_import_begin", () => new Promise((resolve) => setTimeout(() => resolve("job"), 800)));
    host.handle("backup_import_chunk", () => {
      throw "invalid:signature";
    });
    host.handle("backup_import_cancel", () => null);
    renderOpen();
    pick(archive());
    await advance(1500);
    expect(screen.queryByText(/Checking backup file/)).toBeNull();
    expect(screen.getByText(/This backup file is damaged/)).toBeTruthy();
  });

  it("cancels a preparation when the menu closes, with no message", async () => {
    host.handle("backup_import_begin", () => "job");
    host.handle("backup_import_chunk", (_body, headers) => new Promise((resolve) => setTimeout(() => resolve(Number(headers?.["x-offset"]) + 2_097_152), 1500)));
    host.handle("backup_import_cancel", () => null);
    renderOpen();
    pick(archive());
    await advance(1200);
    expect(screen.getByText("Checking backup file… 0%")).toBeTruthy();
    fireEvent.mouseDown(document.querySelector("[data-board-more-menu-layer]")!);
    await advance(2000);
    expect(host.callsOf("backup_import_chunk")).toHaveLength(1);
    expect(host.callsOf("backup_import_cancel")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "More" }));
    await advance(50);
    expect(document.querySelector("[data-backup-status]")).toBeNull();
  });

  it("asks to confirm a prepared import; Escape closes the menu and drops it", async () => {
    renderOpen();
    pick(new File([JSON.stringify({ todosByDate: { inbox: [{ id: "t" }] } })], "b.json"));
    await advance(10);
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(screen.getByText(/Importing will replace all tasks/)).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    await advance(250);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("the menu's items", () => {
  it("opens the panel's settings or notices and closes; shows the unread dot", async () => {
    sink.unread = true;
    renderOpen();
    expect(document.querySelector("[data-unread-dot]")).not.toBeNull();
    fireEvent.click(screen.getByText("Settings"));
    await advance(250);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "More" }));
    await advance(50);
    fireEvent.click(screen.getByText("What's new"));
    await advance(250);
    expect(sink.opened).toEqual(["settings", "notifications"]);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
