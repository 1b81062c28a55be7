// Proves the injected bridge script (src/shell/page_bridge.js, run here as the native side fills
// it in): every command request carries the page's key and its document's id, raw-body ones too
// and with a header of the same name given by the page replaced; a drag region starts a window drag only when the
// pressed element itself is marked (so a button inside a region still gets its click) and the held
// pointer has moved, so a double press reaches the page and toggles maximize; the page's own
// window.close() is a close request; a drag from another program that the native side hands over
// reaches the elements under its points as a browser's drag does (enter, leave, over, drop, with
// its data only at the drop, and a drag of files showing only "Files"), and its drop answers
// whether a drop zone took it; a text or link that no zone took, let go on a plain text field, is
// typed into the field and answered taken only when the field's text changed.

import { readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.fn();

beforeAll(() => {
  const source = readFileSync(path.resolve(__dirname, "../../../src/shell/page_bridge.js"), "utf8")
    .replace("__OMBRELUTE_COMMAND_KEY_HEADER__", JSON.stringify("X-Ombrelute-Page-Key"))
    .replace("__OMBRELUTE_DOCUMENT_HEADER__", JSON.stringify("X-Ombrelute-Document"))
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
type Drag = { id: number; types: string[]; data?: Record<string, string>; files?: Description; held?: string };
type Bridge = {
  invoke: (cmd: string, args?: unknown, options?: unknown) => Promise<unknown>;
  listen: (event: string, handler: (event: { payload: unknown }) => void) => () => void;
  droppedFiles: (event: Event) => Array<{ name: string; isDirectory: boolean }>;
  dropHold: (event: Event) => string | null;
  dragOver: (drag: Drag, x: number, y: number) => boolean;
  dragLeave: (id: number) => boolean;
  drop: (drag: Drag, x: number, y: number) => boolean;
};
const bridge = () => (window as unknown as { __OMBRELUTE_IPC__: Bridge }).__OMBRELUTE_IPC__;
const sentHeaders = (call: number) => fetchMock.mock.calls[call][1].headers as Record<string, string>;

describe("page bridge", () => {
  it("sends the page's key and its document's own id with JSON and raw-body commands alike", async () => {
    await bridge().invoke("echo", { a: 1 });
    await bridge().invoke("chunk", new Uint8Array([1]), {
      headers: { "x-job": "j", "x-ombrelute-page-key": "forged", "X-OMBRELUTE-DOCUMENT": "another page's" },
    });
    expect(sentHeaders(0)["X-Ombrelute-Page-Key"]).toBe("page-key");
    const documentId = sentHeaders(0)["X-Ombrelute-Document"];
    expect(documentId).toMatch(/^[0-9a-f]{32}$/);
    expect(sentHeaders(1)).toEqual({
      "Content-Type": "application/octet-stream",
      "x-job": "j",
      "X-Ombrelute-Page-Key": "page-key",
      "X-Ombrelute-Document": documentId,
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

  // The native side hands the page every drag of another program itself, at points in the page's
  // pixels, and tells the drag's source what the page answers to its drop.
  describe("drags from other programs", () => {
    type Seen = { type: string; at: string; related: string | null; types: string[]; plain: string; list: string };
    let seen: Seen[];
    const untaken: unknown[] = [];
    let unlisten = () => {};
    let listening = new AbortController();
    const idOf = (node: EventTarget | null) => (node instanceof Element ? node.id : null);
    beforeEach(() => {
      document.body.innerHTML = `<div id="zone"><span id="card">photo</span></div><p id="elsewhere">text</p>`;
      const at: Record<string, Element> = {
        "40,60": document.getElementById("card")!,
        "40,200": document.getElementById("elsewhere")!,
      };
      // jsdom lays nothing out: the element at each point is given.
      document.elementFromPoint = (x: number, y: number) => at[`${x},${y}`] ?? null;
      seen = [];
      listening = new AbortController();
      for (const type of ["dragenter", "dragleave", "dragover", "drop"]) {
        document.addEventListener(type, (event) => {
          const dt = (event as DragEvent).dataTransfer!;
          seen.push({
            type,
            at: idOf(event.target)!,
            related: idOf((event as MouseEvent).relatedTarget),
            types: Array.from(dt.types),
            plain: dt.getData("text/plain"),
            list: dt.getData("text/uri-list"),
          });
        }, { signal: listening.signal });
      }
      // The zone takes what it can use, in the page's way (setting the drop effect of a transfer it
      // did not make), and nothing else.
      const zone = document.getElementById("zone")!;
      for (const type of ["dragenter", "dragover", "drop"]) {
        zone.addEventListener(type, (event) => {
          const dt = (event as DragEvent).dataTransfer!;
          dt.dropEffect = "copy";
          const files = type === "drop" ? bridge().droppedFiles(event) : [];
          if (files.length > 0 && files.every((file) => file.isDirectory)) return;
          if (type === "drop" && !dt.types.includes("Files") && dt.getData("text/plain") === "") return;
          event.preventDefault();
        });
      }
      untaken.length = 0;
      unlisten = bridge().listen("ombrelute-drop-untaken", (event) => untaken.push(event.payload));
    });
    afterEach(() => {
      unlisten();
      listening.abort();
    });
    const brief = () => seen.map((e) => `${e.type}@${e.at}${e.related === null ? "" : `<${e.related}`}`);
    const text: Drag = { id: 1, types: ["text/plain", "text/uri-list"] };
    const textData = { "text/plain": "buy milk", "text/uri-list": "https://example.org/a" };

    it("sends enter, leave and over as a browser does, with the data hidden until the drop", () => {
      expect(bridge().dragOver(text, 40, 60), "over the zone").toBe(true);
      expect(bridge().dragOver(text, 40, 200), "off it").toBe(false);
      expect(bridge().dragOver(text, 40, 200)).toBe(false);
      expect(bridge().dragLeave(2), "another drag's leaving").toBe(false);
      expect(bridge().dragLeave(1)).toBe(true);
      expect(brief()).toEqual([
        "dragenter@card",
        "dragover@card",
        "dragenter@elsewhere<card",
        "dragleave@card<elsewhere",
        "dragover@elsewhere",
        "dragover@elsewhere",
        "dragleave@elsewhere",
      ]);
      expect(new Set(seen.map((e) => `${e.types}|${e.plain}|${e.list}`))).toEqual(new Set(["text/plain,text/uri-list||"]));

      // A new drag whose last one never left: the old one leaves first.
      seen = [];
      bridge().dragOver(text, 40, 60);
      bridge().dragOver({ ...text, id: 3 }, 40, 60);
      expect(brief()).toEqual(["dragenter@card", "dragover@card", "dragleave@card", "dragenter@card", "dragover@card"]);
    });

    it("drops at the point, with the data, and answers whether a zone took it", () => {
      bridge().dragOver(text, 40, 200);
      seen = [];
      // Let go where no move was heard: the element there hears the drag come in and pass over it
      // first, as at any move, so a zone that decides on the drag-over decides on this point.
      expect(bridge().drop({ ...text, data: textData }, 40, 60), "let go on the zone").toBe(true);
      expect(brief()).toEqual(["dragenter@card<elsewhere", "dragleave@elsewhere<card", "dragover@card", "drop@card"]);
      expect(seen[3]).toMatchObject({ plain: "buy milk", list: "https://example.org/a" });
      expect(seen[2]).toMatchObject({ plain: "", list: "" });
      // No leave follows a drop: the drag is over.
      seen = [];
      expect(bridge().dragLeave(1)).toBe(false);
      expect(seen).toEqual([]);

      const cases: Array<[what: string, drag: Drag, x: number, y: number]> = [
        ["text where no zone takes it", { ...text, id: 4, data: textData }, 40, 200],
        ["off the page", { ...text, id: 5, data: textData }, 900, 900],
        ["nothing the zone can use", { ...text, id: 6, data: { "text/plain": "" } }, 40, 60],
      ];
      for (const [what, drag, x, y] of cases) expect(bridge().drop(drag, x, y), what).toBe(false);
      expect(untaken).toEqual(Array(3).fill({ kind: "text", dropId: null, files: 0, leftOut: 0 }));
    });

    it("shows a drag of files as Files alone, its entries known while the drop is dispatched", () => {
      const describe = (dropId: number, ...names: string[]): Description => ({
        dropId,
        files: names.map((name) => ({ token: `t-${name}`, name, size: 1, type: "", lastModified: 0, isDirectory: name.endsWith("/") })),
        leftOut: 0,
      });
      const files = (id: number, description: Description): Drag => ({ id, types: ["Files"], data: {}, files: description });
      let names: string[] = [];
      const zone = document.getElementById("zone")!;
      zone.addEventListener("drop", (event) => (names = bridge().droppedFiles(event).map((entry) => entry.name)));

      bridge().dragOver({ id: 7, types: ["Files"] }, 40, 60);
      expect(bridge().drop(files(7, describe(1, "a.txt", "b.txt")), 40, 60), "taken by the zone").toBe(true);
      expect(names).toEqual(["a.txt", "b.txt"]);
      expect(seen.map((e) => `${e.types}|${e.plain}|${e.list}`)).toEqual(Array(4).fill("Files||"));
      expect(bridge().drop(files(8, describe(2, "photos/")), 40, 60), "folders alone").toBe(false);
      expect(bridge().drop(files(9, describe(3, "lost.png")), 40, 200), "where no zone takes it").toBe(false);
      expect(untaken).toEqual([
        { kind: "files", dropId: 2, files: 1, leftOut: 0 },
        { kind: "files", dropId: 3, files: 1, leftOut: 0 },
      ]);
      // A drop event the shell did not hand over (the web view's own, or a page's) carries no files.
      expect(bridge().droppedFiles(new Event("drop"))).toEqual([]);
    });

    it("tells a zone, while the drop is dispatched, why the program holds drops off", () => {
      const holds: Array<string | null> = [];
      document.getElementById("zone")!.addEventListener("drop", (event) => holds.push(bridge().dropHold(event)));
      bridge().drop({ ...text, id: 20, data: textData, held: "import" }, 40, 60);
      bridge().drop({ ...text, id: 21, data: textData }, 40, 60);
      expect(holds).toEqual(["import", null]);
      expect(bridge().dropHold(new Event("drop"))).toBeNull();
    });

    // jsdom has no editing commands: the stub types as the engine does for a focused input or
    // textarea (at its selection, then an input event), or does nothing when told to, so the test
    // checks what the bridge asks for and what it answers, not the engine's typing itself.
    describe("a text let go on a plain text field", () => {
      let typed: string[];
      let engineTypes = true;
      beforeEach(() => {
        document.body.innerHTML = `
          <input id="plain" value="milk"><textarea id="area">a</textarea><input id="ro" readonly>
          <input id="off" disabled><input id="box" type="checkbox"><input id="num" type="number">
          <div id="zone"><input id="zoned"></div><div id="rich" contenteditable="true"><b id="bold">x</b></div>`;
        const points: Record<string, string> = { "10,1": "plain", "10,2": "area", "10,3": "ro", "10,4": "off", "10,5": "box", "10,6": "num", "10,7": "zoned", "10,8": "bold" };
        document.elementFromPoint = (x: number, y: number) => document.getElementById(points[`${x},${y}`] ?? "")!;
        document.getElementById("zone")!.addEventListener("drop", (event) => event.preventDefault());
        typed = [];
        engineTypes = true;
        (document as unknown as { execCommand: (command: string, ui: boolean, text: string) => boolean }).execCommand = (command, _ui, text) => {
          typed.push(`${command}:${text}`);
          const field = document.activeElement;
          if (!engineTypes) return false;
          if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) {
            field.setRangeText(text, field.selectionStart!, field.selectionEnd!, "end");
          } else if (field instanceof HTMLElement) {
            window.getSelection()!.getRangeAt(0).insertNode(document.createTextNode(text));
          }
          field?.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText", data: text }));
          return true;
        };
        untaken.length = 0;
      });
      const value = (id: string) => {
        const element = document.getElementById(id)!;
        return element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement ? element.value : element.textContent;
      };
      let nextId = 100;
      const textDrag = (data: Record<string, string>): Drag => ({ id: nextId++, types: Object.keys(data), data });

      it("types the text in at the end of the field, focused, as typing would, and answers taken", () => {
        const inputs: string[] = [];
        document.addEventListener("input", (event) => inputs.push((event.target as Element).id));
        const cases: Array<[what: string, data: Record<string, string>, y: number, id: string, typed: string, after: string]> = [
          ["a text on an input", { "text/plain": " and eggs" }, 1, "plain", "insertText: and eggs", "milk and eggs"],
          ["a link alone, its first one", { "text/uri-list": "# list\r\nhttps://example.org/a\r\nhttps://example.org/b" }, 1, "plain", "insertText:https://example.org/a", "milk and eggshttps://example.org/a"],
          ["lines on a one-line input", { "text/plain": "x\r\ny\nz" }, 1, "plain", "insertText:x y z", "milk and eggshttps://example.org/ax y z"],
          ["lines on a textarea, kept", { "text/plain": "b\nc" }, 2, "area", "insertText:b\nc", "ab\nc"],
        ];
        for (const [what, data, y, id, call, after] of cases) {
          typed = [];
          expect(bridge().drop(textDrag(data), 10, y), what).toBe(true);
          expect(typed, what).toEqual([call]);
          expect(value(id), what).toBe(after);
          expect(document.activeElement?.id, what).toBe(id);
        }
        expect(inputs).toEqual(["plain", "plain", "plain", "area"]);
        expect(untaken).toEqual([]);
      });

      it("types into an editable element at the drop point when the engine tells it, else at its end", () => {
        const bold = document.getElementById("bold")!;
        (document as unknown as { caretRangeFromPoint?: (x: number, y: number) => Range | null }).caretRangeFromPoint = () => {
          const range = document.createRange();
          range.setStart(bold.firstChild!, 0);
          return range;
        };
        expect(bridge().drop(textDrag({ "text/plain": "at " }), 10, 8)).toBe(true);
        delete (document as unknown as { caretRangeFromPoint?: unknown }).caretRangeFromPoint;
        expect(bridge().drop(textDrag({ "text/plain": " end" }), 10, 8)).toBe(true);
        expect(value("rich")).toBe("at x end");
        expect(document.activeElement?.id).toBe("rich");
      });

      it("leaves alone what it must not type, and refuses a drop whose text did not go in", () => {
        const files: Drag = { id: nextId++, types: ["Files"], data: {}, files: { dropId: 9, files: [{ token: "t", name: "a.txt", size: 1, type: "", lastModified: 0, isDirectory: false }], leftOut: 0 } };
        const cases: Array<[what: string, drag: Drag, y: number]> = [
          ["files on an input", files, 1],
          ["nothing to type", textDrag({ "text/plain": "", "text/html": "<b>x</b>" }), 1],
          ["a local file's link", textDrag({ "text/uri-list": "file://elsewhere/home/a/notes.txt" }), 1],
          ["a read-only input", textDrag({ "text/plain": "x" }), 3],
          ["a disabled input", textDrag({ "text/plain": "x" }), 4],
          ["a checkbox", textDrag({ "text/plain": "x" }), 5],
          ["a number input", textDrag({ "text/plain": "5" }), 6],
          ["a text while the program holds drops off", { ...textDrag({ "text/plain": "x" }), held: "import" }, 1],
        ];
        for (const [what, drag, y] of cases) expect(bridge().drop(drag, 10, y), what).toBe(false);
        expect(typed).toEqual([]);
        expect(untaken).toHaveLength(cases.length);

        // A zone around the field takes the drop itself: nothing typed on top.
        expect(bridge().drop(textDrag({ "text/plain": "zone's" }), 10, 7)).toBe(true);
        expect(value("zoned")).toBe("");
        // The engine typed nothing: refused, and said.
        engineTypes = false;
        expect(bridge().drop(textDrag({ "text/plain": "lost?" }), 10, 1)).toBe(false);
        expect(typed).toEqual(["insertText:lost?"]);
        expect(value("plain")).toBe("milk");
        expect(untaken).toHaveLength(cases.length + 1);
      });
    });
  });
});
