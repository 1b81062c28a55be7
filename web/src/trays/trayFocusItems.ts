// Which tray items the focus viewer shows, the item it starts on, and what its link viewer opens.

import { hostOfAddress, isTrayLinkLeaf, resolveTrayLinkAddress, webAddress } from "./trayLinkResolve";
import type { TrayLeafNode } from "./trayTypes";

/** Notes, photos and links; plain files are not shown larger. */
export function canShowInFocusViewer(item: TrayLeafNode): boolean {
  return item.type === "text" || item.type === "image" || isTrayLinkLeaf(item);
}

/** The wanted item when it can be focused, else the first that can, else none. */
export function resolveTrayAutoFocusItemId(items: readonly TrayLeafNode[], wantedId: string | null | undefined): string | null {
  const focusable = items.filter(canShowInFocusViewer);
  return focusable.find((item) => item.id === wantedId)?.id ?? focusable[0]?.id ?? null;
}

/**
 * The link viewer's address: a web content, else a web source, else the web address a dropped
 * shortcut's bytes name (so the viewer opens the site its card shows), else whichever is not empty.
 */
export function focusLinkAddress(item: TrayLeafNode): string {
  return (
    webAddress(item.content) ??
    webAddress(item.sourceUrl) ??
    webAddress(resolveTrayLinkAddress(item)) ??
    (item.content.trim() || (item.sourceUrl ?? "").trim())
  );
}

export function focusLinkTitle(item: TrayLeafNode): string {
  const address = focusLinkAddress(item);
  return (
    (item.linkTitle ?? "").trim() ||
    (item.fileName ?? "").replace(/\.(url|webloc)$/i, "").trim() ||
    hostOfAddress(address) ||
    address.slice(0, 80)
  );
}
