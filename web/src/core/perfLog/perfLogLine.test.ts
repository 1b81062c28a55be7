// Before the performance diagnostics start, the panel's page keeps its lines for the start, and
// another window's page sends each line to the log itself, marked with its origin: a relay through
// the panel's page lost every line sent while that page loaded. Outside the host a line goes
// nowhere, and in no case does writing a line throw, even when the log refuses it.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";

let lines: typeof import("./perfLogLine");

describe("perfLogLine", () => {
  let host: FakeHost | null = null;

  beforeEach(async () => {
    vi.resetModules();
    lines = await import("./perfLogLine");
  });

  afterEach(() => {
    host?.uninstall();
    host = null;
  });

  it("sends the board's line to the log itself, and keeps the panel's for the start", async () => {
    host = installFakeHost({ label: "integrated-board" });
    lines.perfLogLine("tray-drop-recover entries=0 present=0 deleted=0 restored=0 failed=0 interrupted=35 unreadable=false");
    await vi.waitFor(() => expect(host?.callsOf("perf_log")).toHaveLength(1));
    expect(host.callsOf("perf_log").map((call) => call.args)).toEqual([
      { lines: ["tray-drop-recover entries=0 present=0 deleted=0 restored=0 failed=0 interrupted=35 unreadable=false from=board"], visible: false },
    ]);
    expect(host.calls.filter((call) => call.cmd.startsWith("plugin:event"))).toEqual([]);

    host.uninstall();
    host = installFakeHost({ label: "main" });
    lines.perfLogLine("storage-retry-done id=settings attempts=1 after_ms=30000");
    expect(lines.perfDiagState.earlyLines).toEqual(["storage-retry-done id=settings attempts=1 after_ms=30000"]);
    expect(host.calls).toEqual([]);
  });

  it("never throws, outside the host or when the log refuses the line", async () => {
    expect(() => lines.perfLogLine("storage-error at=save-settings err=TypeError")).not.toThrow();
    host = installFakeHost({ label: "integrated-board" });
    host.refuse("perf_log");
    expect(() => lines.perfLogLine("storage-error at=save-settings err=TypeError")).not.toThrow();
    await vi.waitFor(() => expect(host?.callsOf("perf_log")).toHaveLength(1));
  });
});
