// Proves the injected bridge script (src/shell/page_bridge.js, run here as the native side fills
// it in): every command request carries the page's key, raw-body ones too and with a header of
// the same name given by the page replaced; a drag region starts a window drag only when the
// pressed element itself is marked, so a button inside a region still gets its click.

import { readFileSync } from "node:fs";
import path from "node:path";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.fn();

beforeAll(() => {
  const source = readFileSync(path.resolve(__dirname, "../../../src/shell/page_bridge.js"), "utf8")
    .replace("__OMBRELUTE_COMMAND_KEY_HEADER__", JSON.stringify("X-Ombrelute-Page-Key"))
    .replace("__OMBRELUTE_WINDOW_LABEL__", JSON.stringify("main"))
    .replace("__OMBRELUTE_VERSION__", JSON.stringify("1.4.5"))
    .replace("__OMBRELUTE_COMMAND_ORIGIN__", JSON.stringify("ipc://localhost"))
    .replace("__OMBRELUTE_COMMAND_KEY__", JSON.stringify("page-key"));
  window.fetch = fetchMock;
  new Function(source)();
});

beforeEach(() => {
  fetchMock.mockReset();
  fetchMock.mockImplementation(
    async () => new Response("null", { status: 200, headers: { "Content-Type": "application/json" } }),
  );
  document.body.innerHTML = "";
});

type Bridge = { invoke: (cmd: string, args?: unknown, options?: unknown) => Promise<unknown> };
const bridge = () => (window as unknown as { __OMBRELUTE_IPC__: Bridge }).__OMBRELUTE_IPC__;
const sentHeaders = (call: number) => fetchMock.mock.calls[call][1].headers as Record<string, string>;

describe("page bridge", () => {
  it("sends the page's key with JSON and raw-body commands alike", async () => {
    await bridge().invoke("echo", { a: 1 });
    await bridge().invoke("chunk", new Uint8Array([1]), {
      headers: { "x-job": "j", "x-ombrelute-page-key": "forged" },
    });
    expect(sentHeaders(0)["X-Ombrelute-Page-Key"]).toBe("page-key");
    expect(sentHeaders(1)).toEqual({
      "Content-Type": "application/octet-stream",
      "x-job": "j",
      "X-Ombrelute-Page-Key": "page-key",
    });
  });

  it("starts a window drag only from an element that is itself a drag region", () => {
    document.body.innerHTML = `
      <header data-ombrelute-drag-region><button id="inside">x</button><span id="plain">t</span></header>
      <div id="off" data-ombrelute-drag-region="false"></div>`;
    const press = (id: string | null, detail = 1) => {
      const target = id ? document.getElementById(id)! : document.querySelector("header")!;
      const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const commands = () => fetchMock.mock.calls.map((call) => String(call[0]).replace("ipc://localhost/", ""));
    const cases: Array<[string | null, number, boolean, string[]]> = [
      ["inside", 1, false, []],
      ["plain", 1, false, []],
      ["off", 1, false, []],
      [null, 1, true, ["plugin%3Awindow%7Cstart_dragging"]],
      [null, 2, true, ["plugin%3Awindow%7Cinternal_toggle_maximize"]],
    ];
    for (const [id, detail, prevented, sent] of cases) {
      fetchMock.mockClear();
      expect(press(id, detail)).toBe(prevented);
      expect(commands()).toEqual(sent);
    }
  });
});
