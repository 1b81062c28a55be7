// Drops from other programs onto a page. The drop event's own file list is empty on this
// platform; the shell hands the page one entry per dropped file or folder instead.

import { ownBridge, type DroppedFileList } from "./bridge";

export type { DroppedFileEntry, DroppedFileList } from "./bridge";

/** The event by which the bridge tells of a drop that no drop zone took. */
export const UNTAKEN_DROP_EVENT = "ombrelute-drop-untaken";

/** A drop that no drop zone of the page took: whether it was of files or of text (links and HTML
 * included), and for files the drop's id, how many it described and how many it left out past its cap. */
export type UntakenDrop = { kind: "files" | "text"; dropId: number | null; files: number; leftOut: number };

/** The files and folders of `event` as the shell saw them, with the count of files past the
 * drop's cap left out; [] outside the shell or for a drop without files. Known while the drop is
 * dispatched, so a zone can decide there whether it takes it. */
export function droppedFiles(event: DragEvent): DroppedFileList {
  const ipc = ownBridge();
  if (!ipc?.droppedFiles) return [];
  return ipc.droppedFiles(event);
}

/** Why the program holds off drops that would add data as `event` lands: "import" while a backup
 * import changes the data, else null (also outside the shell). Known while the drop is dispatched. */
export function dropHold(event: DragEvent): string | null {
  return ownBridge()?.dropHold?.(event) ?? null;
}

/** Calls `handler` for each drop that no drop zone of the page took; answers the function that
 * stops it. Nothing happens outside the shell. */
export function onUntakenDrop(handler: (drop: UntakenDrop) => void): () => void {
  const ipc = ownBridge();
  if (!ipc) return () => undefined;
  return ipc.listen(UNTAKEN_DROP_EVENT, (event) => handler(event.payload as UntakenDrop));
}
