// Making one thumbnail once its header said it is wanted: decode, resize to 720 pixels on the
// longer side, read the pixels back and encode them as WebP. Written against what both the page and
// a worker offer (createImageBitmap, OffscreenCanvas, Blob), so the same code runs in either.

import thumbnailRule from "../../thumbnail-rule.json";

// The rule is the native side's too: both read thumbnail-rule.json.
export const THUMBNAIL_MAX_SIDE = thumbnailRule.maxSide;
/** The WebP quality, 0..1 (the file holds percent). */
export const THUMBNAIL_QUALITY = thumbnailRule.quality / 100;

/** Encodes pixels as WebP bytes at a quality of 0..1. */
export type WebpEncoder = (pixels: ImageData, quality: number) => Promise<ArrayBuffer>;

/** The libwebp encoder (WebAssembly), loaded and compiled once; rejects when it cannot load. */
export async function loadWebpEncoder(): Promise<WebpEncoder> {
  const { default: encode, init } = await import("@jsquash/webp/encode");
  await init();
  return (pixels, quality) => encode(pixels, { quality: Math.round(quality * 100) });
}

let pageEncoder: Promise<WebpEncoder> | null = null;

/** The encoder of this thread, loaded on first use; a failed load is tried again next time. */
export const wasmWebpEncoder: WebpEncoder = async (pixels, quality) => {
  pageEncoder ??= loadWebpEncoder().catch((error: unknown) => {
    pageEncoder = null;
    throw error;
  });
  return (await pageEncoder)(pixels, quality);
};

/** Whether this thread has the bitmap decoder and off-screen canvases the making needs. */
export function canRenderHere(): boolean {
  return typeof createImageBitmap === "function" && typeof OffscreenCanvas === "function";
}

/**
 * The thumbnail's pixels: the image decoded, resized with high quality so its longer side is 720
 * pixels, and read back. Null when it cannot be decoded, is not larger than that, or this thread
 * cannot draw. Never throws; both bitmaps are released in every case.
 */
export async function renderThumbnailPixels(file: Blob): Promise<ImageData | null> {
  if (!canRenderHere()) return null;
  let decoded: ImageBitmap | null = null;
  let resized: ImageBitmap | null = null;
  try {
    decoded = await createImageBitmap(file);
    const scale = THUMBNAIL_MAX_SIDE / Math.max(decoded.width, decoded.height);
    if (scale >= 1) return null;
    const width = Math.max(1, Math.round(decoded.width * scale));
    const height = Math.max(1, Math.round(decoded.height * scale));
    resized = await createImageBitmap(decoded, { resizeWidth: width, resizeHeight: height, resizeQuality: "high" });
    decoded.close();
    decoded = null;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d", { willReadFrequently: true });
    if (!context) return null;
    context.drawImage(resized, 0, 0);
    return context.getImageData(0, 0, width, height);
  } catch {
    return null;
  } finally {
    decoded?.close();
    resized?.close();
  }
}

const isWebp = (bytes: ArrayBuffer): boolean => {
  const head = new Uint8Array(bytes, 0, Math.min(12, bytes.byteLength));
  const tag = (at: number) => String.fromCharCode(...head.subarray(at, at + 4));
  return head.length === 12 && tag(0) === "RIFF" && tag(8) === "WEBP";
};

/** The pixels as a WebP blob at quality 0.86; null when the encoder fails or gives no WebP. */
export async function encodeThumbnail(pixels: ImageData, encode: WebpEncoder): Promise<Blob | null> {
  try {
    const encoded = await encode(pixels, THUMBNAIL_QUALITY);
    return isWebp(encoded) ? new Blob([encoded], { type: "image/webp" }) : null;
  } catch {
    return null;
  }
}

/** The whole making in this thread. Never throws. */
export async function makeThumbnailHere(file: Blob, encode: WebpEncoder): Promise<Blob | null> {
  const pixels = await renderThumbnailPixels(file);
  return pixels ? encodeThumbnail(pixels, encode) : null;
}
