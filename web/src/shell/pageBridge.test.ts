// Proves the injected bridge script (src/shell/page_bridge.js, run here as the native side fills
// it in): every command request carries the page's key, raw-body ones too and with a header of
// the same name given by the page replaced; a drag region starts a window drag only when the
// pressed element itself is marked (so a button inside a region still gets its click) and the held
// pointer has moved, so a double press reaches the page and toggles maximize; the page's own
// window.close() is a close request; a drop of files the native side hands over goes to the element
// under its point, which answers whether a drop zone took it.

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

type Description = { dropId: number; files: Array<Record<string, unknown>>; leftOut: number };
type Bridge = {
  invoke: (cmd: string, args?: unknown, options?: unknown) => Promise<unknown>;
  listen: (event: string, handler: (event: { payload: unknown }) => void) => () => void;
  droppedFiles: (event: Event) => Promise<Array<{ name: string }>>;
  deliverFileDrop: (description: Description, x: number, y: number) => boolean;
};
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

  it("starts a window drag only from an element that is itself a drag region, once the held pointer moves", () => {
    document.body.innerHTML = `
      <header data-ombrelute-drag-region><button id="inside">x</button><span id="plain">t</span></header>
      <div id="off" data-ombrelute-drag-region="false"></div>`;
    const press = (id: string | null, detail = 1) => {
      const target = id ? document.getElementById(id)! : document.querySelector("header")!;
      const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail, screenX: 100, screenY: 50 });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const move = (dx: number, buttons: number) =>
      document.body.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, buttons, screenX: 100 + dx, screenY: 50 }));
    const release = () => document.body.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, button: 0, screenX: 100, screenY: 50 }));
    const commands = () => fetchMock.mock.calls.map((call) => String(call[0]).replace("ipc://localhost/", ""));
    const drag = "plugin%3Awindow%7Cstart_dragging";
    const toggle = "plugin%3Awindow%7Cinternal_toggle_maximize";
    const cases: Array<[what: string, id: string | null, detail: number, after: () => void, prevented: boolean, sent: string[]]> = [
      ["a button inside the region", "inside", 1, () => move(20, 1), false, []],
      ["an unmarked child", "plain", 1, () => move(20, 1), false, []],
      ["a region marked false", "off", 1, () => move(20, 1), false, []],
      ["a press let go where it was", null, 1, () => (move(2, 1), release(), move(20, 1)), true, []],
      ["a press held and moved", null, 1, () => (move(2, 1), move(6, 1), move(12, 1)), true, [drag]],
      ["a press whose button is no longer held when the pointer moves", null, 1, () => (move(20, 0), move(30, 1)), true, []],
      ["a double press", null, 2, () => move(20, 1), true, [toggle]],
    ];
    for (const [what, id, detail, after, prevented, sent] of cases) {
      fetchMock.mockClear();
      expect(press(id, detail), what).toBe(prevented);
      after();
      release();
      expect(commands(), what).toEqual(sent);
    }
  });

  it("turns the page's own window.close() into a close request of its window, which the page cannot undo", async () => {
    fetchMock.mockClear();
    window.close();
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
    expect(String(fetchMock.mock.calls[0][0])).toBe("ipc://localhost/plugin%3Awindow%7Cclose");
    expect(JSON.parse(fetchMock.mock.calls[0][1].body as string)).toEqual({ label: "main" });
    const original = window.close;
    expect(() => {
      (window as { close: () => void }).close = () => {};
    }).toThrow(TypeError);
    expect(window.close).toBe(original);
  });

  // The native side hands the page every drop of local files itself, at the drop's point (in the
  // page's pixels), and tells the drag's source what the page answers.
  it("hands a drop of files to the element under its point, and answers whether a drop zone took it", async () => {
    document.body.innerHTML = `<div id="zone"><span id="card">photo</span></div><p id="elsewhere">text</p>`;
    const zone = document.getElementById("zone")!;
    const at: Record<string, Element> = { "40,60": document.getElementById("card")!, "40,200": document.getElementById("elsewhere")! };
    // jsdom lays nothing out: the element at each point is given.
    document.elementFromPoint = (x: number, y: number) => at[`${x},${y}`] ?? null;
    const seen: Array<{ target: string; x: number; y: number; types: string[]; names: string[] }> = [];
    zone.addEventListener("drop", async (event) => {
      const dt = (event as DragEvent).dataTransfer!;
      if (!Array.from(dt.types).includes("Files")) return;
      event.preventDefault();
      const { clientX: x, clientY: y } = event as MouseEvent;
      const target = (event.target as Element).id;
      const names = (await bridge().droppedFiles(event)).map((entry) => entry.name);
      seen.push({ target, x, y, types: Array.from(dt.types), names });
    });
    const untaken: unknown[] = [];
    const unlisten = bridge().listen("ombrelute-file-drop-untaken", (event) => untaken.push(event.payload));
    const describe = (dropId: number, ...names: string[]): Description => ({
      dropId,
      files: names.map((name) => ({ token: `t-${name}`, name, size: 1, type: "", lastModified: 0, isDirectory: false })),
      leftOut: 0,
    });

    expect(bridge().deliverFileDrop(describe(1, "a.txt", "b.txt"), 40, 60), "taken by the zone").toBe(true);
    expect(bridge().deliverFileDrop(describe(2, "lost.png"), 40, 200), "where no zone takes it").toBe(false);
    expect(bridge().deliverFileDrop(describe(3, "off.png"), 900, 900), "off the page").toBe(false);
    await Promise.resolve();
    expect(seen).toEqual([{ target: "card", x: 40, y: 60, types: ["Files"], names: ["a.txt", "b.txt"] }]);
    expect(untaken).toEqual([
      { dropId: 2, files: 1, leftOut: 0 },
      { dropId: 3, files: 1, leftOut: 0 },
    ]);
    // A drop event the shell did not hand over (the web view's own, or a page's) carries no files.
    expect((await bridge().droppedFiles(new Event("drop"))).length).toBe(0);
    unlisten();
  });
});
