// What the board's own page does with its window: hide, minimize, maximize or restore, and hand
// over to the main window's settings and notices. Failures are only written to the console.

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { flushPendingEdits } from "@/data/pendingEdits";
import { loadWindow } from "@/shell/modules";

async function invokeLogged(command: string, warning: string, level: "error" | "warn" = "error"): Promise<void> {
  try {
    await callCommand(command);
  } catch (error) {
    console[level](warning, error);
  }
}

let putAwayCount = 0;

/** How often this page has hidden or minimized its window; a pending first show checks it. */
export function boardPutAwayCount(): number {
  return putAwayCount;
}

export async function hideIntegratedBoardWindow(): Promise<void> {
  putAwayCount += 1;
  flushPendingEdits();
  if (!isNativeHost()) {
    window.close();
    return;
  }
  await invokeLogged("hide_integrated_board_window", "[IntegratedBoard] hide_integrated_board_window failed:");
}

export function minimizeIntegratedBoardWindow(): Promise<void> {
  putAwayCount += 1;
  flushPendingEdits();
  return invokeLogged("minimize_integrated_board_window", "[IntegratedBoard] minimize_integrated_board_window failed:");
}

export const openMainSettingsFromIntegratedBoard = (): Promise<void> =>
  invokeLogged("open_settings_from_integrated_board", "[IntegratedBoard] open_settings_from_integrated_board:", "warn");

export const openMainNotificationsFromIntegratedBoard = (): Promise<void> =>
  invokeLogged("open_notifications_from_integrated_board", "[IntegratedBoard] open_notifications_from_integrated_board:", "warn");

/** False when the state cannot be read. */
export async function readBoardMaximized(): Promise<boolean> {
  try {
    const { getCurrentWindow } = await loadWindow();
    return await getCurrentWindow().isMaximized();
  } catch {
    return false;
  }
}

export async function toggleBoardMaximized(): Promise<void> {
  try {
    const { getCurrentWindow } = await loadWindow();
    const board = getCurrentWindow();
    if (await board.isMaximized()) await board.unmaximize();
    else await board.maximize();
  } catch (error) {
    console.error("[IntegratedBoard] maximize toggle failed:", error);
  }
}
