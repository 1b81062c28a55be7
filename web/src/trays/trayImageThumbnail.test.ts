// The image size read from real file headers, the rules that decide whether an image gets a
// thumbnail, what the maker answers for images it must leave alone, and the making itself.

import { afterEach, describe, expect, it, vi } from "vitest";
import { stubBitmapDecoder, webpBytes } from "./testing/bitmapDecoderStub";
import { createTrayImageThumbnail, readImageHeaderSize, wantsThumbnail } from "./trayImageThumbnail";
import { makeThumbnailHere } from "./trayImageThumbnailRender";

function bytes(length: number, writes: (view: DataView, raw: Uint8Array) => void): Uint8Array<ArrayBuffer> {
  const raw = new Uint8Array(length);
  writes(new DataView(raw.buffer), raw);
  return raw;
}

const text = (raw: Uint8Array, at: number, value: string) => {
  for (let i = 0; i < value.length; i += 1) raw[at + i] = value.charCodeAt(i);
};

/** A PNG signature and IHDR chunk. */
const png = (width: number, height: number) =>
  bytes(33, (view, raw) => {
    raw.set([137, 80, 78, 71, 13, 10, 26, 10], 0);
    view.setUint32(8, 13);
    text(raw, 12, "IHDR");
    view.setUint32(16, width);
    view.setUint32(20, height);
  });

const gif = (width: number, height: number) =>
  bytes(13, (view, raw) => {
    text(raw, 0, "GIF89a");
    view.setUint16(6, width, true);
    view.setUint16(8, height, true);
  });

/** A BMP with a BITMAPINFOHEADER; a negative height is a top-down bitmap. */
const bmp = (width: number, height: number) =>
  bytes(54, (view, raw) => {
    text(raw, 0, "BM");
    view.setUint32(14, 40, true);
    view.setInt32(18, width, true);
    view.setInt32(22, height, true);
  });

const riff = (tag: string, body: (view: DataView, raw: Uint8Array) => void) =>
  bytes(40, (view, raw) => {
    text(raw, 0, "RIFF");
    view.setUint32(4, 32, true);
    text(raw, 8, "WEBP");
    text(raw, 12, tag);
    body(view, raw);
  });

const webpVp8x = (width: number, height: number) =>
  riff("VP8X", (view, raw) => {
    const w = width - 1;
    const h = height - 1;
    raw.set([w & 255, (w >> 8) & 255, (w >> 16) & 255], 24);
    raw.set([h & 255, (h >> 8) & 255, (h >> 16) & 255], 27);
  });

const webpVp8l = (width: number, height: number) =>
  riff("VP8L", (view, raw) => {
    raw[20] = 0x2f;
    view.setUint32(21, ((width - 1) & 16383) | (((height - 1) & 16383) << 14), true);
  });

const webpVp8 = (width: number, height: number) =>
  riff("VP8 ", (view, raw) => {
    raw.set([0x9d, 0x01, 0x2a], 23);
    view.setUint16(26, width, true);
    view.setUint16(28, height, true);
  });

/** A JPEG with an APP0 segment, `padding` bytes of a comment segment, then a baseline frame header. */
const jpeg = (width: number, height: number, padding = 0) => {
  const comments = Math.ceil(padding / 65_533);
  return bytes(2 + 18 + comments * 65_535 + 19, (view, raw) => {
    raw.set([0xff, 0xd8, 0xff, 0xe0], 0);
    view.setUint16(4, 16);
    text(raw, 6, "JFIF");
    let at = 20;
    for (let i = 0; i < comments; i += 1) {
      raw.set([0xff, 0xfe], at);
      view.setUint16(at + 2, 65_533);
      at += 65_535;
    }
    raw.set([0xff, 0xc0], at);
    view.setUint16(at + 2, 17);
    raw[at + 4] = 8;
    view.setUint16(at + 5, height);
    view.setUint16(at + 7, width);
  });
};

describe("header size", () => {
  it.each<[string, Uint8Array, { width: number; height: number } | undefined]>([
    ["PNG", png(1000, 500), { width: 1000, height: 500 }],
    ["PNG cut short", png(1000, 500).slice(0, 23), undefined],
    ["GIF", gif(800, 600), { width: 800, height: 600 }],
    ["BMP, bottom-up", bmp(1024, 768), { width: 1024, height: 768 }],
    ["BMP, top-down with a negative height", bmp(1024, -768), { width: 1024, height: 768 }],
    ["WebP VP8X", webpVp8x(4000, 3000), { width: 4000, height: 3000 }],
    ["WebP VP8L", webpVp8l(1200, 16384), { width: 1200, height: 16384 }],
    ["WebP VP8", webpVp8(1920, 1080), { width: 1920, height: 1080 }],
    ["WebP of an unknown chunk", riff("ALPH", () => undefined), undefined],
    ["JPEG", jpeg(4000, 3000), { width: 4000, height: 3000 }],
    ["JPEG whose frame header lies past 256 KiB, read whole", jpeg(4000, 3000, 300_000), { width: 4000, height: 3000 }],
    ["JPEG whose frame header lies past 256 KiB, first 256 KiB", jpeg(4000, 3000, 300_000).slice(0, 262_144), undefined],
    ["AVIF", bytes(32, (view, raw) => text(raw, 4, "ftypavif")), undefined],
    ["nothing", new Uint8Array(0), undefined],
  ])("%s", (_name, header, expected) => {
    expect(readImageHeaderSize(header)).toEqual(expected);
  });
});

describe("size rules", () => {
  it.each<[number, number, boolean]>([
    [1000, 500, true],
    [720, 4, false],
    [721, 4, true],
    [4, 721, true],
    [0, 900, false],
    [10_000, 5_000, false],
    [8_000, 5_000, true],
  ])("%i × %i wants a thumbnail: %s", (width, height, expected) => {
    expect(wantsThumbnail({ width, height })).toBe(expected);
  });
});

describe("the maker", () => {
  const never = async () => {
    throw new Error("nothing may be decoded");
  };

  it.each<[string, Blob]>([
    ["a GIF of any size", new Blob([gif(4000, 3000)], { type: "image/gif" })],
    ["an SVG", new Blob(["<svg/>"], { type: "IMAGE/SVG+XML" })],
    ["an image of 720 pixels or less", new Blob([png(720, 4)], { type: "image/png" })],
    ["a 50-megapixel image", new Blob([png(10_000, 5_000)], { type: "image/png" })],
    ["an AVIF, whose header is not read", new Blob([bytes(32, (view, raw) => text(raw, 4, "ftypavif"))], { type: "image/avif" })],
    ["a JPEG whose frame header lies past 256 KiB", new Blob([jpeg(4000, 3000, 300_000)], { type: "image/jpeg" })],
  ])("answers null for %s without decoding it", async (_name, file) => {
    expect(await createTrayImageThumbnail(file, never)).toBeNull();
  });

  it("hands an image worth a thumbnail to the maker and answers null when the maker throws", async () => {
    const file = new Blob([png(1000, 500)], { type: "image/png" });
    const made = new Blob([webpBytes()], { type: "image/webp" });
    const make = vi.fn(async () => made);
    expect(await createTrayImageThumbnail(file, make)).toBe(made);
    expect(make).toHaveBeenCalledWith(file);
    expect(await createTrayImageThumbnail(file, never)).toBeNull();
  });
});

describe("the rule both sides read", () => {
  const rulePath = "../../thumbnail-rule.json";

  afterEach(() => {
    vi.doUnmock(rulePath);
    vi.resetModules();
    vi.unstubAllGlobals();
  });

  it("takes the size, quality, header read and pixel cap from the shared file", async () => {
    vi.resetModules();
    vi.doMock(rulePath, () => ({ default: { maxSide: 100, quality: 50, headerBytes: 16, maxPixels: 30_000 } }));
    const { createTrayImageThumbnail, wantsThumbnail } = await import("./trayImageThumbnail");
    const { makeThumbnailHere } = await import("./trayImageThumbnailRender");
    expect([wantsThumbnail({ width: 101, height: 4 }), wantsThumbnail({ width: 200, height: 200 })]).toEqual([true, false]);
    const make = vi.fn(async () => new Blob([webpBytes()], { type: "image/webp" }));
    // A PNG states its size in its first 24 bytes, past a read of 16.
    expect(await createTrayImageThumbnail(new Blob([png(1000, 500)], { type: "image/png" }), make)).toBeNull();
    expect(make).not.toHaveBeenCalled();
    const seen = stubBitmapDecoder({ width: 1000, height: 500 });
    const encode = vi.fn(async () => webpBytes());
    await makeThumbnailHere(new Blob([png(1000, 500)], { type: "image/png" }), encode);
    expect(seen.resized).toEqual([{ resizeWidth: 100, resizeHeight: 50, resizeQuality: "high" }]);
    expect(encode).toHaveBeenCalledWith(expect.objectContaining({ width: 100, height: 50 }), 0.5);
  });
});

describe("making a thumbnail in one thread", () => {
  const file = new Blob([png(1000, 500)], { type: "image/png" });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("resizes a 1000 × 500 image to 720 × 360 with high quality, encodes it at 0.86 and releases both bitmaps", async () => {
    const seen = stubBitmapDecoder({ width: 1000, height: 500 });
    const encode = vi.fn(async () => webpBytes());
    const blob = await makeThumbnailHere(file, encode);
    expect(blob?.type).toBe("image/webp");
    expect(seen.resized).toEqual([{ resizeWidth: 720, resizeHeight: 360, resizeQuality: "high" }]);
    expect(seen.canvas).toEqual([720, 360]);
    expect(encode).toHaveBeenCalledWith(expect.objectContaining({ width: 720, height: 360 }), 0.86);
    expect(seen.closed).toBe(2);
  });

  it.each<[string, { width: number; height: number } | Error | null, () => Promise<ArrayBuffer>]>([
    ["a thread without a bitmap decoder", null, async () => webpBytes()],
    ["a decode failure", new Error("bad image"), async () => webpBytes()],
    ["a decoded image smaller than its header said", { width: 700, height: 300 }, async () => webpBytes()],
    ["an encoder failure", { width: 1000, height: 500 }, async () => Promise.reject(new Error("oom"))],
    ["output that is not WebP", { width: 1000, height: 500 }, async () => png(1, 1).buffer],
  ])("answers null, never an error, for %s", async (_name, decoded, encode) => {
    if (decoded) stubBitmapDecoder(decoded);
    expect(await makeThumbnailHere(file, encode)).toBeNull();
  });
});
