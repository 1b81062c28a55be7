// What a drop from another program hands the intake: the tray it lands on, the way an item is
// added to it, and its files, read only when they are stored.

import { isNativeHost } from "@/core/host/isNativeHost";
import { droppedFiles } from "@/shell/fileDrop";
import type { NewTrayItem } from "./trayListActions";
import type { Tray } from "./trayTypes";

export type TrayAddItem = (trayId: string, item: NewTrayItem, options?: { skipDedup?: boolean }) => void;
export type DropTray = Pick<Tray, "id" | "dateKey" | "caption" | "createdAt">;

/** A file of the drop, read only when it is stored. A file dropped from another program also has
 * its token, by which the shell stores it without its bytes crossing into the page, and a reader
 * of a piece of it (for its type and an image's header). */
export type DropFile = {
  name: string;
  size: number;
  type: string;
  lastModified: number;
  isDirectory: boolean;
  read: () => Promise<Blob>;
  token?: string;
  readBytes?: (offset: number, length: number) => Promise<Uint8Array<ArrayBuffer>>;
};
/** A file to store, with the address of the page an image came from. */
export type DropJob = { file: DropFile; sourceUrl?: string };

function browserFiles(dt: DataTransfer): DropFile[] {
  const files = Array.from(dt.files ?? []);
  const items = Array.from(dt.items ?? []).filter((item) => item.kind === "file");
  return files.map((file, index) => {
    let isDirectory = false;
    try {
      isDirectory = items[index]?.webkitGetAsEntry?.()?.isDirectory === true;
    } catch {
      isDirectory = false;
    }
    return { name: file.name, size: file.size, type: file.type, lastModified: file.lastModified, isDirectory, read: async () => file };
  });
}

/** The files of the drop, and how many more the shell left out past its cap; known while the drop
 * is dispatched. */
export function dropFilesOf(event: DragEvent, dt: DataTransfer): { files: DropFile[]; leftOut: number } {
  const fromBrowser = browserFiles(dt);
  if (!isNativeHost() || fromBrowser.length > 0) return { files: fromBrowser, leftOut: 0 };
  // This platform's drop event carries no files: the shell describes them by token.
  const entries = droppedFiles(event);
  const leftOut = Math.max(0, Math.floor(Number(entries.leftOut) || 0));
  const files = entries.map((entry) => ({
    name: entry.name,
    size: entry.size,
    type: entry.type,
    lastModified: entry.lastModified,
    isDirectory: entry.isDirectory,
    read: () => entry.getFile(),
    token: entry.token,
    readBytes: entry.readBytes,
  }));
  return { files, leftOut };
}

/** Image bytes the drop carried itself, as a file of the drop. */
export function blobDropFile(blob: Blob, name: string): DropFile {
  return { name, size: blob.size, type: blob.type, lastModified: Date.now(), isDirectory: false, read: async () => blob };
}
