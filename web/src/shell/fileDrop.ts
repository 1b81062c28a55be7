// Files dropped onto a page from other programs. The drop event's own file list is empty on this
// platform; the shell hands the page one entry per dropped file or folder instead.

import type { DroppedFileList } from "./bridge";

export type { DroppedFileEntry, DroppedFileList } from "./bridge";

/** The event by which the bridge tells of a drop of files that no drop zone took. */
export const UNTAKEN_FILE_DROP_EVENT = "ombrelute-file-drop-untaken";

/** A drop of files that no drop zone of the page took: its id, how many files it described and
 * how many it left out past its cap. */
export type UntakenFileDrop = { dropId: number; files: number; leftOut: number };

/** The files and folders of `event` as the shell saw them, with the count of files past the
 * drop's cap left out; [] outside the shell or for a drop without files. */
export function droppedFiles(event: DragEvent): Promise<DroppedFileList> {
  const ipc = typeof window === "undefined" ? undefined : window.__OMBRELUTE_IPC__;
  if (!ipc?.droppedFiles) return Promise.resolve([]);
  return ipc.droppedFiles(event);
}

/** Calls `handler` for each drop of files that no drop zone of the page took; answers the
 * function that stops it. Nothing happens outside the shell. */
export function onUntakenFileDrop(handler: (drop: UntakenFileDrop) => void): () => void {
  const ipc = typeof window === "undefined" ? undefined : window.__OMBRELUTE_IPC__;
  if (!ipc) return () => undefined;
  return ipc.listen(UNTAKEN_FILE_DROP_EVENT, (event) => handler(event.payload as UntakenFileDrop));
}
