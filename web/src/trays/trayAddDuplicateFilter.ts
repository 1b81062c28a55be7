// One gesture can reach a tray twice (two drop targets, a repeated event): an add equal to the
// last accepted add of the page, on the same tray within half a second, is dropped.

import type { NewTrayItem } from "./trayListActions";

export const TRAY_ADD_DUPLICATE_MS = 500;
const EDGE = 128;

let lastAccepted: { trayId: string; key: string; at: number } | null = null;

export function trayAddKey(trayId: string, item: Pick<NewTrayItem, "type" | "content" | "fileName" | "linkTitle" | "sourceUrl">): string {
  const content = item.content ?? "";
  return [
    trayId,
    item.type,
    String(content.length),
    content.slice(0, EDGE),
    content.length > EDGE ? content.slice(-EDGE) : "",
    item.fileName ?? "",
    item.linkTitle ?? "",
    item.sourceUrl ?? "",
  ].join("\u0000");
}

/** True when the add goes ahead (and becomes the last accepted add). */
export function acceptTrayAdd(trayId: string, item: NewTrayItem, now: number = Date.now()): boolean {
  const key = trayAddKey(trayId, item);
  if (lastAccepted && lastAccepted.trayId === trayId && lastAccepted.key === key && now - lastAccepted.at <= TRAY_ADD_DUPLICATE_MS) {
    return false;
  }
  lastAccepted = { trayId, key, at: now };
  return true;
}
