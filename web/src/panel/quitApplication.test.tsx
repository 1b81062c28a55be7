// Every way out of the program, the tray menu's Quit (the native side's request) and the page's
// own quits (the settings view's Quit, the header's X), runs the same flush steps in the same order
// before the program is told to end: the editors are stored, the diagnostic lines sent, and the
// queued snapshots sent and waited for. Then the page's answer to the tray menu's request: what an
// editor holds is stored and its snapshot sent before the page answers with the request's token;
// a snapshot send that hangs holds the answer back at most 1 s; a request in another shape, or one
// that comes once the bridge is gone, is not answered.

import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { HeldTaskEditor as Editor } from "@/todos/testing/heldTaskEditor";
import { TODOS_STORAGE_KEY } from "@/todos/todoStore";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { MainPanelRoot } from "./MainPanelRoot";
import { QUIT_FLUSH_EVENT, QuitFlushBridge } from "./quitApplication";
import { installPanelRootHost } from "./testing/panelRootHost";

// The steps of a quit as they happen, in order.
const steps = vi.hoisted(() => [] as string[]);

vi.mock("@/core/perfLog/perfLogLine", async (original) => ({
  ...(await original<typeof import("@/core/perfLog/perfLogLine")>()),
  perfAction: (name: string) => steps.push(`action ${name}`),
  perfFlushNow: () => steps.push("diagnostics sent"),
  perfLogLine: () => undefined,
}));
vi.mock("@/data/pendingEdits", async (original) => {
  const real = await original<typeof import("@/data/pendingEdits")>();
  return {
    ...real,
    flushPendingEdits: () => {
      steps.push("editors stored");
      real.flushPendingEdits();
    },
  };
});
vi.mock("@/diagnostics/startPerfDiag", () => ({ startPerfDiag: () => undefined }));
vi.mock("@/core/toasts/toastState", async (original) => ({
  ...(await original<typeof import("@/core/toasts/toastState")>()),
  showWarningToast: () => undefined,
}));
vi.mock("next/navigation", () => ({ usePathname: () => "/" }));
// The body's header holds the X; its settings view holds the Quit behind a confirmation.
vi.mock("./PanelBody", () => ({
  PanelBody: ({ onExplicitClose, onQuit }: { onExplicitClose: () => void; onQuit?: () => void }) => (
    <>
      <button type="button" onClick={onExplicitClose}>
        X
      </button>
      <button type="button" onClick={onQuit}>
        Quit
      </button>
    </>
  ),
}));

const storedInbox = () =>
  (JSON.parse(localStorage.getItem(TODOS_STORAGE_KEY) ?? "{}").inbox ?? []).map((todo: { text: string }) => todo.text);
const request = (detail: unknown) => window.dispatchEvent(new CustomEvent(QUIT_FLUSH_EVENT, { detail }));

let host: FakeHost;
// What storage held when the page answered.
let inboxAtAnswer: string[] | null;

beforeEach(async () => {
  await (await import("@/shell/modules")).loadCore();
  inboxAtAnswer = null;
});

function answerQuitFlush(fake: FakeHost): FakeHost {
  fake.handle("quit_flush_done", () => {
    inboxAtAnswer = storedInbox();
    steps.push("quit_flush_done");
    return null;
  });
  return fake;
}

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

function inPanel(node: ReactNode) {
  return <I18nProvider>{node}</I18nProvider>;
}

/** Draws the whole panel beside an editor holding text, then clicks one of the body's buttons. */
function clickInPanel(button: string) {
  render(inPanel(<><MainPanelRoot /><Editor text="typed before the quit" /></>));
  steps.length = 0;
  fireEvent.click(screen.getByRole("button", { name: button }));
}

// Each way out from a page that holds typed text; `quit` ends with the command that lets the
// program end: the page's answer to the native side's request, or its own quit command.
const waysOut = [
  {
    name: "the tray menu's Quit",
    action: null,
    quit: "quit_flush_done",
    start: () => {
      render(inPanel(<><QuitFlushBridge /><Editor text="typed before the quit" /></>));
      act(() => request({ token: 1 }));
    },
  },
  { name: "the settings view's Quit", action: "menu-quit", quit: "quit_application", start: () => clickInPanel("Quit") },
  { name: "the header's X", action: "x-quit", quit: "quit_application", start: () => clickInPanel("X") },
];

describe("every way out of the program", () => {
  it.each(waysOut)("$name stores the editors, sends the diagnostics and the snapshots, then quits", async ({ action, quit, start }) => {
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    host = answerQuitFlush(installPanelRootHost());
    host.handle("plugin:window|current_monitor", () => ({ position: { x: 0, y: 0 }, size: { width: 1361, height: 800 } }));
    host.handle("plugin:window|inner_size", () => ({ width: 361, height: 800 }));
    host.handle("quit_application", () => {
      steps.push("quit_application");
      return null;
    });
    // The snapshot write takes a moment: the quit waits for it.
    host.handle("data_backup_write", (args) => {
      steps.push(`snapshot sent ${(args as { data: string }).data.includes("typed before the quit") ? "with" : "without"} the typed text`);
      const { rev } = args as { rev: number };
      return new Promise((resolve) =>
        setTimeout(() => {
          steps.push("snapshot written");
          resolve({ written: true, reason: "ok", currentRev: rev });
        }, 30),
      );
    });
    steps.length = 0;
    start();
    await vi.waitFor(() => expect(steps).toContain(quit));

    expect(steps).toEqual([
      ...(action ? [`action ${action}`] : []),
      "editors stored",
      "diagnostics sent",
      "snapshot sent with the typed text",
      "snapshot written",
      quit,
    ]);
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);
  });
});

describe("the page's answer to a quit it did not ask for", () => {
  beforeEach(() => {
    host = answerQuitFlush(installFakeHost());
  });

  it("stores what the editor holds and sends its snapshot, then answers with the token", async () => {
    render(
      <>
        <QuitFlushBridge />
        <Editor text="typed just before the tray quit" />
      </>,
    );
    host.handle("data_backup_write", (args) => ({ written: true, reason: "ok", currentRev: (args as { rev: number }).rev }));
    act(() => request({ token: 7 }));
    await vi.waitFor(() => expect(host.callsOf("quit_flush_done")).toHaveLength(1));

    expect(host.callsOf("quit_flush_done")[0].args).toEqual({ token: 7 });
    expect(inboxAtAnswer).toEqual(["typed just before the tray quit"]);
    const order = host.calls.map((call) => call.cmd).filter((cmd) => cmd === "data_backup_write" || cmd === "quit_flush_done");
    expect(order).toEqual(["data_backup_write", "quit_flush_done"]);
    const backup = host.callsOf("data_backup_write")[0].args as { domain: string; data: string };
    expect(backup.domain).toBe("todos");
    expect(backup.data).toContain("typed just before the tray quit");
  });

  it("answers after at most 1 s when a snapshot send hangs", async () => {
    vi.useFakeTimers();
    render(
      <>
        <QuitFlushBridge />
        <Editor text="held while the disk is slow" />
      </>,
    );
    host.handle("data_backup_write", () => new Promise(() => undefined));
    act(() => request({ token: 3 }));
    await vi.advanceTimersByTimeAsync(900);
    expect(host.callsOf("quit_flush_done")).toHaveLength(0);
    expect(storedInbox()).toEqual(["held while the disk is slow"]);
    await vi.advanceTimersByTimeAsync(200);
    expect(host.callsOf("quit_flush_done").map((call) => call.args)).toEqual([{ token: 3 }]);
  });

  it("does not answer a request in another shape, nor once the bridge is gone", async () => {
    const { unmount } = render(<QuitFlushBridge />);
    for (const detail of [null, undefined, 5, "1", {}, { token: "1" }, { token: -1 }, { token: 1.5 }, { token: Number.MAX_VALUE }]) {
      act(() => request(detail));
    }
    unmount();
    act(() => request({ token: 1 }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(host.callsOf("quit_flush_done")).toEqual([]);
  });
});
