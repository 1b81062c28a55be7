"use client";

import { useEffect, useState } from "react";
import { requestFrame } from "@/core/frames";
import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { startPerfDiag } from "@/diagnostics/startPerfDiag";

/**
 * The main panel's root. Inside the native host it first renders invisibly and, two animation
 * frames after mounting, reports readiness with `notify_webview_ready`, which lets the native side
 * show the window; it becomes visible on the frame after the answer, whether the call succeeded
 * or failed. Outside the host it is visible at once. Inside the host it also starts the front end's
 * performance diagnostics, once per page.
 */
export function MainPanelRoot() {
  const [visible, setVisible] = useState(false);

  useEffect(() => {
    if (!isNativeHost()) {
      setVisible(true);
      return;
    }
    startPerfDiag();
    let cancelled = false;
    let cancelFrame = requestFrame(() => {
      cancelFrame = requestFrame(() => {
        callCommand("notify_webview_ready")
          .catch(() => undefined)
          .then(() => {
            if (!cancelled) cancelFrame = requestFrame(() => setVisible(true));
          });
      });
    });
    return () => {
      cancelled = true;
      cancelFrame();
    };
  }, []);

  return <div data-main-panel-root="" className="h-full" style={{ opacity: visible ? 1 : 0 }} />;
}
