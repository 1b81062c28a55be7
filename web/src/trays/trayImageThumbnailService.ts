// The thumbnail worker's side of the conversation with the page: it loads the WebP encoder, tells
// the page whether it can also decode and resize, then answers one request at a time, so a drop
// of many photos never holds more than one decoded image in the worker.

import { encodeThumbnail, makeThumbnailHere, type WebpEncoder } from "./trayImageThumbnailRender";

/** The worker's first message: ready (and whether it decodes files itself), or unable to encode. */
export type ThumbnailWorkerHello = { kind: "ready"; decodes: boolean } | { kind: "broken" };
/** A request: a whole image file, or the pixels the page decoded and resized itself. */
export type ThumbnailRequest = { id: number; file: Blob } | { id: number; pixels: ImageData };
export type ThumbnailReply = { kind: "made"; id: number; blob: Blob | null };

export type ThumbnailWorkerScope = {
  postMessage(message: ThumbnailWorkerHello | ThumbnailReply): void;
  addEventListener(type: "message", listener: (event: MessageEvent<ThumbnailRequest>) => void): void;
};

// An opaque 1 × 1 PNG: decoding and drawing it tells whether this worker really decodes and draws images, which a
// browser may offer in name (createImageBitmap, OffscreenCanvas) yet refuse in a worker.
const PROBE_PNG = Uint8Array.from(
  atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVQI12N4UKAAAAOkAXH7L7lmAAAAAElFTkSuQmCC"),
  (c) => c.charCodeAt(0),
);

async function decodesHere(): Promise<boolean> {
  try {
    const bitmap = await createImageBitmap(new Blob([PROBE_PNG], { type: "image/png" }));
    const resized = await createImageBitmap(bitmap, { resizeWidth: 2, resizeHeight: 2, resizeQuality: "high" });
    bitmap.close();
    const context = new OffscreenCanvas(2, 2).getContext("2d", { willReadFrequently: true });
    context?.drawImage(resized, 0, 0);
    resized.close();
    return context?.getImageData(0, 0, 2, 2).data[3] === 255;
  } catch {
    return false;
  }
}

/** Serves thumbnail requests in `scope` (the worker's global scope) with the encoder `loadEncoder` gives. */
export function serveThumbnails(scope: ThumbnailWorkerScope, loadEncoder: () => Promise<WebpEncoder>): void {
  const encoder = loadEncoder();
  let queue: Promise<unknown> = Promise.resolve();
  scope.addEventListener("message", (event) => {
    const request = event.data;
    queue = queue.then(async () => {
      let blob: Blob | null = null;
      try {
        const encode = await encoder;
        blob = "file" in request ? await makeThumbnailHere(request.file, encode) : await encodeThumbnail(request.pixels, encode);
      } catch {
        // No encoder: the page heard "broken" and makes its thumbnails itself.
      }
      scope.postMessage({ kind: "made", id: request.id, blob });
    });
  });
  encoder.then(
    async () => scope.postMessage({ kind: "ready", decodes: await decodesHere() }),
    () => scope.postMessage({ kind: "broken" }),
  );
}
