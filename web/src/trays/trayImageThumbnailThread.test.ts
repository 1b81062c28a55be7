// Where thumbnails are made: the worker's side (encoder, decode probe, one request at a time) and
// the page's side (what it sends, what it does when the worker cannot decode, cannot start, or goes
// away, and when it stops an idle worker).

import { afterEach, describe, expect, it, vi } from "vitest";
import { stubBitmapDecoder, webpBytes } from "./testing/bitmapDecoderStub";
import type { ThumbnailReply, ThumbnailRequest, ThumbnailWorkerHello, ThumbnailWorkerScope } from "./trayImageThumbnailService";
import { serveThumbnails } from "./trayImageThumbnailService";
import { ThumbnailThread, WORKER_IDLE_STOP_MS, WORKER_START_TIMEOUT_MS, type ThumbnailWorker } from "./trayImageThumbnailThread";

const photo = () => new Blob([new Uint8Array(64)], { type: "image/png" });
const webp = () => new Blob([webpBytes()], { type: "image/webp" });
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** A worker scope whose messages are collected, with a way to send it requests. */
function workerScope() {
  const sent: Array<ThumbnailWorkerHello | ThumbnailReply> = [];
  let listener: ((event: MessageEvent<ThumbnailRequest>) => void) | null = null;
  const scope: ThumbnailWorkerScope = {
    postMessage: (message) => sent.push(message),
    addEventListener: (_type, next) => (listener = next),
  };
  return { scope, sent, request: (data: ThumbnailRequest) => listener?.({ data } as MessageEvent<ThumbnailRequest>) };
}

describe("the worker's side", () => {
  it("says it decodes when it can draw a decoded image, and makes a 720 × 360 WebP from a file", async () => {
    const seen = stubBitmapDecoder({ width: 1000, height: 500 });
    const encode = vi.fn(async () => webpBytes());
    const { scope, sent, request } = workerScope();
    serveThumbnails(scope, async () => encode);
    await vi.waitFor(() => expect(sent).toEqual([{ kind: "ready", decodes: true }]));
    request({ id: 7, file: photo() });
    await vi.waitFor(() => expect(sent).toHaveLength(2));
    expect(sent[1]).toEqual({ kind: "made", id: 7, blob: expect.any(Blob) });
    expect((sent[1] as ThumbnailReply).blob?.type).toBe("image/webp");
    expect(encode).toHaveBeenCalledWith(expect.objectContaining({ width: 720, height: 360 }), 0.86);
    expect(seen.resized.at(-1)).toEqual({ resizeWidth: 720, resizeHeight: 360, resizeQuality: "high" });
  });

  it("says it cannot decode without a bitmap decoder, and still encodes pixels sent to it", async () => {
    const { scope, sent, request } = workerScope();
    serveThumbnails(scope, async () => async () => webpBytes());
    await vi.waitFor(() => expect(sent).toEqual([{ kind: "ready", decodes: false }]));
    request({ id: 1, pixels: { width: 720, height: 360, data: new Uint8ClampedArray(4) } as unknown as ImageData });
    request({ id: 2, file: photo() });
    await vi.waitFor(() => expect(sent).toHaveLength(3));
    expect(sent.slice(1).map((reply) => [(reply as ThumbnailReply).id, (reply as ThumbnailReply).blob?.type ?? null])).toEqual([
      [1, "image/webp"],
      [2, null],
    ]);
  });

  it("says it is broken when the encoder cannot load, and answers a request with null", async () => {
    const { scope, sent, request } = workerScope();
    serveThumbnails(scope, () => Promise.reject(new Error("CompileError")));
    await vi.waitFor(() => expect(sent).toEqual([{ kind: "broken" }]));
    request({ id: 3, file: photo() });
    await vi.waitFor(() => expect(sent).toEqual([{ kind: "broken" }, { kind: "made", id: 3, blob: null }]));
  });

  it("makes one thumbnail at a time, in the order asked", async () => {
    stubBitmapDecoder({ width: 1000, height: 500 });
    const releases: Array<() => void> = [];
    const encode = vi.fn(() => new Promise<ArrayBuffer>((resolve) => releases.push(() => resolve(webpBytes()))));
    const { scope, sent, request } = workerScope();
    serveThumbnails(scope, async () => encode);
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    request({ id: 1, file: photo() });
    request({ id: 2, file: photo() });
    await vi.waitFor(() => expect(encode).toHaveBeenCalledTimes(1));
    await flush();
    expect(encode).toHaveBeenCalledTimes(1);
    releases[0]();
    await vi.waitFor(() => expect(encode).toHaveBeenCalledTimes(2));
    releases[1]();
    await vi.waitFor(() => expect(sent.slice(1).map((reply) => (reply as ThumbnailReply).id)).toEqual([1, 2]));
  });
});

type Script = {
  /** The worker's first message, or nothing (a worker that never starts). */
  hello?: ThumbnailWorkerHello;
  /** The answer to a request; undefined leaves it unanswered. */
  answer?: (request: ThumbnailRequest) => Blob | null | undefined;
};

/** Workers that behave as scripted, and what the page sent them. */
function scriptedWorkers(script: Script) {
  const made: Array<ThumbnailWorker & { requests: ThumbnailRequest[]; transfers: Transferable[][]; terminated: boolean; fail(): void }> = [];
  const create = vi.fn(() => {
    const worker = {
      requests: [] as ThumbnailRequest[],
      transfers: [] as Transferable[][],
      terminated: false,
      onmessage: null as ThumbnailWorker["onmessage"],
      onerror: null as ThumbnailWorker["onerror"],
      postMessage(request: ThumbnailRequest, transfer: Transferable[] = []) {
        worker.requests.push(request);
        worker.transfers.push(transfer);
        const blob = script.answer?.(request);
        if (blob !== undefined) queueMicrotask(() => worker.onmessage?.({ data: { kind: "made", id: request.id, blob } } as MessageEvent));
      },
      terminate() {
        worker.terminated = true;
      },
      fail() {
        worker.onerror?.(new ErrorEvent("error"));
      },
    };
    made.push(worker);
    if (script.hello) setTimeout(() => worker.onmessage?.({ data: script.hello } as MessageEvent));
    return worker;
  });
  return { made, create };
}

describe("the page's side", () => {
  it("sends the file to a worker that decodes, and makes nothing on the page", async () => {
    const fromWorker = webp();
    const { made, create } = scriptedWorkers({ hello: { kind: "ready", decodes: true }, answer: () => fromWorker });
    const encodeHere = vi.fn(async () => webpBytes());
    const thread = new ThumbnailThread(create, encodeHere);
    const file = photo();
    expect(await thread.make(file)).toBe(fromWorker);
    expect(made[0].requests).toEqual([{ id: 1, file }]);
    expect(encodeHere).not.toHaveBeenCalled();
    expect(thread.place).toBe("worker");
  });

  it("decodes and resizes on the page for a worker that cannot decode, and hands over the pixels", async () => {
    stubBitmapDecoder({ width: 4000, height: 3000 });
    const fromWorker = webp();
    const { made, create } = scriptedWorkers({ hello: { kind: "ready", decodes: false }, answer: () => fromWorker });
    const thread = new ThumbnailThread(create, vi.fn());
    expect(await thread.make(photo())).toBe(fromWorker);
    const request = made[0].requests[0] as { id: number; pixels: ImageData };
    expect([request.pixels.width, request.pixels.height]).toEqual([720, 540]);
    expect(made[0].transfers[0]).toEqual([request.pixels.data.buffer]);
    expect(thread.place).toBe("split");
  });

  it.each<[string, Script & { throws?: boolean; crash?: "on start" | "mid-request" }]>([
    ["no worker can be made", { throws: true }],
    ["the worker's encoder cannot load", { hello: { kind: "broken" } }],
    ["the worker's script fails to load", { crash: "on start" }],
    ["the worker never says it is ready", {}],
    ["the worker goes away while making one", { hello: { kind: "ready", decodes: true }, crash: "mid-request" }],
  ])("makes the thumbnail on the page, and tries no worker again, when %s", async (_name, script) => {
    vi.useFakeTimers();
    stubBitmapDecoder({ width: 1000, height: 500 });
    const { made, create } = scriptedWorkers(script);
    const creating = script.throws ? vi.fn(() => { throw new Error("SecurityError"); }) : create;
    const encodeHere = vi.fn(async () => webpBytes());
    const thread = new ThumbnailThread(creating, encodeHere);
    const first = thread.make(photo());
    await vi.advanceTimersByTimeAsync(0);
    if (script.crash) made[0].fail();
    await vi.advanceTimersByTimeAsync(WORKER_START_TIMEOUT_MS);
    expect((await first)?.type).toBe("image/webp");
    expect((await thread.make(photo()))?.type).toBe("image/webp");
    expect(encodeHere).toHaveBeenCalledTimes(2);
    expect(creating).toHaveBeenCalledTimes(1);
    expect(made.every((worker) => worker.terminated)).toBe(true);
    expect(thread.place).toBe("page");
  });

  it("stops a worker after a quiet while, not while it works, and starts a new one when asked again", async () => {
    vi.useFakeTimers();
    let answerNow = false;
    const { made, create } = scriptedWorkers({ hello: { kind: "ready", decodes: true }, answer: () => (answerNow ? webp() : undefined) });
    const thread = new ThumbnailThread(create, vi.fn());
    const slow = thread.make(photo());
    await vi.advanceTimersByTimeAsync(WORKER_IDLE_STOP_MS * 2);
    expect(made[0].terminated).toBe(false);
    made[0].onmessage?.({ data: { kind: "made", id: 1, blob: webp() } } as MessageEvent);
    await slow;
    await vi.advanceTimersByTimeAsync(WORKER_IDLE_STOP_MS - 1);
    expect(made[0].terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(made[0].terminated).toBe(true);
    answerNow = true;
    const next = thread.make(photo());
    await vi.advanceTimersByTimeAsync(0);
    expect((await next)?.type).toBe("image/webp");
    expect(create).toHaveBeenCalledTimes(2);
  });
});
