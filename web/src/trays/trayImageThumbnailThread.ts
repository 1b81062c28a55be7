// Where thumbnails are made: in a worker, so the page's thread stays free for the window while
// photos are decoded and encoded. The worker starts on the first thumbnail and stops after a
// quiet while (its WebAssembly memory only grows). When the worker cannot decode, the page decodes
// and resizes and the worker encodes; when no worker can start, or one stops answering, everything
// is made on the page's thread as before.

import { makeThumbnailHere, renderThumbnailPixels, wasmWebpEncoder, type WebpEncoder } from "./trayImageThumbnailRender";
import type { ThumbnailReply, ThumbnailRequest, ThumbnailWorkerHello } from "./trayImageThumbnailService";

/** The part of a Worker the thread uses. */
export type ThumbnailWorker = {
  postMessage(message: ThumbnailRequest, transfer?: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<ThumbnailWorkerHello | ThumbnailReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
};

/** Where the last thumbnail was made: "worker" (decoded there too), "split" (decoded in the page), "page". */
export type ThumbnailPlace = "worker" | "split" | "page";

export const WORKER_START_TIMEOUT_MS = 15_000;
export const WORKER_IDLE_STOP_MS = 30_000;

type Started = { worker: ThumbnailWorker; decodes: boolean };
/** What a reply settles to: the worker's answer, or undefined when the worker went away. */
type Settle = (blob: Blob | null | undefined) => void;

export class ThumbnailThread {
  private starting: Promise<Started | null> | null = null;
  private broken = false;
  private readonly waiting = new Map<number, Settle>();
  private nextId = 1;
  private active = 0;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  private lastPlace: ThumbnailPlace | null = null;

  constructor(
    private readonly createWorker: () => ThumbnailWorker,
    private readonly encodeHere: WebpEncoder = wasmWebpEncoder,
  ) {}

  /** Where the last thumbnail was made, or null before the first. */
  get place(): ThumbnailPlace | null {
    return this.lastPlace;
  }

  /** The thumbnail of an image its header found worth one, or null. Never throws. */
  async make(file: Blob): Promise<Blob | null> {
    this.active += 1;
    this.cancelIdleStop();
    try {
      const started = this.broken ? null : await (this.starting ??= this.start());
      if (started) {
        const made = await this.inWorker(started, file);
        if (made !== undefined) return made;
      }
      this.lastPlace = "page";
      return await makeThumbnailHere(file, this.encodeHere);
    } finally {
      this.active -= 1;
      if (this.active === 0) this.scheduleIdleStop();
    }
  }

  private async inWorker(started: Started, file: Blob): Promise<Blob | null | undefined> {
    if (started.decodes) {
      this.lastPlace = "worker";
      return this.ask(started.worker, { id: this.nextId++, file });
    }
    const pixels = await renderThumbnailPixels(file);
    if (!pixels) return null;
    this.lastPlace = "split";
    return this.ask(started.worker, { id: this.nextId++, pixels }, [pixels.data.buffer]);
  }

  private ask(worker: ThumbnailWorker, request: ThumbnailRequest, transfer: Transferable[] = []): Promise<Blob | null | undefined> {
    return new Promise((settle) => {
      // The worker may have gone while this request waited for the page's decode.
      if (this.broken || this.starting === null) {
        settle(undefined);
        return;
      }
      this.waiting.set(request.id, settle);
      try {
        worker.postMessage(request, transfer);
      } catch {
        this.waiting.delete(request.id);
        settle(undefined);
      }
    });
  }

  private start(): Promise<Started | null> {
    return new Promise((resolve) => {
      let worker: ThumbnailWorker;
      try {
        worker = this.createWorker();
      } catch {
        this.broken = true;
        resolve(null);
        return;
      }
      const fail = () => {
        clearTimeout(timer);
        this.giveUp(worker);
        resolve(null);
      };
      const timer = setTimeout(fail, WORKER_START_TIMEOUT_MS);
      worker.onerror = fail;
      worker.onmessage = ({ data }) => {
        if (data.kind === "ready") {
          clearTimeout(timer);
          resolve({ worker, decodes: data.decodes });
        } else if (data.kind === "broken") {
          fail();
        } else {
          const settle = this.waiting.get(data.id);
          this.waiting.delete(data.id);
          settle?.(data.blob);
        }
      };
    });
  }

  /** A worker that failed to start or stopped answering is not tried again in this page. */
  private giveUp(worker: ThumbnailWorker): void {
    this.broken = true;
    this.starting = null;
    worker.terminate();
    const waiting = [...this.waiting.values()];
    this.waiting.clear();
    for (const settle of waiting) settle(undefined);
  }

  private scheduleIdleStop(): void {
    this.cancelIdleStop();
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      const starting = this.starting;
      this.starting = null;
      void starting?.then((started) => started?.worker.terminate());
    }, WORKER_IDLE_STOP_MS);
  }

  private cancelIdleStop(): void {
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.idleTimer = null;
  }
}

/** The page's one thumbnail thread. */
export const pageThumbnailThread = new ThumbnailThread(
  () => new Worker(new URL("./trayImageThumbnail.worker.ts", import.meta.url), { name: "tray-thumbnails" }),
);
