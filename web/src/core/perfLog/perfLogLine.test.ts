// Before the performance diagnostics start, a diagnostic line inside the native host is relayed
// to the main panel as an application event; outside the host it goes nowhere, and in no case
// does writing a line throw, even when the relay is refused.

import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { perfLogLine } from "./perfLogLine";

describe("perfLogLine", () => {
  let host: FakeHost | null = null;

  afterEach(() => {
    host?.uninstall();
    host = null;
  });

  it("relays a line inside the native host", async () => {
    host = installFakeHost({ label: "integrated-board" });
    perfLogLine("storage-retry-done id=settings attempts=1 after_ms=30000");
    await vi.waitFor(() => expect(host?.callsOf("plugin:event|emit")).toHaveLength(1));
    expect(host.callsOf("plugin:event|emit").map((call) => call.args)).toEqual([
      {
        event: "ombrelute-perf-diag-relay",
        payload: { line: "storage-retry-done id=settings attempts=1 after_ms=30000" },
      },
    ]);
  });

  it("never throws, outside the host or when the relay is refused", async () => {
    expect(() => perfLogLine("storage-error at=save-settings err=TypeError")).not.toThrow();
    host = installFakeHost();
    host.refuse("plugin:event|emit");
    expect(() => perfLogLine("storage-error at=save-settings err=TypeError")).not.toThrow();
    await vi.waitFor(() => expect(host?.callsOf("plugin:event|emit")).toHaveLength(1));
  });
});
