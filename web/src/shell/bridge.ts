// The two objects the native shell injects into every page of its own origin before the page's
// first script runs. Everything in this folder goes through them; nothing else in the front end
// touches them directly except the host test.

export type ShellEvent<T = unknown> = { event: string; payload: T };

export type InvokeOptions = { headers?: Record<string, string> };

/** One file or folder of a drop from another program; its bytes come through the native side by
 * an expiring token of that drop (`getFile` rejects with "folder" for a folder, and with
 * "unknown drop file" once the token has ended). */
export interface DroppedFileEntry {
  name: string;
  size: number;
  type: string;
  lastModified: number;
  isDirectory: boolean;
  getFile(): Promise<File>;
  /** The token of this file in its drop, for commands that take the file natively. */
  token?: string;
  /** Up to `length` bytes (at most 8 MiB) from `offset`, without reading the rest. */
  readBytes?(offset: number, length: number): Promise<Uint8Array<ArrayBuffer>>;
}

/** The entries of one drop; `leftOut` counts the files past the drop's cap that were not looked at. */
export type DroppedFileList = DroppedFileEntry[] & { leftOut?: number };

export interface OmbreluteIpc {
  metadata: { currentWindow: { label: string } };
  invoke(cmd: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): () => void;
  dispatch(event: ShellEvent): void;
  /** The files of a drop event from another program: [] when it carried none. */
  droppedFiles?(event: DragEvent): DroppedFileList;
  /** Why the program holds off drops that would add data as this one lands ("import"), or null. */
  dropHold?(event: DragEvent): string | null;
}

export interface OmbreluteMarker {
  version: string;
}

declare global {
  interface Window {
    __OMBRELUTE_IPC__?: OmbreluteIpc;
    __OMBRELUTE__?: OmbreluteMarker;
  }
}

/**
 * Whether the window still shows the page this script belongs to. A page that has been replaced
 * (a reload, a navigation) can go on running for a while: its own `document` is still its own,
 * but `window` then leads to the page that followed it.
 */
function ownPageShown(): boolean {
  return window.document === document;
}

/**
 * This page's bridge object; undefined outside the shell, and once this page has gone, since the
 * bridge `window` then leads to is the next page's, and would send this page's commands as that
 * page's.
 */
export function ownBridge(): OmbreluteIpc | undefined {
  if (typeof window === "undefined" || !ownPageShown()) return undefined;
  return window.__OMBRELUTE_IPC__;
}

/** The bridge object, or an error when the page is not hosted by the shell or has gone. */
export function shellBridge(): OmbreluteIpc {
  const ipc = ownBridge();
  if (ipc) return ipc;
  if (typeof window !== "undefined" && !ownPageShown()) throw new Error("this page has gone");
  throw new Error("the shell bridge is not available in this page");
}
