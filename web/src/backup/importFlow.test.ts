// The import preparation against a recorded native side and archives laid out by hand: the page
// reads the payload entry and thumbnails from the picked file at the offsets the native check
// reports, so a Blob with the right bytes at those offsets stands in for a real archive.

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { en } from "@/core/i18n/dictionaries/en";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import {
  importConfirmMessage,
  importFailureMessage,
  mapImportError,
  prepareBackupImport,
  type PrepareResult,
  type PreparedImport,
} from "./importFlow";

const sink = vi.hoisted(() => ({ lines: [] as string[], thumbnail: null as Blob | null }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));
vi.mock("@/trays/trayImageThumbnail", () => ({ createTrayImageThumbnail: async () => sink.thumbnail }));

const enc = new TextEncoder();
const hex = (c: string) => c.repeat(32);
const nameOf = (c: string, ext = "png") => `${hex(c)}.${ext}`;
const leaf = (c: string, thumb: boolean, ext = "png") => ({ id: `i-${c}`, type: "image", content: `omasset:${nameOf(c, ext)}`, asset: { mime: "image/png", bytes: 4, thumb } });

// Pictures the stubbed decoder accepts start with "GOOD".
const GOOD = "GOOD-webp";
const BAD = "BAD-bytes";

let host: FakeHost;

beforeAll(async () => {
  await (await import("@/shell/modules")).loadCore();
});

beforeEach(() => {
  sink.lines.length = 0;
  sink.thumbnail = null;
  host = installFakeHost({ label: "integrated-board" });
  vi.stubGlobal("createImageBitmap", async (blob: Blob) => {
    const text = await blob.text();
    if (!text.startsWith("GOOD")) throw new Error("decode");
    return { width: 4, height: 3, close: () => undefined };
  });
});

afterEach(() => {
  host.uninstall();
  vi.unstubAllGlobals();
});

async function sha256(bytes: Uint8Array<ArrayBuffer>): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

type ArchivePart = { key: string; bytes: Uint8Array<ArrayBuffer> };

/** A file beginning with a ZIP signature and the given parts one after another, with their offsets. */
function archive(parts: ArchivePart[]): { file: File; at: Map<string, { offset: number; bytes: number }> } {
  const at = new Map<string, { offset: number; bytes: number }>();
  const chunks: BlobPart[] = [new Uint8Array([0x50, 0x4b, 0x03, 0x04, 0, 0, 0, 0])];
  let offset = 8;
  for (const part of parts) {
    at.set(part.key, { offset, bytes: part.bytes.byteLength });
    chunks.push(part.bytes);
    offset += part.bytes.byteLength;
  }
  return { file: new File(chunks, "backup.zip", { type: "application/zip" }), at };
}

type ThumbCase = { id: string; local: string; zip?: string; zipStaged?: boolean };

/** Answers begin, chunk and finish for an archive whose payload holds the given trays. */
async function zipImport(trays: unknown[], options: { assets?: string[]; thumbs?: ThumbCase[]; payloadText?: string; digest?: string } = {}) {
  const payloadText = options.payloadText ?? JSON.stringify({ schemaVersion: 1, exportedAt: "x", trays });
  const assetNames = options.assets ?? [];
  const thumbs = options.thumbs ?? [];
  const parts: ArchivePart[] = [{ key: "data", bytes: enc.encode(payloadText) }];
  for (const name of assetNames) parts.push({ key: name, bytes: enc.encode(name.endsWith(".png") ? `PNG-${name}` : `DOC-${name}`) });
  for (const thumb of thumbs) if (thumb.zip) parts.push({ key: `thumb-${thumb.id}`, bytes: enc.encode(thumb.zip) });
  const { file, at } = archive(parts);
  const data = at.get("data")!;
  const check = {
    data: { ...data, sha256: options.digest ?? (await sha256(enc.encode(payloadText))) },
    assets: assetNames.map((name) => ({ name, ...at.get(name)!, local: "missing" })),
    thumbs: thumbs.map((thumb) => ({
      id: thumb.id,
      local: thumb.local,
      zip: thumb.zip ? { ...at.get(`thumb-${thumb.id}`)!, sha256: "0".repeat(64) } : null,
      zipStaged: thumb.zipStaged ?? false,
    })),
    stagedFiles: 0,
    stagedBytes: 0,
  };
  host.handle("backup_import_begin", () => "job-7");
  host.handle("backup_import_chunk", (body, headers) => Number(headers?.["x-offset"]) + (body as Uint8Array).byteLength);
  host.handle("backup_import_finish", () => check);
  host.handle("backup_import_cancel", () => null);
  host.handle("backup_import_put_thumb", () => null);
  return file;
}

const prepare = (file: File, isCancelled = () => false, onProgress: (f: number) => void = () => undefined): Promise<PrepareResult> =>
  prepareBackupImport(file, { onProgress, isCancelled });

describe("mapImportError", () => {
  it.each([
    ["newer-version", { error: "newer" }],
    ["disk-space:123", { error: "disk-space", needBytes: 123 }],
    ["disk-space:12a", { error: "prepare" }],
    ["disk-full", { error: "disk-space", needBytes: 0 }],
    ["invalid:crc", { error: "invalid" }],
    ["limit:archive-size", { error: "invalid" }],
    ["write:PermissionDenied", { error: "prepare" }],
  ])("%s", (text, expected) => {
    expect(mapImportError(text)).toEqual(expected);
  });

  it.each([
    ["disk-space:123", "Not enough storage space to import the backup file. Free up about 0.1 GB more and try again.\nNothing on this device was changed."],
    ["disk-full", en.dataImportErrorJournal],
  ])("a chunk refused with %s shows its message", async (refusal, message) => {
    const file = await zipImport([{ id: "t", items: [] }]);
    host.handle("backup_import_chunk", () => {
      throw refusal;
    });
    const result = await prepare(file);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(importFailureMessage(en, result)).toBe(message);
    expect(host.callsOf("backup_import_cancel")).toEqual([{ cmd: "backup_import_cancel", args: { job: "job-7" } }]);
  });
});

describe("a ZIP archive", () => {
  it("streams the archive at its offsets, checks the payload and answers the prepared import", async () => {
    const trays = [{ id: "t", items: [leaf("a", false)] }];
    const file = await zipImport(trays, { assets: [nameOf("a")] });
    const progress: number[] = [];
    const result = await prepare(file, () => false, (f) => progress.push(f));
    expect(result).toEqual({
      ok: true,
      prepared: { kind: "zip", job: "job-7", data: expect.objectContaining({ trays }), counts: { todos: 0, widgets: 0, trays: 1 }, thumbIds: [] },
    });
    expect(host.callsOf("backup_import_begin")[0].args).toEqual({ total: file.size });
    expect(host.callsOf("backup_import_chunk").map((call) => call.headers)).toEqual([{ "x-job": "job-7", "x-offset": "0" }]);
    expect(progress).toEqual([0.9, 1]);
    expect(host.callsOf("backup_import_cancel")).toHaveLength(0);
  });

  it.each([
    ["the same offset again", (offset: number) => offset],
    ["an offset past the chunk", (offset: number, bytes: number) => offset + bytes + 1],
    ["no number", () => "later"],
  ])("stops an upload whose job answers %s, and cancels the job", async (_name, answer) => {
    const file = await zipImport([{ id: "t", items: [] }]);
    host.handle("backup_import_chunk", (body, headers) => answer(Number(headers?.["x-offset"]), (body as Uint8Array).byteLength));
    expect(await prepare(file)).toEqual({ ok: false, error: "prepare" });
    expect(host.callsOf("backup_import_chunk")).toHaveLength(1);
    expect(host.callsOf("backup_import_cancel")).toHaveLength(1);
  });

  it("answers invalid for an archive too large to read, without asking the native side", async () => {
    const { file } = archive([]);
    Object.defineProperty(file, "size", { value: 4_294_967_295 });
    expect(await prepare(file)).toEqual({ ok: false, error: "invalid" });
    expect(host.calls).toHaveLength(0);
  });

  it.each([
    ["an edited payload entry", { digest: "f".repeat(64) }, "invalid"],
    ["a payload that is not UTF-8", { payloadText: "\u0000", bad: true }, "invalid"],
    ["a payload with nothing in it", { payloadText: JSON.stringify({ todosByDate: {} }) }, "empty"],
    ["a payload that is no backup", { payloadText: "[1]" }, "invalid"],
    ["an asset no tray refers to", { assets: [nameOf("a"), nameOf("b")] }, "invalid"],
    ["a referred asset the archive lacks", { assets: [] }, "invalid"],
  ])("answers %s with %s and cancels the job", async (_name, options, error) => {
    const trays = [{ id: "t", items: [leaf("a", false)] }];
    const file = await zipImport(trays, { assets: [nameOf("a")], ...options });
    if ("bad" in options) {
      // Swap the payload's bytes for a lone continuation byte, keeping its digest right.
      const bytes = new Uint8Array([0x80]);
      host.handle("backup_import_finish", async () => ({
        data: { offset: 8, bytes: 1, sha256: await sha256(bytes) },
        assets: [],
        thumbs: [],
      }));
      const blob = new File([new Uint8Array([0x50, 0x4b, 0x03, 0x04, 0, 0, 0, 0]), bytes], "b.zip");
      expect(await prepare(blob)).toEqual({ ok: false, error });
    } else {
      expect(await prepare(file)).toEqual({ ok: false, error });
    }
    expect(host.callsOf("backup_import_cancel")).toHaveLength(1);
  });

  it("answers cancelled when the menu closes during the upload, and cancels the job", async () => {
    const file = await zipImport([{ id: "t", items: [] }]);
    let closed = false;
    host.handle("backup_import_chunk", (body, headers) => {
      closed = true;
      return Number(headers?.["x-offset"]) + (body as Uint8Array).byteLength;
    });
    // Two chunks' worth of archive: the close is seen before the second.
    const big = new File([await file.arrayBuffer(), new Uint8Array(2_097_152)], "big.zip");
    expect(await prepare(big, () => closed)).toEqual({ ok: false, error: "cancelled" });
    expect(host.callsOf("backup_import_chunk")).toHaveLength(1);
    expect(host.callsOf("backup_import_cancel")).toHaveLength(1);
    expect(host.callsOf("backup_import_finish")).toHaveLength(0);
  });

  it("keeps, takes, regenerates or switches off each wanted thumbnail", async () => {
    const trays = [
      {
        id: "t",
        items: [
          leaf("a", true),
          leaf("b", true),
          leaf("c", true),
          leaf("d", true),
          { kind: "stack", id: "s", children: [leaf("e", true), leaf("f", false, "pdf")] },
          leaf("9", false),
        ],
      },
    ];
    const assets = ["a", "b", "c", "d", "e", "9"].map((c) => nameOf(c)).concat(nameOf("f", "pdf"));
    const thumbs: ThumbCase[] = [
      { id: hex("a"), local: "same" },
      { id: hex("b"), local: "differs" }, // the local copy decodes: kept
      { id: hex("c"), local: "differs", zip: GOOD, zipStaged: true }, // local bad, archive's good: taken
      { id: hex("d"), local: "missing", zip: BAD, zipStaged: true }, // archive's bad: regenerated
      { id: hex("e"), local: "bad", zip: GOOD, zipStaged: false }, // not staged, cannot regenerate: off
      { id: hex("9"), local: "missing" }, // no leaf wants it
    ];
    const file = await zipImport(trays, { assets, thumbs });
    host.handle("backup_import_local_thumb", (args) => {
      const { id } = args as { id: string };
      return enc.encode(id === hex("b") ? GOOD : BAD).buffer;
    });
    let regenerated = 0;
    host.handle("backup_import_put_thumb", (_body, headers) => {
      regenerated += 1;
      expect(headers).toEqual({ "x-job": "job-7", "x-asset-id": hex(regenerated === 1 ? "d" : "e") });
      if (regenerated === 2) throw "invalid-thumb";
      return null;
    });
    sink.thumbnail = new Blob([GOOD], { type: "image/webp" });

    const result = await prepare(file);
    expect(result.ok).toBe(true);
    if (!result.ok || result.prepared.kind !== "zip") return;
    expect(result.prepared.thumbIds).toEqual([hex("c"), hex("d")]);
    expect(host.callsOf("backup_import_local_thumb").map((call) => (call.args as { id: string }).id)).toEqual([hex("b"), hex("c")]);
    const items = (result.prepared.data.trays![0] as { items: Array<Record<string, unknown>> }).items;
    const stack = items[4] as { children: Array<{ asset: { thumb: boolean } }> };
    expect(stack.children.map((child) => child.asset.thumb)).toEqual([false, false]);
    expect(items.slice(0, 4).map((item) => (item.asset as { thumb: boolean }).thumb)).toEqual([true, true, true, true]);
    expect((trays[0].items[4] as typeof stack).children[0].asset.thumb).toBe(true);
    expect(sink.lines).toContain(`backup-import-thumb-regen-fail id=${hex("e")} err=invalid-thumb`);
    expect(sink.lines.find((line) => line.startsWith("backup-import-thumbs"))).toMatch(
      /^backup-import-thumbs want=5 same=1 kept-local=1 zip=1 regenerated=1 off=1 decodes=4 ms=\d+$/,
    );
  });
});

describe("a JSON backup", () => {
  const trays = [{ id: "t", items: [leaf("a", false), leaf("b", false), leaf("c", false)] }];
  const json = (value: unknown) => new File([JSON.stringify(value)], "backup.json", { type: "application/json" });

  it("counts the referenced files missing on this device and warns about them before confirming", async () => {
    host.handle("backup_missing_assets", (args) => (args as { names: string[] }).names);
    const result = await prepare(json({ trays }));
    expect(result).toMatchObject({ ok: true, prepared: { kind: "json", missing: 3 } });
    if (!result.ok) return;
    expect(importConfirmMessage(en, result.prepared)).toBe(
      `${en.dataImportConfirmMessage}\n\nThis backup file doesn't include original photos and files.\n3 photo(s)/file(s) not on this device won't appear after importing.`,
    );
    expect(sink.lines).toContain("backup-import-json refs=3 missing=3");
  });

  it("says the missing files could not be checked when the check fails, rather than that none are missing", async () => {
    host.handle("backup_missing_assets", () => {
      throw "read:PermissionDenied";
    });
    const result = await prepare(json({ trays }));
    expect(result).toMatchObject({ ok: true, prepared: { kind: "json", missing: null } });
    if (!result.ok) return;
    expect(importConfirmMessage(en, result.prepared)).toBe(`${en.dataImportConfirmMessage}\n\n${en.dataImportMissingCheckFailed}`);
    expect(sink.lines).toContain("backup-import-json-missing-check-fail err=read:PermissionDenied");
  });

  it("refuses a document larger than a backup payload can be before reading it", async () => {
    const file = json({ trays });
    Object.defineProperty(file, "size", { value: 67_108_865 });
    const text = vi.spyOn(file, "text");
    expect(await prepare(file)).toEqual({ ok: false, error: "invalid" });
    expect(text).not.toHaveBeenCalled();
  });

  it.each([
    ["not JSON", new File(["{nope"], "b.json"), "parse"],
    ["nothing to restore", json({ todosByDate: {}, widgets: [] }), "empty"],
  ])("answers %s", async (_name, file, error) => {
    expect(await prepare(file)).toEqual({ ok: false, error });
  });
});

describe("import failure messages", () => {
  it.each([
    [{ error: "empty" }, en.dataImportErrorEmpty],
    [{ error: "invalid" }, en.dataImportErrorInvalid],
    [{ error: "newer" }, en.dataImportErrorNewer],
    [{ error: "prepare" }, en.dataImportErrorJournal],
    [{ error: "parse" }, en.dataImportErrorParse],
  ] as const)("%o", (failure, message) => {
    expect(importFailureMessage(en, failure)).toBe(message);
  });

  it("asks plainly for a ZIP import", () => {
    const prepared: PreparedImport = { kind: "zip", job: "j", data: { schemaVersion: 1, exportedAt: "" }, counts: { todos: 1, widgets: 0, trays: 0 }, thumbIds: [] };
    expect(importConfirmMessage(en, prepared)).toBe(en.dataImportConfirmMessage);
  });
});
