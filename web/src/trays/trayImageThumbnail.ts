// Thumbnails of stored tray images: a WebP whose longer side is 720 pixels, for images larger
// than that. The size is read from the file's first 256 KiB before anything is decoded, so huge
// or unreadable images are turned down cheaply, on the page's thread; the decoding, resizing and
// encoding (a WebAssembly build of libwebp: the web view cannot encode WebP) happen in a worker
// when one can start (trayImageThumbnailThread.ts).

import thumbnailRule from "../../thumbnail-rule.json";
import { THUMBNAIL_MAX_SIDE } from "./trayImageThumbnailRender";
import { pageThumbnailThread } from "./trayImageThumbnailThread";

const HEADER_BYTES = thumbnailRule.headerBytes;
const MAX_PIXELS = thumbnailRule.maxPixels;

export type ImageSize = { width: number; height: number };

function ascii(bytes: Uint8Array, at: number, text: string): boolean {
  for (let i = 0; i < text.length; i += 1) if (bytes[at + i] !== text.charCodeAt(i)) return false;
  return true;
}

function webpSize(view: DataView, bytes: Uint8Array): ImageSize | undefined {
  const u24 = (at: number) => bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
  if (ascii(bytes, 12, "VP8X")) return { width: u24(24) + 1, height: u24(27) + 1 };
  if (ascii(bytes, 12, "VP8L")) {
    const bits = view.getUint32(21, true);
    return { width: (bits & 16383) + 1, height: ((bits >>> 14) & 16383) + 1 };
  }
  if (ascii(bytes, 12, "VP8 ")) return { width: view.getUint16(26, true) & 16383, height: view.getUint16(28, true) & 16383 };
  return undefined;
}

function jpegSize(view: DataView, bytes: Uint8Array): ImageSize | undefined {
  let at = 2;
  while (at + 9 < bytes.length) {
    if (bytes[at] !== 0xff) {
      at += 1;
      continue;
    }
    const marker = bytes[at + 1];
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
    } else if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { width: view.getUint16(at + 7), height: view.getUint16(at + 5) };
    } else {
      at += 2 + view.getUint16(at + 2);
    }
  }
  return undefined;
}

/** The pixel size an image's header states, for PNG, GIF, BMP, WebP and JPEG; else undefined. */
export function readImageHeaderSize(bytes: Uint8Array): ImageSize | undefined {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const n = bytes.length;
  if (n >= 24 && bytes[0] === 137 && ascii(bytes, 1, "PNG")) return { width: view.getUint32(16), height: view.getUint32(20) };
  if (n >= 10 && ascii(bytes, 0, "GIF")) return { width: view.getUint16(6, true), height: view.getUint16(8, true) };
  if (n >= 26 && ascii(bytes, 0, "BM")) return { width: Math.abs(view.getInt32(18, true)), height: Math.abs(view.getInt32(22, true)) };
  if (n >= 30 && ascii(bytes, 0, "RIFF") && ascii(bytes, 8, "WEBP")) return webpSize(view, bytes);
  if (n >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8) return jpegSize(view, bytes);
  return undefined;
}

/** Whether an image of this header size is worth a thumbnail at all. */
export function wantsThumbnail(size: ImageSize | undefined): boolean {
  if (!size || size.width <= 0 || size.height <= 0) return false;
  if (size.width * size.height > MAX_PIXELS) return false;
  return Math.max(size.width, size.height) > THUMBNAIL_MAX_SIDE;
}

/** Makes the thumbnail of an image whose header found it worth one; null when it cannot. */
export type ThumbnailMaker = (file: Blob) => Promise<Blob | null>;

const makeOffThePage: ThumbnailMaker = (file) => pageThumbnailThread.make(file);

/**
 * A WebP thumbnail of an image whose longer side exceeds 720 pixels, or null when none is wanted
 * or possible (animations and vector images keep their original). Never throws.
 */
export async function createTrayImageThumbnail(file: Blob, make: ThumbnailMaker = makeOffThePage): Promise<Blob | null> {
  return createTrayImageThumbnailOf(file.type ?? "", async () => new Uint8Array(await file.slice(0, HEADER_BYTES).arrayBuffer()), async () => file, make);
}

/** `readHeader` answers the image's first 256 KiB (or all of a shorter file), and `load` the whole
 * image, asked for only when a thumbnail is wanted. Never throws. */
async function createTrayImageThumbnailOf(
  type: string,
  readHeader: () => Promise<Uint8Array>,
  load: () => Promise<Blob>,
  make: ThumbnailMaker = makeOffThePage,
): Promise<Blob | null> {
  const lower = type.toLowerCase();
  if (lower === "image/gif" || lower === "image/svg+xml") return null;
  let size: ImageSize | undefined;
  try {
    size = readImageHeaderSize(await readHeader());
  } catch {
    return null;
  }
  if (!wantsThumbnail(size)) return null;
  try {
    return await make(await load());
  } catch {
    return null;
  }
}
