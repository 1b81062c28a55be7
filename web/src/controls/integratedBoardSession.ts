// The integrated board's window as the main window sees it: whether a board session runs, and
// opening the board (created hidden on first use, afterwards only focused).

import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { INTEGRATED_BOARD_WEBVIEW_LABEL } from "@/core/host/windowLabels";
import { trackIntegratedBoardOpen, type IntegratedBoardOpenSource } from "@/diagnostics/analytics/analyticsEvents";
import { loadWebview, loadWindow } from "@/shell/modules";

/** Raised in the main window by the native side whenever the board is hidden, minimized or closed. */
export const INTEGRATED_BOARD_SESSION_END_EVENT = "ombrelute-integrated-board-closed";

let sessionActive = false;

export function markIntegratedBoardSessionActive(): void {
  sessionActive = true;
}
export function markIntegratedBoardSessionEnded(): void {
  sessionActive = false;
}
export function isIntegratedBoardSessionActive(): boolean {
  return sessionActive;
}

const BOARD_WINDOW_OPTIONS = {
  url: "/integrated-board",
  title: "통합 보드",
  width: 960,
  height: 720,
  resizable: true,
  fullscreen: false,
  focus: true,
  visible: false,
  decorations: false,
  devtools: false,
  transparent: true,
};

const FIRST_SHOW_DELAY_MS = 600;

async function boardWindowExists(): Promise<boolean> {
  const { getAllWindowLabels } = await loadWindow();
  return (await getAllWindowLabels()).includes(INTEGRATED_BOARD_WEBVIEW_LABEL);
}

async function finishCreatedBoard(): Promise<void> {
  const { getWindowByLabel } = await loadWindow();
  const board = getWindowByLabel(INTEGRATED_BOARD_WEBVIEW_LABEL);
  // The native step and the late show raise the window: a board closed during its set-up (its
  // session ended) must stay hidden, so they run only while the session lasts.
  const steps: Array<{ warning: string; run: () => Promise<unknown>; raises: boolean }> = [
    { warning: "[IntegratedBoard] setDecorations(false) after create:", run: () => board.setDecorations(false), raises: false },
    { warning: "[IntegratedBoard] setShadow(true) after create:", run: () => board.setShadow(true), raises: false },
    {
      warning: "[IntegratedBoard] enable_integrated_board_native_shadow:",
      run: () => callCommand("enable_integrated_board_native_shadow"),
      raises: true,
    },
  ];
  for (const { warning, run, raises } of steps) {
    if (raises && !isIntegratedBoardSessionActive()) continue;
    try {
      await run();
    } catch (error) {
      console.warn(warning, error);
    }
  }
  setTimeout(() => {
    if (isIntegratedBoardSessionActive()) void board.show().catch(() => undefined);
  }, FIRST_SHOW_DELAY_MS);
}

/** Opens the board from the main window; does nothing outside the native host. */
export async function openIntegratedBoardWindow(source: IntegratedBoardOpenSource = "header_more"): Promise<void> {
  if (!isNativeHost()) return;
  try {
    if (await boardWindowExists()) {
      trackIntegratedBoardOpen(source, false);
      try {
        await callCommand("focus_integrated_board_window");
      } catch (error) {
        console.warn("[IntegratedBoard] focus_integrated_board_window:", error);
      }
      markIntegratedBoardSessionActive();
      return;
    }
    trackIntegratedBoardOpen(source, true);
    // The session starts with the creation, before it answers: the set-up steps that raise the
    // new window check it, and the window may report itself created first.
    markIntegratedBoardSessionActive();
    const { createWebviewWindow, onWindowCreated, onWindowCreateError } = await loadWebview();
    const stops: Array<() => void> = [];
    const stopListening = () => stops.splice(0).forEach((stop) => stop());
    stops.push(
      await onWindowCreated(INTEGRATED_BOARD_WEBVIEW_LABEL, () => {
        stopListening();
        void finishCreatedBoard();
      }),
      await onWindowCreateError(INTEGRATED_BOARD_WEBVIEW_LABEL, (error) => {
        stopListening();
        console.error("[IntegratedBoard] window create failed:", error);
      }),
    );
    await createWebviewWindow(INTEGRATED_BOARD_WEBVIEW_LABEL, BOARD_WINDOW_OPTIONS);
  } catch (error) {
    console.error("[IntegratedBoard] unexpected error:", error);
  }
}
