// The page's answer before a quit it did not ask for (the tray menu's Quit, a window close): what
// an editor holds is stored and its file backup sent before the page answers with the request's
// token; a backup send that hangs holds the answer back at most 1 s; a request in another shape,
// or one that comes once the bridge is gone, is not answered.

import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HeldTaskEditor as Editor } from "@/todos/testing/heldTaskEditor";
import { TODOS_STORAGE_KEY } from "@/todos/todoStore";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { QUIT_FLUSH_EVENT, QuitFlushBridge } from "./quitApplication";

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfAction: () => undefined, perfFlushNow: () => undefined, perfLogLine: () => undefined }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));


const storedInbox = () =>
  (JSON.parse(localStorage.getItem(TODOS_STORAGE_KEY) ?? "{}").inbox ?? []).map((todo: { text: string }) => todo.text);
const request = (detail: unknown) => window.dispatchEvent(new CustomEvent(QUIT_FLUSH_EVENT, { detail }));

let host: FakeHost;
// What storage held when the page answered.
let inboxAtAnswer: string[] | null;

beforeEach(async () => {
  await (await import("@/shell/modules")).loadCore();
  host = installFakeHost();
  inboxAtAnswer = null;
  host.handle("quit_flush_done", () => {
    inboxAtAnswer = storedInbox();
    return null;
  });
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
  localStorage.clear();
});

describe("the page's answer to a quit it did not ask for", () => {
  it("stores what the editor holds and sends its file backup, then answers with the token", async () => {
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

  it("answers after at most 1 s when a backup send hangs", async () => {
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
