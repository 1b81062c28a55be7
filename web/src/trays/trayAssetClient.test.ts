// The tray store's client against a stand-in native side: the chunks an upload sends, how it
// follows the store's offset and gives up, the reasons its errors carry, image puts with and
// without a thumbnail, and the addresses images are shown from.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import {
  TrayStoreError,
  TrayUploadError,
  storeDroppedTrayAsset,
  storeTrayImageAsset,
  trayAssetFreeSpace,
  trayImageSrc,
  uploadReasonFor,
  uploadTrayAsset,
} from "./trayAssetClient";

const perfLines: string[] = [];
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => perfLines.push(line) }));

const ID = "0123456789abcdef0123456789abcdef";
const MIB = 1_048_576;
const info = (fields: Record<string, unknown> = {}) => ({ id: ID, ext: "png", name: `${ID}.png`, bytes: 3, existed: false, hasThumb: false, ...fields });

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost();
  perfLines.length = 0;
  host.handle("tray_asset_upload_begin", () => "up-1");
  host.handle("tray_asset_upload_finish", () => info({ bytes: 5 * MIB }));
  host.handle("tray_asset_upload_abort", () => null);
});

afterEach(() => {
  host.uninstall();
});

const file = (bytes: number, type = "application/pdf") => new Blob([new Uint8Array(bytes)], { type });
const chunkCalls = () => host.callsOf("tray_asset_upload_chunk").map((call) => [Number(call.headers?.["x-offset"]), (call.args as Uint8Array).byteLength]);

/** Answers each chunk with the next scripted answer (a thrown text or a new offset), then accepts. */
function scriptChunks(script: Array<string | null>) {
  host.handle("tray_asset_upload_chunk", (body, headers) => {
    const next = script.shift();
    if (typeof next === "string") throw next;
    return Number(headers?.["x-offset"]) + (body as Uint8Array).byteLength;
  });
}

async function failure(promise: Promise<unknown>): Promise<TrayUploadError> {
  const error = await promise.then(() => undefined, (thrown: unknown) => thrown);
  expect(error).toBeInstanceOf(TrayUploadError);
  return error as TrayUploadError;
}

describe("uploads", () => {
  it("send a 5 MiB file as chunks of 2, 2 and 1 MiB, report progress and finish", async () => {
    scriptChunks([]);
    const progress: number[] = [];
    const result = await uploadTrayAsset(file(5 * MIB), { mime: "application/pdf", ext: "pdf", onProgress: (sent) => progress.push(sent) });
    expect(host.callsOf("tray_asset_upload_begin")[0].args).toEqual({ size: 5 * MIB, mime: "application/pdf", ext: "pdf" });
    expect(chunkCalls()).toEqual([[0, 2 * MIB], [2 * MIB, 2 * MIB], [4 * MIB, MIB]]);
    expect(host.callsOf("tray_asset_upload_chunk")[0].headers?.["x-upload-id"]).toBe("up-1");
    expect(progress).toEqual([2 * MIB, 4 * MIB, 5 * MIB]);
    expect(host.callsOf("tray_asset_upload_finish")[0].args).toEqual({ uploadId: "up-1" });
    expect(result.bytes).toBe(5 * MIB);
  });

  it("go on from the offset the store reports", async () => {
    scriptChunks([null, "offset:1048576"]);
    await uploadTrayAsset(file(5 * MIB), { mime: "", ext: "bin" });
    expect(chunkCalls()).toEqual([[0, 2 * MIB], [2 * MIB, 2 * MIB], [MIB, 2 * MIB], [3 * MIB, 2 * MIB]]);
  });

  it("treat a third resync as unclassified: the chunk is sent twice more, then the upload fails as unknown", async () => {
    scriptChunks(["offset:0", "offset:0", "offset:0", "offset:0", "offset:0"]);
    const error = await failure(uploadTrayAsset(file(3 * MIB), { mime: "", ext: "bin" }));
    expect([error.reason, error.message]).toEqual(["unknown", "unknown:offset:0"]);
    expect(chunkCalls()).toHaveLength(5);
    expect(host.callsOf("tray_asset_upload_abort")).toHaveLength(1);
  });

  it("retry an unclassified failure twice on the same chunk, the count starting again after an accepted chunk", async () => {
    scriptChunks(["channel lost", "channel lost", null, "channel lost", "channel lost"]);
    await uploadTrayAsset(file(3 * MIB), { mime: "", ext: "bin" });
    expect(chunkCalls()).toEqual([[0, 2 * MIB], [0, 2 * MIB], [0, 2 * MIB], [2 * MIB, MIB], [2 * MIB, MIB], [2 * MIB, MIB]]);

    host.calls.length = 0;
    scriptChunks(["lost  the\tchannel", "x", "y"]);
    const error = await failure(uploadTrayAsset(file(MIB), { mime: "", ext: "bin" }));
    expect([error.reason, error.message]).toEqual(["unknown", "unknown:y"]);
  });

  it.each<[string, string, string]>([
    ["no-session", "write-failed", "write-failed:no-session"],
    ["disk-full", "disk-full", "disk-full:disk-full"],
    ["verify:mismatch", "verify-failed", "verify-failed:verify:mismatch"],
  ])("throw a classified chunk failure %s at once and abort", async (text, reason, message) => {
    scriptChunks([text]);
    const error = await failure(uploadTrayAsset(file(MIB), { mime: "", ext: "bin" }));
    expect([error.reason, error.message, error.name]).toEqual([reason, message, "TrayUploadError"]);
    expect(chunkCalls()).toHaveLength(1);
    expect(host.callsOf("tray_asset_upload_abort")[0].args).toEqual({ uploadId: "up-1" });
  });

  it.each<[string, number, string]>([
    ["an empty file", 0, "empty:size0"],
    ["a file over 200 MiB", 200 * MIB + 1, `too-large:${200 * MIB + 1}`],
  ])("refuse %s before any native call", async (_name, size, message) => {
    const big = size > 0 ? ({ size, type: "", slice: () => new Blob() } as unknown as Blob) : file(0);
    const error = await failure(uploadTrayAsset(big, { mime: "", ext: "bin" }));
    expect(error.message).toBe(message);
    expect(host.calls).toEqual([]);
  });

  it("map a refused begin to its reason, the store's missing folder to unknown", async () => {
    host.handle("tray_asset_upload_begin", () => {
      throw "disk-space";
    });
    expect((await failure(uploadTrayAsset(file(1), { mime: "", ext: "bin" }))).message).toBe("disk-space:disk-space");
    host.handle("tray_asset_upload_begin", () => {
      throw "tray assets dir unavailable";
    });
    expect((await failure(uploadTrayAsset(file(1), { mime: "", ext: "bin" }))).message).toBe("unknown:tray_assets_dir_unavailable");
    expect(host.callsOf("tray_asset_upload_abort")).toEqual([]);
  });
});

describe("error reasons", () => {
  it.each<[string, string | undefined]>([
    ["too-large", "too-large"],
    ["empty", "empty"],
    ["disk-space", "disk-space"],
    ["disk-full", "disk-full"],
    ["busy", "busy"],
    ["verify", "verify-failed"],
    ["verify:x", "verify-failed"],
    ["verifying", undefined],
    ["incomplete", "write-failed"],
    ["bad-chunk", "write-failed"],
    ["bad-offset", "write-failed"],
    ["create:PermissionDenied", "write-failed"],
    ["rename:NotFound", "write-failed"],
    ["mkdir:x", "write-failed"],
    ["sync:x", "write-failed"],
    ["offset:12", undefined],
    ["limit:body", undefined],
  ])("%s → %s", (text, reason) => {
    expect(uploadReasonFor(text)).toBe(reason);
  });
});

describe("stores of files dropped from other programs", () => {
  it.each([
    ["read-failed:changed", "read-failed:read-failed:changed"],
    ["disk-full", "disk-full:disk-full"],
    ["write:StorageFull", "write-failed:write:StorageFull"],
    ["journal:write:StorageFull", "unknown:journal:write:StorageFull"],
  ])("fail on %s as a store, not an upload: %s", async (thrown, message) => {
    host.handle("tray_asset_store_dropped", () => {
      throw thrown;
    });
    const error = await storeDroppedTrayAsset("t-1", { mime: "", ext: "pdf", batchId: "b1" }).then(
      () => undefined,
      (caught: unknown) => caught,
    );
    expect(error).toBeInstanceOf(TrayStoreError);
    expect(error).not.toBeInstanceOf(TrayUploadError);
    expect([(error as TrayStoreError).name, (error as TrayStoreError).message]).toEqual(["TrayStoreError", message]);
    expect(host.callsOf("tray_asset_store_dropped")[0].args).toEqual({ token: "t-1", mime: "", ext: "pdf", batchId: "b1" });
  });

  it("share their error type with uploads: an upload's failure is a store's failure too", async () => {
    expect(await failure(uploadTrayAsset(file(0), { mime: "", ext: "bin" }))).toBeInstanceOf(TrayStoreError);
  });
});

describe("image puts", () => {
  const image = () => file(3, "IMAGE/PNG");

  it("store the original, then the thumbnail made for it", async () => {
    host.handle("tray_asset_put", (_body, headers) => (headers?.["x-asset-kind"] === "thumb" ? info({ ext: "webp" }) : info()));
    const stored = await storeTrayImageAsset(image(), async () => new Blob([new Uint8Array([1, 2])], { type: "image/webp" }));
    expect(stored).toEqual({ content: `omasset:${ID}.png`, asset: { mime: "image/png", bytes: 3, thumb: true }, existed: false });
    expect(host.callsOf("tray_asset_put").map((call) => call.headers)).toEqual([
      { "x-asset-kind": "original", "x-asset-mime": "image/png" },
      { "x-asset-kind": "thumb", "x-asset-id": ID },
    ]);
  });

  it("make no thumbnail when the store has one", async () => {
    host.handle("tray_asset_put", () => info({ existed: true, hasThumb: true }));
    const makeThumb = vi.fn(async () => null);
    expect(await storeTrayImageAsset(image(), makeThumb)).toMatchObject({ asset: { thumb: true }, existed: true });
    expect(makeThumb).not.toHaveBeenCalled();
  });

  it("log a failed thumbnail and keep the original; throw a failed original", async () => {
    host.handle("tray_asset_put", (_body, headers) => {
      if (headers?.["x-asset-kind"] === "thumb") throw "write:Other error";
      return info();
    });
    const stored = await storeTrayImageAsset(image(), async () => new Blob([new Uint8Array([1])]));
    expect(stored.asset.thumb).toBe(false);
    expect(perfLines).toEqual([`tray-asset-thumb-fail id=${ID} err=write:Other_error`]);

    host.handle("tray_asset_put", () => {
      throw "disk-full";
    });
    await expect(storeTrayImageAsset(image(), async () => null)).rejects.toBe("disk-full");
  });

  it("answer free space, or null when the store cannot", async () => {
    host.handle("tray_asset_free_space", () => 1234);
    expect(await trayAssetFreeSpace()).toBe(1234);
    host.handle("tray_asset_free_space", () => {
      throw "x";
    });
    expect(await trayAssetFreeSpace()).toBeNull();
  });
});

describe("image addresses", () => {
  it.each<[string, boolean | undefined, "thumb" | "full", string]>([
    [`omasset:${ID}.png`, true, "thumb", `omasset://localhost/${ID}.thumb.webp`],
    [`omasset:${ID}.png`, true, "full", `omasset://localhost/${ID}.png`],
    [`omasset:${ID}.png`, false, "thumb", `omasset://localhost/${ID}.png`],
    [`omasset:${ID}.pdf`, true, "thumb", `omasset:${ID}.pdf`],
    ["data:image/png;base64,AA", undefined, "thumb", "data:image/png;base64,AA"],
  ])("%s (thumb stored: %s, %s) → %s", (content, thumb, variant, expected) => {
    const asset = thumb === undefined ? undefined : { mime: "image/png", bytes: 1, thumb };
    expect(trayImageSrc({ content, asset }, variant)).toBe(expected);
  });
});
