// Files dropped onto a page from other programs. The drop event's own file list is empty on this
// platform; the shell hands the page one entry per dropped file or folder instead.

import type { DroppedFileList } from "./bridge";

export type { DroppedFileEntry, DroppedFileList } from "./bridge";

/** The files and folders of `event` as the shell saw them, with the count of files past the
 * drop's cap left out; [] outside the shell or for a drop without files. */
export function droppedFiles(event: DragEvent): Promise<DroppedFileList> {
  const ipc = typeof window === "undefined" ? undefined : window.__OMBRELUTE_IPC__;
  if (!ipc?.droppedFiles) return Promise.resolve([]);
  return ipc.droppedFiles(event);
}
