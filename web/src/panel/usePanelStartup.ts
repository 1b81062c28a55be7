"use client";

import { useEffect, useRef, useState } from "react";
import { markIntegratedBoardSessionActive } from "@/controls/integratedBoardSession";
import { requestFrame } from "@/core/frames";
import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { INTEGRATED_BOARD_WEBVIEW_LABEL } from "@/core/host/windowLabels";
import { storageSetItem } from "@/core/storage/storage";
import { perfAction } from "@/core/perfLog/perfLogLine";
import { startPerfDiag } from "@/diagnostics/startPerfDiag";
import { loadWindow } from "@/shell/modules";
import { HAS_LAUNCHED_BEFORE_KEY, readStartDimensions, usableWindowHeight, type PanelDimensions } from "./panelDimensions";
import { syncLaunchAtStartup } from "./settings/launchAtStartup";

async function markBoardSessionWhenBoardShown(): Promise<void> {
  try {
    const { getAllWindowLabels, getWindowByLabel } = await loadWindow();
    if (!(await getAllWindowLabels()).includes(INTEGRATED_BOARD_WEBVIEW_LABEL)) return;
    if (await getWindowByLabel(INTEGRATED_BOARD_WEBVIEW_LABEL).isVisible()) markIntegratedBoardSessionActive();
  } catch {
    // No board window to know of.
  }
}

async function focusCurrentWindow(): Promise<void> {
  try {
    const { getCurrentWindow } = await loadWindow();
    await getCurrentWindow().setFocus();
  } catch {
    // Focus is best effort.
  }
}

/** Shows the page after the native side shows the window: transparent first, visible one frame later. */
function runReadinessHandshake(setOpacity: (opacity: number) => void): () => void {
  setOpacity(0);
  let cancelled = false;
  let cancelFrame = requestFrame(() => {
    cancelFrame = requestFrame(() => {
      callCommand("notify_webview_ready")
        .catch(() => undefined)
        .then(() => {
          if (!cancelled) cancelFrame = requestFrame(() => setOpacity(1));
        });
    });
  });
  const cancelFocus = requestFrame(() => void focusCurrentWindow());
  return () => {
    cancelled = true;
    cancelFrame();
    cancelFocus();
  };
}

/**
 * The panel's start: the stored box is read, diagnostics start and the launch-at-login state is
 * synced; then the readiness handshake, again for every `handshakeRun`. Opening and closing are
 * recorded in the performance log.
 */
export function usePanelStartup(isOpen: boolean, handshakeRun: number, setDimensions: (dimensions: PanelDimensions) => void) {
  const [ready, setReady] = useState(false);
  // Invisible until the native side has shown the window and the page has drawn into it.
  const [opacity, setOpacity] = useState(0);

  useEffect(() => {
    const native = isNativeHost();
    if (native) {
      startPerfDiag();
      void markBoardSessionWhenBoardShown();
    } else {
      setOpacity(1);
    }
    setDimensions(readStartDimensions(usableWindowHeight()));
    setReady(true);
    // The launch-at-login migration must see whether an earlier start left this mark.
    const markLaunched = () => storageSetItem(HAS_LAUNCHED_BEFORE_KEY, "1");
    if (native) void syncLaunchAtStartup().then(markLaunched);
    else markLaunched();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const previousOpen = useRef(isOpen);
  useEffect(() => {
    if (previousOpen.current === isOpen) return;
    previousOpen.current = isOpen;
    if (isNativeHost()) perfAction(isOpen ? "open" : "close");
  }, [isOpen]);

  useEffect(() => {
    if (!ready || !isNativeHost()) return;
    return runReadinessHandshake(setOpacity);
  }, [ready, handshakeRun]);

  return { ready, opacity };
}
