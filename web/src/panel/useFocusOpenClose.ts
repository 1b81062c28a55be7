"use client";

import { useEffect, type RefObject } from "react";
import { isIntegratedBoardSessionActive } from "@/controls/integratedBoardSession";
import { isNativeHost } from "@/core/host/isNativeHost";
import { loadWindow } from "@/shell/modules";
import {
  DUAL_WEBVIEW_FOCUS_GRACE_MS,
  isHeaderMoreMenuFocusGraceActive,
  isMonitorSwitchOutsideCloseSuppressActive,
  isOmbreluteOverlayLocked,
  releaseOmbreluteClickThrough,
} from "./panelGuards";
import type { PanelGraces, PanelOpenActions, PanelShellState } from "./panelShellState";

const TASKBAR_GRACE_MS = 600;

/**
 * The native window gaining the focus opens the panel; losing it closes the panel unless it is
 * pinned, being resized, inside one of the graces or held open by an overlay.
 */
export function useFocusOpenClose(state: RefObject<PanelShellState>, graces: RefObject<PanelGraces>, actions: RefObject<PanelOpenActions>) {
  useEffect(() => {
    if (!isNativeHost()) return;
    let unlisten: (() => void) | null = null;
    let ended = false;
    void loadWindow()
      .then(({ getCurrentWindow }) =>
        getCurrentWindow().onFocusChanged((focused) => {
          const now = Date.now();
          const g = graces.current;
          if (focused) {
            if (now < g.board) return;
            const board = isIntegratedBoardSessionActive();
            if (state.current.isOpen) {
              if (board) {
                g.taskbar = now + DUAL_WEBVIEW_FOCUS_GRACE_MS;
                releaseOmbreluteClickThrough();
              }
              return;
            }
            g.taskbar = now + (board ? DUAL_WEBVIEW_FOCUS_GRACE_MS : TASKBAR_GRACE_MS);
            actions.current.open("focus");
            return;
          }
          if (state.current.pinned || !state.current.isOpen || state.current.resizing) return;
          if (now < g.resize || now < g.reset || now < g.taskbar) return;
          if (isOmbreluteOverlayLocked() || isHeaderMoreMenuFocusGraceActive() || isMonitorSwitchOutsideCloseSuppressActive()) return;
          actions.current.close("focus-lost");
        }),
      )
      .then((stop) => (ended ? stop() : (unlisten = stop)), () => undefined);
    return () => {
      ended = true;
      unlisten?.();
    };
  }, [state, graces, actions]);
}
