// What happens when something from another program is dropped on a tray. Text and links become
// items at once; files (and image bytes the drop carries) are stored as a batch of the page's drop
// group (trayDropPipeline.ts), each recorded in the drop journal before its item is added. Outside
// the program the browser fallback keeps at most one item inline. Repeats of one gesture are
// filtered first.

import { isNativeHost } from "@/core/host/isNativeHost";
import { TRAY_UPLOAD_MAX_BYTES } from "./trayAssetClient";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { pageSourceUrlFromDropHtml, parseExternalDrop } from "@/controls/contentDrop/externalDrop";
import { refusedWhileImporting } from "@/controls/contentDrop/importHold";
import { browserFallback } from "./trayDropBrowserFallback";
import { dataImageToBlob, imageNameFromAddress } from "./trayDropImage";
import { blobDropFile, dropFilesOf, type DropFile, type DropJob, type DropTray, type TrayAddItem } from "./trayDropInput";
import { firstImageSrc, isShortcutFile, itemFromPayload, linkFileItem, linkItemOf, linkRuleAddress } from "./trayDropItems";
import { startFileBatch, type BatchContext } from "./trayDropPipeline";
import type { TrayDropReaders } from "./trayDropReaders";
import { dropSignature, passesRepeatFilter, takeDropEvent } from "./trayDropRepeatFilter";
import type { NewTrayItem } from "./trayListActions";
import type { TrayMeta } from "./trayTypes";

export type { DropTray, TrayAddItem } from "./trayDropInput";

function readData(dt: DataTransfer, type: string): string {
  try {
    return dt.getData(type) ?? "";
  } catch {
    return "";
  }
}

function trayMetaOf(tray: DropTray): TrayMeta {
  const meta: TrayMeta = { dateKey: tray.dateKey, createdAt: tray.createdAt };
  if (tray.caption) meta.caption = tray.caption;
  return meta;
}

/**
 * Takes a drop from another program onto `tray`; the work after the first checks runs on. Answers,
 * while the drop is dispatched, whether the drop adds anything, which is what the drag's source is
 * told: a drop of folders alone, of empty or oversized files alone, or of nothing a tray keeps is
 * refused (its files still go through the intake, so the user hears why they were not added), and
 * so is every drop while a backup import changes the data.
 */
export function ingestTrayExternalDrop(event: DragEvent, tray: DropTray, addItem: TrayAddItem, readers: TrayDropReaders): boolean {
  const dt = event.dataTransfer;
  if (!dt || !takeDropEvent(event)) return false;
  // The transfer's data is readable only while the event is dispatched.
  const html = readData(dt, "text/html");
  const payload = parseExternalDrop(dt);
  const { files, leftOut } = dropFilesOf(event, dt);
  if (refusedWhileImporting(event, files.length > 0 ? "files" : "content")) return false;
  const textItem = payload ? itemFromPayload(payload) : null;
  void (async () => {
    if (!passesRepeatFilter(dropSignature(tray.id, payload?.text ?? "", html, files), event.timeStamp)) return;
    const imageSource =
      linkRuleAddress(firstImageSrc(html)) ?? linkRuleAddress(payload?.sourceUrl) ?? pageSourceUrlFromDropHtml(html) ?? undefined;
    const dropped = { files, html, textItem, imageSource, tray, addItem, readers };
    if (!isNativeHost()) return browserFallback(dropped);
    await ingestInProgram(dropped, { trayId: tray.id, trayMeta: trayMetaOf(tray), addItem, leftOut });
  })().catch((error: unknown) => perfLogLine(`tray-drop-error err=${errorToken(error)}`));
  return addsSomething(files, html, textItem);
}

/** Whether a drop of these adds an item, as far as is known before anything is stored. */
function addsSomething(files: DropFile[], html: string, textItem: NewTrayItem | null): boolean {
  if (files.length === 0) return textItem !== null || (firstImageSrc(html) ?? "").trim() !== "";
  const [first] = files;
  if (files.length === 1 && textItem?.type === "link" && !first.isDirectory && !first.type.toLowerCase().startsWith("image/")) return true;
  return files.some((file) => !file.isDirectory && (isShortcutFile(file) || (file.size > 0 && file.size <= TRAY_UPLOAD_MAX_BYTES)));
}

/** Inside the program: what the drop becomes, its files stored through the native tray store. */
async function ingestInProgram(
  dropped: { files: DropFile[]; html: string; textItem: NewTrayItem | null; imageSource: string | undefined; tray: DropTray; readers: TrayDropReaders },
  context: BatchContext,
): Promise<void> {
  const { files, html, textItem, imageSource, tray, readers } = dropped;
  const { addItem } = context;
  if (files.length === 0) {
    if (textItem) return addItem(tray.id, textItem);
    const src = (firstImageSrc(html) ?? "").trim();
    if (!src) return;
    // Only image bytes the drop itself carries are stored; the page never loads from other sites.
    const blob = dataImageToBlob(src);
    if (blob) startFileBatch([{ file: blobDropFile(blob, imageNameFromAddress(src)) }], context);
    else addItem(tray.id, linkItemOf(src));
    return;
  }
  if (files.length === 1) {
    const [file] = files;
    if (isShortcutFile(file)) return addItem(tray.id, await linkFileItem(await file.read(), file.name, readers.fileToText));
    const isImage = file.type.toLowerCase().startsWith("image/");
    if (!isImage && !file.isDirectory && textItem?.type === "link") return addItem(tray.id, textItem);
    startFileBatch([{ file, sourceUrl: isImage ? imageSource : undefined }], context);
    return;
  }
  const jobs: DropJob[] = [];
  for (const file of files) {
    if (isShortcutFile(file)) addItem(tray.id, await linkFileItem(await file.read(), file.name, readers.fileToText));
    else jobs.push({ file });
  }
  startFileBatch(jobs, context);
}
