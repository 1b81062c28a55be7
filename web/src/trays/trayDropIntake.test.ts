// Drops onto a tray against a stand-in native side: files are journalled before their items are
// added, a journal failure stops the rest of the batch, a tray deleted mid-drop gets nothing and
// its entries cancelled, repeated drop events are filtered, and a link beats a lone file.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import type { NewTrayItem } from "./trayListActions";

const lines: string[] = [];
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => lines.push(line), roundMs: (ms: number) => Math.round(ms) }));
const toasts: Array<{ kind: string; message: unknown }> = [];
vi.mock("@/core/toasts/toastState", () => ({
  TOAST_PROGRESS_DELAY_MS: 1000,
  showProgressToast: (message: unknown) => toasts.push({ kind: "progress", message }),
  showSuccessToast: (message: unknown) => toasts.push({ kind: "success", message }),
  showWarningToast: (message: unknown) => toasts.push({ kind: "warning", message }),
  clearProgressToast: () => toasts.push({ kind: "clear", message: null }),
  isProgressToastShown: () => false,
}));
// The page makes no thumbnails of the files it holds; the shell's thumbnails are its commands'.
vi.mock("./trayImageThumbnail", () => ({ createTrayImageThumbnail: async () => null }));

const TRAY = { id: "T", dateKey: "2026-03-02", createdAt: 5 };
const PNG = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 0, 0]);

type Added = { trayId: string; item: NewTrayItem; options?: { skipDedup?: boolean } };
let host: FakeHost;
let added: Added[];
const addItem = (trayId: string, item: NewTrayItem, options?: { skipDedup?: boolean }) => added.push({ trayId, item, options });
const readers = { fileToText: (file: Blob) => file.text(), fileToDataUrl: async () => "" };

/** A drop event as the web view gives it: its data and files, and a time stamp. */
function dropEvent({ data = {}, files = [], at = 1000 }: { data?: Record<string, string>; files?: File[]; at?: number }): DragEvent {
  const dataTransfer = {
    types: [...Object.keys(data), ...(files.length ? ["Files"] : [])],
    getData: (type: string) => data[type] ?? "",
    files,
    items: files.map(() => ({ kind: "file", webkitGetAsEntry: () => ({ isDirectory: false }) })),
  };
  return { dataTransfer, timeStamp: at } as unknown as DragEvent;
}

let entryAdds = 0;
let droppedTokens: string[] = [];
function installStore({ failEntryAt = 0 } = {}) {
  let uploads = 0;
  host.handle("tray_asset_free_space", () => 100 * 1024 ** 3);
  host.handle("tray_asset_upload_begin", () => `u${++uploads}`);
  host.handle("tray_asset_upload_chunk", (body, headers) => Number(headers?.["x-offset"]) + (body as Uint8Array).byteLength);
  host.handle("tray_asset_upload_finish", (args) => {
    const id = String((args as { uploadId: string }).uploadId).replace("u", "").padStart(32, "0");
    return { id, ext: "png", name: `${id}.png`, bytes: 10, existed: false, hasThumb: false };
  });
  host.handle("tray_asset_store_dropped", (args) => {
    const { token, ext } = args as { token: string; ext: string };
    if (token.startsWith("gone")) throw new Error("read-failed:changed");
    // Named by the file's place in the drop: files are stored a few at a time, in any order.
    const id = String(droppedTokens.indexOf(token) + 1).padStart(32, "f");
    return { id, ext, name: `${id}.${ext}`, bytes: 10, existed: false, hasThumb: false };
  });
  host.handle("tray_asset_make_thumb", () => false);
  host.handle("drop_journal_batch_begin", () => null);
  host.handle("drop_journal_batch_end", () => null);
  host.handle("drop_journal_cancel", () => null);
  host.handle("drop_journal_entry_add", () => {
    entryAdds += 1;
    if (entryAdds === failEntryAt) throw new Error("journal write failed");
    return null;
  });
}

async function intake() {
  return import("./trayDropIntake");
}
const settle = () => vi.waitFor(() => expect(lines.some((line) => line.startsWith("tray-drop files="))).toBe(true));
const png = (name: string) => new File([PNG], name, { type: "image/png", lastModified: 7 });

/** Files as the shell hands them over for a drop from another program: entries with tokens, read
 * whole or in pieces, and the count it left out past its cap. `reads` records what the page read:
 * a file's name when read whole, "name@offset+length" for a piece. A file named "gone…" has
 * vanished since the drop; one named "late…" vanishes after the page read its first bytes. */
function shellEntries(files: File[], leftOut = 0, reads: string[] = []) {
  const entries = files.map((file) => ({
    name: file.name,
    size: file.size,
    type: file.type,
    lastModified: file.lastModified,
    isDirectory: false,
    token: `${/^(gone|late)/.test(file.name) ? "gone" : "t"}-${file.name}`,
    getFile: async () => {
      reads.push(file.name);
      if (file.name.startsWith("gone")) throw "changed";
      return file;
    },
    readBytes: async (offset: number, length: number) => {
      reads.push(`${file.name}@${offset}+${length}`);
      if (file.name.startsWith("gone")) throw "changed";
      return new Uint8Array(await file.slice(offset, offset + length).arrayBuffer());
    },
  }));
  droppedTokens = entries.map((entry) => entry.token);
  (window.__OMBRELUTE_IPC__ as { droppedFiles?: unknown }).droppedFiles = () => Object.assign(entries, { leftOut });
  return reads;
}

/** Drops three PDFs from another program; the journal refuses to list the second as it is stored. */
async function dropThreePdfsTheJournalRefusesTheSecondOf() {
  host.handle("tray_asset_store_dropped", (args) => {
    const { token, ext } = args as { token: string; ext: string };
    if (token === "t-2.pdf") throw "journal:write:StorageFull";
    const id = String(droppedTokens.indexOf(token) + 1).padStart(32, "f");
    return { id, ext, name: `${id}.${ext}`, bytes: 10, existed: false, hasThumb: false };
  });
  const { ingestTrayExternalDrop } = await intake();
  shellEntries([1, 2, 3].map((n) => new File(["%PDF"], `${n}.pdf`, { type: "application/pdf" })));
  ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
}

beforeEach(() => {
  vi.resetModules();
  host = installFakeHost();
  added = [];
  lines.length = 0;
  toasts.length = 0;
  entryAdds = 0;
  droppedTokens = [];
  window.localStorage.clear();
});
afterEach(() => host.uninstall());

describe("stored files", () => {
  it("journals each file before adding its item, then ends the batch and logs it", async () => {
    installStore();
    const { ingestTrayExternalDrop } = await intake();
    ingestTrayExternalDrop(dropEvent({ files: [png("a.png"), png("b.png")] }), TRAY, addItem, readers);
    await settle();
    expect(added.map(({ item, options }) => [item.type, item.fileName, item.content.startsWith("omasset:"), options])).toEqual([
      ["image", "a.png", true, { skipDedup: true }],
      ["image", "b.png", true, { skipDedup: true }],
    ]);
    const entry = host.callsOf("drop_journal_entry_add")[0].args as { entry: { itemId: string; trayMeta: unknown } };
    expect(entry.entry.itemId).toBe(added[0].item.id);
    expect(entry.entry.trayMeta).toEqual({ dateKey: "2026-03-02", createdAt: 5 });
    const order = host.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith("drop_journal"));
    expect(order).toEqual(["drop_journal_batch_begin", "drop_journal_entry_add", "drop_journal_entry_add", "drop_journal_batch_end"]);
    expect(lines.find((line) => line.startsWith("tray-drop files="))).toMatch(/^tray-drop files=2 accepted=2 added=2 excluded=- failed=- stopped=- ms=\d+/);
  });

  it("stops the batch at a journal failure: the rest fail as stopped and the user is told", async () => {
    installStore({ failEntryAt: 2 });
    const { ingestTrayExternalDrop } = await intake();
    ingestTrayExternalDrop(dropEvent({ files: [png("a.png"), png("b.png"), png("c.png")] }), TRAY, addItem, readers);
    await settle();
    await vi.waitFor(() => expect(toasts.some((toast) => toast.kind === "warning")).toBe(true));
    expect(added.map(({ item }) => item.fileName)).toEqual(["a.png"]);
    expect(lines).toContain("tray-drop-fail reason=failed detail=journal ext=png bytes=10");
    expect(lines).toContain("tray-drop-fail reason=failed detail=stopped ext=png bytes=10");
    expect(lines.find((line) => line.startsWith("tray-drop files="))).toContain("failed=failed:2 stopped=journal:journal_write_failed");
    // The third file was stored ahead of the failed entry; nothing after the stop is.
    expect(host.callsOf("tray_asset_upload_begin")).toHaveLength(3);
    expect(toasts.at(-1)).toEqual({ kind: "warning", message: { key: "dropResult", added: 1, notAdded: 2, reasons: [{ reason: "failed", count: 2 }] } });
  });

  it("adds nothing to a tray deleted while its drop runs and cancels the file's journal entry", async () => {
    installStore();
    const { recordDeletedTrayIds } = await import("@/data/tombstones");
    host.handle("drop_journal_entry_add", () => {
      recordDeletedTrayIds(["T"]);
      return null;
    });
    const { ingestTrayExternalDrop } = await intake();
    ingestTrayExternalDrop(dropEvent({ files: [png("a.png")] }), TRAY, addItem, readers);
    await settle();
    expect(added).toEqual([]);
    const cancelled = host.callsOf("drop_journal_cancel")[0].args as { itemIds: string[]; trayIds: string[] };
    expect(cancelled.trayIds).toEqual([]);
    expect(cancelled.itemIds).toHaveLength(1);
    expect(lines).toContain("tray-drop-fail reason=failed detail=tray-deleted ext=png bytes=10");
  });

  // The panel's page reloads during its drop: its stores are cut off and fail. Ending the batch
  // then would drop the list of files it stored ahead, which nothing would hold after.
  it("leaves its batch open when its page is going, for the next page load to settle", async () => {
    installStore();
    host.handle("drop_journal_entry_add", () => {
      window.dispatchEvent(new Event("beforeunload"));
      throw new Error("Load failed");
    });
    const { ingestTrayExternalDrop } = await intake();
    ingestTrayExternalDrop(dropEvent({ files: [png("a.png"), png("b.png")] }), TRAY, addItem, readers);
    await settle();
    await vi.waitFor(() => expect(lines.some((line) => line.startsWith("tray-drop files="))).toBe(true));
    expect(host.callsOf("drop_journal_batch_begin")).toHaveLength(1);
    expect(host.callsOf("drop_journal_batch_end")).toEqual([]);
  });

  it("opens no batch when the journal cannot begin one: every file fails as stopped", async () => {
    installStore();
    host.handle("drop_journal_batch_begin", () => {
      throw new Error("no journal");
    });
    const { ingestTrayExternalDrop } = await intake();
    ingestTrayExternalDrop(dropEvent({ files: [png("a.png")] }), TRAY, addItem, readers);
    await settle();
    expect(host.callsOf("tray_asset_upload_begin")).toHaveLength(0);
    expect(lines.find((line) => line.startsWith("tray-drop files="))).toContain("stopped=journal-begin:no_journal");
  });
});

describe("files dropped from other programs", () => {
  it("are stored by the shell from their tokens: the page reads only their first bytes, journalled as before", async () => {
    installStore();
    const { ingestTrayExternalDrop } = await intake();
    const reads = shellEntries([
      png("small.png"),
      new File(["%PDF-1.7 ..."], "paper.pdf", { type: "application/pdf", lastModified: 3 }),
      new File(["x"], "late.txt", { type: "text/plain", lastModified: 4 }),
    ]);
    ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
    await settle();
    // Only the first bytes of each file, for its type; the shell makes an image's thumbnail.
    expect(reads).toEqual(["small.png@0+1024", "paper.pdf@0+1024", "late.txt@0+1024"]);
    expect(host.callsOf("tray_asset_make_thumb").map((call) => call.args)).toEqual([
      { name: `${"1".padStart(32, "f")}.png`, mime: "image/png" },
    ]);
    expect(host.callsOf("tray_asset_upload_begin")).toEqual([]);
    // A few files are stored at a time, so the shell may be asked in another order.
    const batchId = (host.callsOf("drop_journal_batch_begin")[0].args as { batch: { batchId: string } }).batch.batchId;
    expect(host.callsOf("tray_asset_store_dropped").map((call) => call.args)).toEqual(
      expect.arrayContaining([
        { token: "t-small.png", mime: "image/png", ext: "png", batchId },
        { token: "t-paper.pdf", mime: "", ext: "pdf", batchId },
        { token: "gone-late.txt", mime: "", ext: "txt", batchId },
      ]),
    );
    expect(added.map(({ item }) => [item.type, item.fileName, item.content, item.asset])).toEqual([
      ["image", "small.png", `omasset:${"1".padStart(32, "f")}.png`, { mime: "image/png", bytes: 10, thumb: false }],
      ["file", "paper.pdf", `omasset:${"2".padStart(32, "f")}.pdf`, { mime: "application/pdf", bytes: 10, thumb: false }],
    ]);
    // The batch is begun before the first file is stored and ended after the last item.
    const order = host.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith("drop_journal") || cmd === "tray_asset_store_dropped");
    expect(order[0]).toBe("drop_journal_batch_begin");
    expect(order.at(-1)).toBe("drop_journal_batch_end");
    expect(order.filter((cmd) => cmd === "tray_asset_store_dropped")).toHaveLength(3);
    expect(order.filter((cmd) => cmd === "drop_journal_entry_add")).toHaveLength(2);
    expect(lines).toContain("tray-drop-fail reason=unreadable detail=read-failed ext=txt bytes=1");
    expect(toasts.at(-1)).toEqual({
      kind: "warning",
      message: { key: "dropResult", added: 2, notAdded: 1, reasons: [{ reason: "unreadable", count: 1 }] },
    });
  });

  it("store every file without waiting for thumbnails, which the shell makes side by side; items keep the drop's order", async () => {
    installStore();
    const pending = new Map<string, (made: boolean | Error) => void>();
    host.handle("tray_asset_make_thumb", (args) => {
      const { name } = args as { name: string };
      return new Promise((resolve, reject) => pending.set(name, (made) => (made instanceof Error ? reject(made) : resolve(made))));
    });
    const { ingestTrayExternalDrop } = await intake();
    shellEntries([png("a.png"), png("b.png"), new File(["%PDF"], "c.pdf", { type: "application/pdf" }), png("d.png")]);
    ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
    await vi.waitFor(() => expect(pending.size).toBe(3));
    expect(host.callsOf("tray_asset_store_dropped")).toHaveLength(4);
    expect(added).toEqual([]);
    // The last thumbnail first, then a failed one: the items still come in the drop's order.
    const name = (n: number) => `${String(n).padStart(32, "f")}.png`;
    pending.get(name(4))?.(true);
    pending.get(name(2))?.(new Error("read:input/output error"));
    await vi.waitFor(() => expect(lines).toContain("tray-drop-thumb-fail err=read:input/output_error"));
    expect(added).toEqual([]);
    pending.get(name(1))?.(true);
    await settle();
    expect(added.map(({ item }) => [item.fileName, item.asset?.thumb])).toEqual([
      ["a.png", true],
      ["b.png", false],
      ["c.pdf", false],
      ["d.png", true],
    ]);
    const journalled = host.callsOf("drop_journal_entry_add").map((call) => (call.args as { entry: { item: NewTrayItem } }).entry.item);
    expect(journalled).toEqual(added.map(({ item }) => item));
  });

  // The shell lists a file new to the store in the batch as it stores it, so a quit before the
  // file's entry leaves it known; the entry then takes it off the list.
  it("name the batch to the shell's store and the stored file to each entry; a store the journal refuses stops the batch", async () => {
    installStore();
    await dropThreePdfsTheJournalRefusesTheSecondOf();
    await settle();
    const batchId = (host.callsOf("drop_journal_batch_begin")[0].args as { batch: { batchId: string } }).batch.batchId;
    expect(host.callsOf("tray_asset_store_dropped").every((call) => (call.args as { batchId: string }).batchId === batchId)).toBe(true);
    expect(host.callsOf("drop_journal_entry_add").map((call) => (call.args as { storedName: string }).storedName)).toEqual([
      `${"1".padStart(32, "f")}.pdf`,
    ]);
    expect(added.map(({ item }) => item.fileName)).toEqual(["1.pdf"]);
    expect(lines).toContain("tray-drop-fail reason=failed detail=journal ext=pdf bytes=4");
    expect(lines.find((line) => line.startsWith("tray-drop files="))).toContain("failed=failed:2 stopped=journal:write:StorageFull");
  });

  it("a vanished file is unreadable before the shell is asked to store it", async () => {
    installStore();
    const { ingestTrayExternalDrop } = await intake();
    const reads = shellEntries([new File(["x"], "gone.png", { type: "image/png", lastModified: 4 })]);
    ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
    await settle();
    expect(reads).toEqual(["gone.png@0+1024"]);
    expect(host.callsOf("tray_asset_store_dropped")).toEqual([]);
    expect(lines).toContain("tray-drop-fail reason=unreadable detail=read-failed ext=png bytes=1");
  });
});

describe("a drop's pipeline", () => {
  /** Holds every call of `cmd` until released; answers with `answer` then. */
  function holdCalls(cmd: string, answer: (args: unknown) => unknown = () => null) {
    const held: Array<{ args: unknown; release: (error?: Error) => void }> = [];
    host.handle(cmd, (args) => new Promise((resolve, reject) => held.push({ args, release: (error) => (error ? reject(error) : resolve(answer(args))) })));
    return held;
  }
  const itemOf = (args: unknown) => (args as { entry: { item: NewTrayItem } }).entry.item;
  /** Drops four PDFs from another program; each journal entry waits until the test lets it go. */
  async function dropFourPdfsWithEntriesHeld() {
    installStore();
    const entries = holdCalls("drop_journal_entry_add");
    const { ingestTrayExternalDrop } = await intake();
    shellEntries([1, 2, 3, 4].map((n) => new File(["%PDF"], `${n}.pdf`, { type: "application/pdf" })));
    ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
    await vi.waitFor(() => expect(entries).toHaveLength(4));
    return entries;
  }

  it("stores two files at a time, sends journal entries without waiting for the one before, and adds items in order once written", async () => {
    installStore();
    const stores = holdCalls("tray_asset_store_dropped", (args) => {
      const { token, ext } = args as { token: string; ext: string };
      const id = String(droppedTokens.indexOf(token) + 1).padStart(32, "f");
      return { id, ext, name: `${id}.${ext}`, bytes: 10, existed: false, hasThumb: false };
    });
    const entries = holdCalls("drop_journal_entry_add");
    const { ingestTrayExternalDrop } = await intake();
    shellEntries([1, 2, 3].map((n) => new File(["%PDF"], `${n}.pdf`, { type: "application/pdf" })));
    ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
    await vi.waitFor(() => expect(stores).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(stores).toHaveLength(2);
    stores.splice(0).forEach(({ release }) => release());
    await vi.waitFor(() => expect(stores).toHaveLength(1));
    stores[0].release();
    // Every entry is sent while the first is still being written; nothing is added before it is.
    await vi.waitFor(() => expect(entries).toHaveLength(3));
    expect(entries.map(({ args }) => itemOf(args).fileName)).toEqual(["1.pdf", "2.pdf", "3.pdf"]);
    entries[2].release();
    entries[1].release();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(added).toEqual([]);
    entries[0].release();
    await settle();
    expect(added.map(({ item }) => item)).toEqual(entries.map(({ args }) => itemOf(args)));
  });

  it("a file that fails while an earlier one waits for its thumbnail fails in its place; the rest are added", async () => {
    installStore();
    const thumbs = holdCalls("tray_asset_make_thumb", () => true);
    const { ingestTrayExternalDrop } = await intake();
    shellEntries([png("a.png"), new File(["x"], "gone.png", { type: "image/png" }), new File(["%PDF"], "c.pdf", { type: "application/pdf" })]);
    ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
    await vi.waitFor(() => expect(host.callsOf("tray_asset_store_dropped")).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(added).toEqual([]);
    thumbs[0].release();
    await settle();
    expect(added.map(({ item }) => [item.fileName, item.asset?.thumb])).toEqual([
      ["a.png", true],
      ["c.pdf", false],
    ]);
    expect(lines.filter((line) => line.startsWith("tray-drop-fail"))).toEqual(["tray-drop-fail reason=unreadable detail=read-failed ext=png bytes=1"]);
  });

  // Else a quit before the batch ends would leave an entry that the next start restores.
  it("sends no entry after a store the journal refused, even while an earlier entry is still being written", async () => {
    installStore();
    const entries = holdCalls("drop_journal_entry_add");
    await dropThreePdfsTheJournalRefusesTheSecondOf();
    await vi.waitFor(() => expect(host.callsOf("tray_asset_store_dropped")).toHaveLength(3));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(entries.map(({ args }) => itemOf(args).fileName)).toEqual(["1.pdf"]);
    entries[0].release();
    await settle();
    expect(entries).toHaveLength(1);
    expect(host.callsOf("drop_journal_cancel")).toEqual([]);
    expect(added.map(({ item }) => item.fileName)).toEqual(["1.pdf"]);
    expect(lines.filter((line) => line.startsWith("tray-drop-fail"))).toEqual([
      "tray-drop-fail reason=failed detail=journal ext=pdf bytes=4",
      "tray-drop-fail reason=failed detail=stopped ext=pdf bytes=4",
    ]);
  });

  it("cancels the entries written after a failed one: those files fail as stopped and nothing of them is added", async () => {
    const entries = await dropFourPdfsWithEntriesHeld();
    entries[0].release();
    entries[2].release();
    entries[3].release();
    entries[1].release(new Error("disk full"));
    await settle();
    expect(added.map(({ item }) => item.fileName)).toEqual(["1.pdf"]);
    const cancelled = host.callsOf("drop_journal_cancel").flatMap((call) => (call.args as { itemIds: string[] }).itemIds);
    expect(cancelled).toEqual([itemOf(entries[2].args).id, itemOf(entries[3].args).id]);
    expect(lines.find((line) => line.startsWith("tray-drop files="))).toContain("failed=failed:3 stopped=journal:disk_full");
  });

  it("adds and cancels nothing more once its page is going: the entries written are the next page load's", async () => {
    const entries = await dropFourPdfsWithEntriesHeld();
    entries[0].release();
    await vi.waitFor(() => expect(added).toHaveLength(1));
    window.dispatchEvent(new Event("beforeunload"));
    entries[1].release();
    entries[2].release(new Error("Load failed"));
    entries[3].release();
    await settle();
    expect(added.map(({ item }) => item.fileName)).toEqual(["1.pdf"]);
    expect(host.callsOf("drop_journal_cancel")).toEqual([]);
    expect(host.callsOf("drop_journal_batch_end")).toEqual([]);
  });
});

describe("the batch's diagnostic line", () => {
  const dataImage = `data:image/png;base64,${btoa(String.fromCharCode(...PNG))}`;
  it.each([
    ["the shell's store of a file from another program", "tray_asset_store_dropped", "upload_ms=0 store_ms=40"],
    ["the page's upload of image bytes the drop carried", "tray_asset_upload_begin", "upload_ms=40 store_ms=0"],
  ])("times %s as what it is", async (_, cmd, timed) => {
    installStore();
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    host.handle("tray_asset_store_dropped", (args) => {
      now += 40;
      const { ext } = args as { ext: string };
      return { id: "1".padStart(32, "f"), ext, name: `${"1".padStart(32, "f")}.${ext}`, bytes: 10, existed: false, hasThumb: false };
    });
    host.handle("tray_asset_upload_begin", () => {
      now += 40;
      return "u1";
    });
    const { ingestTrayExternalDrop } = await intake();
    if (cmd === "tray_asset_store_dropped") {
      shellEntries([new File(["%PDF"], "a.pdf", { type: "application/pdf" })]);
      ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
    } else {
      ingestTrayExternalDrop(dropEvent({ data: { "text/html": `<img src="${dataImage}">` } }), TRAY, addItem, readers);
    }
    await settle();
    vi.restoreAllMocks();
    expect(host.callsOf(cmd)).toHaveLength(1);
    expect(lines.find((line) => line.startsWith("tray-drop files="))).toContain(` ms=40 ${timed} thumb_wait_ms=0 `);
  });
});

describe("duplicate drop events", () => {
  it("ignores the same event twice and an identical drop 100 ms later, but not one 500 ms after the first", async () => {
    const { ingestTrayExternalDrop } = await intake();
    const text = { "text/plain": "remember the milk" };
    const first = dropEvent({ data: text, at: 1000 });
    ingestTrayExternalDrop(first, TRAY, addItem, readers);
    ingestTrayExternalDrop(first, TRAY, addItem, readers);
    ingestTrayExternalDrop(dropEvent({ data: text, at: 1100 }), TRAY, addItem, readers);
    ingestTrayExternalDrop(dropEvent({ data: text, at: 1500 }), TRAY, addItem, readers);
    await vi.waitFor(() => expect(added).toHaveLength(2));
    expect(lines).toEqual(["tray-drop-dup same_event=1", "tray-drop-dup same_event=0 gap_ms=100", "tray-drop-repeat gap_ms=500"]);
    expect(added[0].item).toMatchObject({ type: "text", content: "remember the milk" });
  });
});

describe("what a drop becomes", () => {
  it("adds only the link when a lone non-image file comes with a link", async () => {
    installStore();
    const { ingestTrayExternalDrop } = await intake();
    const pdf = new File(["%PDF"], "paper.pdf", { type: "application/pdf" });
    ingestTrayExternalDrop(dropEvent({ data: { "text/uri-list": "https://example.com/paper", "text/plain": "https://example.com/paper" }, files: [pdf] }), TRAY, addItem, readers);
    await vi.waitFor(() => expect(added).toHaveLength(1));
    expect(added[0].item).toMatchObject({ type: "link", content: "https://example.com/paper", sourceUrl: "https://example.com/paper" });
    expect(host.callsOf("tray_asset_upload_begin")).toHaveLength(0);
  });

  it("makes a link card of a dropped internet shortcut file", async () => {
    const { ingestTrayExternalDrop } = await intake();
    const shortcut = new File(["[InternetShortcut]\r\nURL = https://site.example/page\r\n"], "Site.url");
    ingestTrayExternalDrop(dropEvent({ files: [shortcut] }), TRAY, addItem, readers);
    await vi.waitFor(() => expect(added).toHaveLength(1));
    expect(added[0].item).toMatchObject({ type: "link", content: "https://site.example/page" });
  });

  it("reads no shortcut file over 64 KiB: it is stored as a file under the file limits instead", async () => {
    installStore();
    const { ingestTrayExternalDrop } = await intake();
    const line = "[InternetShortcut]\r\nURL=https://site.example/page\r\n";
    const small = new File([line], "Small.url", { lastModified: 1 });
    const big = new File([line, " ".repeat(65_537 - line.length)], "big.url", { lastModified: 2 });
    const atCap = new File([line, " ".repeat(65_536 - line.length)], "cap.webloc", { lastModified: 3 });
    const reads = shellEntries([small, big, atCap]);
    ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
    await settle();
    expect(reads).toEqual(["Small.url", "cap.webloc", "big.url@0+1024"]);
    expect(added.map(({ item }) => [item.type, item.type === "link" ? item.content : item.fileName])).toEqual([
      ["link", "https://site.example/page"],
      ["link", "https://site.example/page"],
      ["file", "big.url"],
    ]);

    // A huge one is turned down by its size before a byte of it is read.
    lines.length = 0;
    const huge = { name: "huge.url", size: 10 * 1024 ** 3, type: "", lastModified: 4, isDirectory: false, getFile: vi.fn() };
    (window.__OMBRELUTE_IPC__ as { droppedFiles?: unknown }).droppedFiles = () => Object.assign([huge], { leftOut: 0 });
    ingestTrayExternalDrop(dropEvent({ at: 9000 }), TRAY, addItem, readers);
    await vi.waitFor(() => expect(toasts.at(-1)?.kind).toBe("warning"));
    expect(huge.getFile).not.toHaveBeenCalled();
    expect(toasts.at(-1)?.message).toMatchObject({ reasons: [{ reason: "tooLarge", count: 1 }], tooLargeOne: { name: "huge.url" } });
  });

  it("tells the user of the files the shell left out of a drop past its cap", async () => {
    installStore();
    const { ingestTrayExternalDrop } = await intake();
    shellEntries(Array.from({ length: 60 }, (_, index) => png(`p${index}.png`)), 9000);
    ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers);
    await vi.waitFor(() => expect(toasts.some((toast) => toast.kind === "warning")).toBe(true));
    expect(added).toHaveLength(50);
    expect(toasts.at(-1)).toEqual({
      kind: "warning",
      message: { key: "dropResult", added: 50, notAdded: 9010, reasons: [{ reason: "overCount", count: 9010 }], leftOut: 9000 },
    });
    expect(lines).toContain("tray-drop-left-out files=9000");
  });

  it("stores a web image's own data bytes, but keeps an image at a web address as a link", async () => {
    installStore();
    const { ingestTrayExternalDrop } = await intake();
    const data = `data:image/png;base64,${btoa(String.fromCharCode(...PNG))}`;
    ingestTrayExternalDrop(dropEvent({ data: { "text/html": `<img alt="x" src="${data}">` } }), TRAY, addItem, readers);
    await settle();
    expect(added[0].item).toMatchObject({ type: "image", fileName: "image.png" });
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    ingestTrayExternalDrop(dropEvent({ data: { "text/html": `<img src='https://cdn.example/cat.jpg'>` }, at: 5000 }), TRAY, addItem, readers);
    await vi.waitFor(() => expect(added).toHaveLength(2));
    expect(added[1].item).toMatchObject({ type: "link", content: "https://cdn.example/cat.jpg" });
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});

// The drag's source is told the drop was taken only when it adds something; the zone must know
// that while the drop is dispatched, before anything is stored.
// The shell tells each drop whether an import holds the data as it lands; the journal refuses a
// batch begun meanwhile ("import running"), which a drop taken just before the import began meets.
describe("while a backup import changes the data", () => {
  const holdDrops = (held: string | null) => {
    (window.__OMBRELUTE_IPC__ as { dropHold?: unknown }).dropHold = () => held;
  };
  const importToast = (files: boolean) => ({ kind: "warning", message: { key: "dropImportRunning", files } });

  it("refuses every drop at once and tells the user why; a retry once the import is done adds it", async () => {
    installStore();
    const { ingestTrayExternalDrop } = await intake();
    holdDrops("import");
    const cases: Array<[what: string, files: File[], data: Record<string, string>]> = [
      ["a photo", [png("a.png")], {}],
      ["a text", [], { "text/plain": "buy milk" }],
      ["a link", [], { "text/uri-list": "https://example.org/a", "text/plain": "https://example.org/a" }],
    ];
    cases.forEach(([what, files, data], index) => {
      shellEntries(files);
      toasts.length = 0;
      expect(ingestTrayExternalDrop(dropEvent({ data, at: 10_000 * (index + 1) }), TRAY, addItem, readers), what).toBe(false);
      expect(toasts, what).toEqual([importToast(files.length > 0)]);
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(host.calls.filter((call) => call.cmd.startsWith("tray_asset") || call.cmd.startsWith("drop_journal"))).toEqual([]);
    expect(added).toEqual([]);

    holdDrops(null);
    shellEntries([png("a.png")]);
    expect(ingestTrayExternalDrop(dropEvent({ at: 90_000 }), TRAY, addItem, readers)).toBe(true);
    await settle();
    expect(added.map(({ item }) => item.fileName)).toEqual(["a.png"]);
  });

  it("tells a drop taken just before the import began that the import refused it, not that saving failed", async () => {
    installStore();
    host.handle("drop_journal_batch_begin", () => {
      throw "import running";
    });
    const { ingestTrayExternalDrop } = await intake();
    shellEntries([png("a.png"), png("b.png")]);
    expect(ingestTrayExternalDrop(dropEvent({}), TRAY, addItem, readers)).toBe(true);
    await settle();
    await vi.waitFor(() => expect(toasts.some((toast) => toast.kind === "warning")).toBe(true));
    expect(toasts.at(-1)).toEqual(importToast(true));
    expect(lines).toContain("tray-drop-fail reason=importing detail=import-running ext=png bytes=10");
    expect(lines.find((line) => line.startsWith("tray-drop files="))).toContain("failed=importing:2 stopped=journal-begin:import_running");
    expect(host.callsOf("tray_asset_store_dropped")).toHaveLength(0);
  });
});

describe("whether a drop is taken", () => {
  const entry = (name: string, size: number, isDirectory = false) => ({
    name, size, type: "", lastModified: 1, isDirectory, token: `t-${name}`, getFile: vi.fn(), readBytes: vi.fn(),
  });
  it("takes a drop exactly when it adds an item", async () => {
    installStore();
    const { ingestTrayExternalDrop } = await intake();
    const cases: Array<[what: string, entries: ReturnType<typeof entry>[], data: Record<string, string>, taken: boolean]> = [
      ["a link", [], { "text/uri-list": "https://example.org/a", "text/plain": "https://example.org/a" }, true],
      ["a text", [], { "text/plain": "buy milk" }, true],
      ["blank text", [], { "text/plain": "  " }, false],
      ["HTML without text or image", [], { "text/html": "<p></p>" }, false],
      // A drag's HTML is cut at its cap: an image whose address runs to the cut is no image.
      ["an image address cut before its closing quote", [], { "text/html": '<img src="data:image/png;base64,iVBORw0KGgo' }, false],
      ["an unquoted image address cut at the end", [], { "text/html": "<img src=data:image/png;base64,iVBORw0KGgo" }, false],
      ["a whole image address", [], { "text/html": '<img src="data:image/png;base64,iVBORw0KGgo">' }, true],
      ["a folder alone", [entry("photos", 0, true)], {}, false],
      ["folders alone", [entry("a", 0, true), entry("b", 0, true)], {}, false],
      ["an empty file", [entry("empty.txt", 0)], {}, false],
      ["a file over the size limit", [entry("huge.bin", 300 * 1024 ** 2)], {}, false],
      ["a folder and a file", [entry("photos", 0, true), entry("a.txt", 3)], {}, true],
      ["a small shortcut file", [entry("site.url", 40)], {}, true],
      ["nothing the shell could describe", [], {}, false],
    ];
    cases.forEach(([what, entries, data, taken], index) => {
      (window.__OMBRELUTE_IPC__ as { droppedFiles?: unknown }).droppedFiles = () => Object.assign(entries, { leftOut: 0 });
      expect(ingestTrayExternalDrop(dropEvent({ data, at: 10_000 * (index + 1) }), TRAY, addItem, readers), what).toBe(taken);
    });
    // A folder refused still tells the user why nothing was added.
    await vi.waitFor(() => expect(toasts.some((toast) => JSON.stringify(toast.message).includes("folder"))).toBe(true));
  });
});
