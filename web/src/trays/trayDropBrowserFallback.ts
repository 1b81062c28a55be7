// A drop onto a tray outside the program (the page in a plain browser, without the native store):
// at most one item, a file's bytes kept inline as a data URL.

import type { DropFile, DropTray, TrayAddItem } from "./trayDropInput";
import { firstImageSrc, isShortcutFile, linkFileItem, linkItemOf } from "./trayDropItems";
import type { TrayDropReaders } from "./trayDropReaders";
import type { NewTrayItem } from "./trayListActions";
import { newTrayId, newTrayItemEpochMs } from "./trayRecords";

export async function browserFallback(args: {
  files: DropFile[];
  html: string;
  textItem: NewTrayItem | null;
  imageSource: string | undefined;
  tray: DropTray;
  addItem: TrayAddItem;
  readers: TrayDropReaders;
}): Promise<void> {
  const { files, html, textItem, imageSource, tray, addItem, readers } = args;
  const link = textItem?.type === "link" ? textItem : null;
  const dataUrlOf = async (file: DropFile) => {
    try {
      return await readers.fileToDataUrl(await file.read());
    } catch {
      return "";
    }
  };
  const base = () => ({ id: newTrayId(), ...newTrayItemEpochMs() });
  if (files.length > 0) {
    const [file] = files;
    if (isShortcutFile(file)) return addItem(tray.id, await linkFileItem(await file.read(), file.name, readers.fileToText));
    const content = await dataUrlOf(file);
    if (!content) {
      if (link) addItem(tray.id, link);
      return;
    }
    if (file.type.toLowerCase().startsWith("image/")) {
      const item: NewTrayItem = { ...base(), type: "image", content, fileName: file.name };
      if (imageSource) item.sourceUrl = imageSource;
      return addItem(tray.id, item);
    }
    return addItem(tray.id, link ?? { ...base(), type: "file", content, fileName: file.name });
  }
  if (textItem) return addItem(tray.id, textItem);
  const src = firstImageSrc(html);
  if (!src) return;
  const content = readers.urlToDataUrl ? await readers.urlToDataUrl(src) : null;
  addItem(tray.id, content ? { ...base(), type: "image", content, sourceUrl: src } : linkItemOf(src));
}
