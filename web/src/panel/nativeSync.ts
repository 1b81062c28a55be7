// Tells the native side the panel's width, pin state and target monitor, so that it sizes and docks
// the main window (the command `resize_ombrelute`).

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { loadSettings } from "@/core/settings/settings";
import { perfMeasure } from "@/core/perfLog/perfLogLine";
import type { PanelDimensions } from "./panelDimensions";

export type NativeSyncParams = {
  isPinned?: boolean;
  sidebarWidth?: number;
  /** The body's place is optional: the native side docks the window over the monitor's full height. */
  bodyTop?: number;
  bodyHeight?: number;
  targetMonitor?: string;
};

export function syncParamsFromDimensions(dimensions: PanelDimensions, pinned: boolean): NativeSyncParams {
  return { isPinned: pinned, sidebarWidth: dimensions.width, bodyTop: dimensions.top, bodyHeight: dimensions.height };
}

function targetMonitorOf(params: NativeSyncParams): string {
  if (params.targetMonitor !== undefined) return params.targetMonitor;
  const stored = loadSettings().targetMonitor;
  return typeof stored === "string" && stored !== "" ? stored : "auto";
}

/**
 * Sends the panel's geometry to the native side; does nothing outside the host. The round trip is
 * measured into the diagnostic log; a refused command rejects, and callers ignore that.
 */
export async function syncNativeWindow(params: NativeSyncParams): Promise<void> {
  if (!isNativeHost()) return;
  const pinned = params.isPinned ?? false;
  const payload = {
    is_open: true,
    is_pinned: pinned,
    sidebar_width: Math.round(params.sidebarWidth ?? 345),
    body_top: params.bodyTop,
    body_height: params.bodyHeight,
    target_monitor: targetMonitorOf(params),
  };
  const started = performance.now();
  await callCommand("resize_ombrelute", { payload });
  perfMeasure("resize-rt", performance.now() - started, 80, `pinned=${pinned}`);
}
