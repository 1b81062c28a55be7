// A stand-in for the web view's bitmap decoder and off-screen canvas, for the thumbnail tests: the
// decoder gives bitmaps of one size (or fails), and what was resized, drawn and released is kept.

import { vi } from "vitest";

export type DecoderSeen = { decoded: number; resized: unknown[]; closed: number; canvas: number[] };

/** Stubs createImageBitmap and OffscreenCanvas in this thread; undo with vi.unstubAllGlobals(). */
export function stubBitmapDecoder(decoded: { width: number; height: number } | Error): DecoderSeen {
  const seen: DecoderSeen = { decoded: 0, resized: [], closed: 0, canvas: [] };
  const bitmap = (size: { width: number; height: number }) => ({ ...size, close: () => (seen.closed += 1) });
  vi.stubGlobal("createImageBitmap", async (_source: unknown, options?: { resizeWidth: number; resizeHeight: number; resizeQuality: string }) => {
    if (decoded instanceof Error) throw decoded;
    if (!options) {
      seen.decoded += 1;
      return bitmap(decoded);
    }
    seen.resized.push(options);
    return bitmap({ width: options.resizeWidth, height: options.resizeHeight });
  });
  vi.stubGlobal(
    "OffscreenCanvas",
    class {
      constructor(width: number, height: number) {
        seen.canvas.push(width, height);
      }
      getContext() {
        return {
          drawImage: () => undefined,
          getImageData: (_x: number, _y: number, width: number, height: number) => ({ width, height, data: new Uint8ClampedArray(width * height * 4).fill(255) }),
        };
      }
    },
  );
  return seen;
}

/** Bytes that start like a WebP file. */
export function webpBytes(): ArrayBuffer {
  const raw = new Uint8Array(20);
  raw.set([..."RIFF"].map((c) => c.charCodeAt(0)), 0);
  raw.set([..."WEBP"].map((c) => c.charCodeAt(0)), 8);
  return raw.buffer;
}
