// Proves the host test looks only at the presence of the shell's globals, that commands travel
// through the shell's command module with headers as decimal text, and that opening an external
// address never fails: blanks are trimmed, nothing is opened for an empty address, and a refusal
// by the shell falls back to the browser's window-open call.

import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { callCommand } from "./command";
import { isNativeHost } from "./isNativeHost";
import { openExternalUrl } from "./openExternalUrl";

let host: FakeHost | null = null;
let openSpy: MockInstance<typeof window.open>;

beforeEach(() => {
  openSpy = vi.spyOn(window, "open").mockImplementation(() => null);
});

afterEach(() => {
  host?.uninstall();
  host = null;
  openSpy.mockRestore();
});

describe("isNativeHost", () => {
  it.each([
    ["no global", undefined, false],
    ["both globals", {}, true],
    ["only the bridge", { only: "ipc" as const }, true],
    ["only the marker", { only: "marker" as const }, true],
  ])("%s", (_name, options, expected) => {
    if (options) host = installFakeHost(options);
    expect(isNativeHost()).toBe(expected);
  });

  it("answers afresh after the globals go", () => {
    host = installFakeHost();
    expect(isNativeHost()).toBe(true);
    host.uninstall();
    expect(isNativeHost()).toBe(false);
  });

  it("counts a global that is present with an empty value", () => {
    (window as unknown as Record<string, unknown>).__OMBRELUTE__ = undefined;
    expect(isNativeHost()).toBe(true);
    delete (window as unknown as Record<string, unknown>).__OMBRELUTE__;
  });
});

describe("callCommand", () => {
  it("sends JSON arguments and raw bodies with decimal header text", async () => {
    host = installFakeHost();
    host.handle("list_monitors", () => []);
    host.handle("tray_asset_upload_chunk", () => 4194307);
    await expect(callCommand("list_monitors")).resolves.toEqual([]);
    await expect(
      callCommand("tray_asset_upload_chunk", new Uint8Array(3), { headers: { "x-upload-id": "u1", "x-offset": 4194304 } }),
    ).resolves.toBe(4194307);
    expect(host.callsOf("tray_asset_upload_chunk")[0].headers).toEqual({ "x-upload-id": "u1", "x-offset": "4194304" });
  });

  it("passes the native error text on as the rejection", async () => {
    host = installFakeHost();
    host.handle("backup_import_begin", () => {
      throw "limit:archive-size";
    });
    await expect(callCommand("backup_import_begin", { total: 1 })).rejects.toBe("limit:archive-size");
  });
});

describe("openExternalUrl", () => {
  it.each([
    ["an empty text", ""],
    ["only blanks", "  \t\n "],
    ["null", null],
    ["undefined", undefined],
  ])("does nothing for %s", async (_name, input) => {
    host = installFakeHost();
    host.handle("plugin:opener|open_url", () => null);
    await openExternalUrl(input);
    expect(host.calls).toEqual([]);
    expect(openSpy).not.toHaveBeenCalled();
  });

  it("opens the trimmed address in a new browsing context outside the shell", async () => {
    await openExternalUrl("  https://example.com/a b?c=1 \n");
    expect(openSpy).toHaveBeenCalledWith("https://example.com/a b?c=1", "_blank", "noopener,noreferrer");
  });

  it("asks the shell inside it and does not open a browser window", async () => {
    host = installFakeHost();
    host.handle("plugin:opener|open_url", () => null);
    await openExternalUrl(" https://example.com/ ");
    expect(host.callsOf("plugin:opener|open_url").map((c) => c.args)).toEqual([{ url: "https://example.com/" }]);
    expect(openSpy).not.toHaveBeenCalled();
  });

  it("falls back to window-open when the shell refuses the address", async () => {
    host = installFakeHost();
    host.handle("plugin:opener|open_url", () => {
      throw "url not allowed by the open pattern";
    });
    await expect(openExternalUrl("file:///etc/passwd")).resolves.toBeUndefined();
    expect(openSpy).toHaveBeenCalledWith("file:///etc/passwd", "_blank", "noopener,noreferrer");
  });

  it("resolves even when the window-open fallback throws", async () => {
    openSpy.mockImplementation(() => {
      throw new Error("blocked");
    });
    await expect(openExternalUrl("https://example.com/")).resolves.toBeUndefined();
  });
});
