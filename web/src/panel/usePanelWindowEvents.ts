"use client";

import { useEffect, type RefObject } from "react";
import { INTEGRATED_BOARD_SESSION_END_EVENT, markIntegratedBoardSessionEnded } from "@/controls/integratedBoardSession";
import { isNativeHost } from "@/core/host/isNativeHost";
import { getGlobalCursorPosition } from "@/shell/window";
import { loadWindow } from "@/shell/modules";
import {
  OMBRELUTE_OUTSIDE_INTERACTION_CHECK_EVENT,
  beginTrayNavOutsideCloseSuppress,
  isHeaderMoreMenuFocusGraceActive,
  isMonitorSwitchOutsideCloseSuppressActive,
  isOmbreluteOverlayLocked,
  isTrayNavOutsideCloseSuppressActive,
} from "./panelGuards";
import { TRAY_OPEN_NOTIFICATIONS_EVENT, TRAY_OPEN_SETTINGS_EVENT } from "./trayMenuEvents";
import { inside, type PanelBoxes, type PanelGraces, type PanelOpenActions, type PanelShellState } from "./panelShellState";

const BOARD_GRACE_MS = 600;

/** True when the user interacted outside the panel: outside both boxes, or elsewhere entirely. */
async function interactedOutside(boxes: RefObject<PanelBoxes>): Promise<boolean> {
  if (!isNativeHost()) return !document.hasFocus();
  try {
    const { getCurrentWindow } = await loadWindow();
    const current = getCurrentWindow();
    if (!(await current.isFocused())) return true;
    const [cursor, position] = await Promise.all([getGlobalCursorPosition(), current.outerPosition()]);
    const ratio = window.devicePixelRatio || 1;
    const x = (cursor.x - position.x) / ratio;
    const y = (cursor.y - position.y) / ratio;
    return !inside(boxes.current.body(), x, y) && !inside(boxes.current.hit(), x, y);
  } catch {
    return !document.hasFocus();
  }
}

/**
 * Window events raised by the native side and by other parts of the page: the outside-interaction
 * check, the integrated board closing, and the tray menu's navigation into the panel.
 */
export function usePanelWindowEvents(
  state: RefObject<PanelShellState>,
  graces: RefObject<PanelGraces>,
  actions: RefObject<PanelOpenActions>,
  boxes: RefObject<PanelBoxes>,
) {
  useEffect(() => {
    const onOutsideCheck = () => {
      if (isTrayNavOutsideCloseSuppressActive()) return;
      if (isOmbreluteOverlayLocked() || isHeaderMoreMenuFocusGraceActive() || isMonitorSwitchOutsideCloseSuppressActive()) return;
      if (state.current.pinned || !state.current.isOpen || state.current.resizing) return;
      void interactedOutside(boxes).then((outside) => {
        if (outside) actions.current.close("outside-check");
      });
    };
    const onBoardClosed = () => {
      graces.current.board = Date.now() + BOARD_GRACE_MS;
      markIntegratedBoardSessionEnded();
    };
    const onTrayNavigation = () => {
      beginTrayNavOutsideCloseSuppress();
      graces.current.taskbar = 0;
      if (!state.current.isOpen) actions.current.open("tray-navigation");
    };
    window.addEventListener(OMBRELUTE_OUTSIDE_INTERACTION_CHECK_EVENT, onOutsideCheck);
    window.addEventListener(INTEGRATED_BOARD_SESSION_END_EVENT, onBoardClosed);
    window.addEventListener(TRAY_OPEN_SETTINGS_EVENT, onTrayNavigation);
    window.addEventListener(TRAY_OPEN_NOTIFICATIONS_EVENT, onTrayNavigation);
    return () => {
      window.removeEventListener(OMBRELUTE_OUTSIDE_INTERACTION_CHECK_EVENT, onOutsideCheck);
      window.removeEventListener(INTEGRATED_BOARD_SESSION_END_EVENT, onBoardClosed);
      window.removeEventListener(TRAY_OPEN_SETTINGS_EVENT, onTrayNavigation);
      window.removeEventListener(TRAY_OPEN_NOTIFICATIONS_EVENT, onTrayNavigation);
    };
  }, [state, graces, actions, boxes]);
}
