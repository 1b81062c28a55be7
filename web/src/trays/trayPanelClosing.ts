// When an open tray expansion panel closes by itself. The two windows differ on an empty tray: the
// board shows a panel only while its tray has items, the main panel opens one on an empty tray (it
// then shows the empty-tray text) and closes it only when the tray loses its last item.

import { useEffect, useRef } from "react";
import { countTrayLeafNodes } from "./trayRecords";
import type { Tray } from "./trayTypes";

export type TrayPanelHost = "panel" | "board";

/**
 * Whether the panel of a tray may be open. `count` is the tray's number of items now (null when the
 * tray is gone); `countBefore` is its number when the panel was last shown (null right at opening).
 */
export function trayPanelMayStayOpen(host: TrayPanelHost, count: number | null, countBefore: number | null): boolean {
  if (count === null) return false;
  if (count > 0) return true;
  if (host === "board") return false;
  return countBefore === null || countBefore === 0;
}

/** Whether a click on a tile of a tray with `count` items may open its panel. */
export function trayPanelMayOpen(host: TrayPanelHost, count: number): boolean {
  return trayPanelMayStayOpen(host, count, null);
}

/** Closes the open panel (through `close`) once its tray may no longer have one open. */
export function useTrayPanelClosing(host: TrayPanelHost, openId: string | null, openTray: Tray | null, close: () => void): void {
  const count = openTray ? countTrayLeafNodes(openTray.items) : null;
  const seen = useRef<{ id: string | null; count: number | null }>({ id: null, count: null });
  const latestClose = useRef(close);
  latestClose.current = close;
  useEffect(() => {
    const before = seen.current.id === openId ? seen.current.count : null;
    seen.current = { id: openId, count };
    if (openId !== null && !trayPanelMayStayOpen(host, count, before)) latestClose.current();
  }, [host, openId, count]);
}
