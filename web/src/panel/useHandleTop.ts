"use client";

import { useCallback, useEffect, useState } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { loadWindow } from "@/shell/modules";

const HANDLE_EDGE_KEEP = 72;
export const MONITOR_TARGET_CHANGED_EVENT = "ombrelute:monitor-target-changed";

/** The handle's centre: the monitor's vertical middle in page pixels, kept 72 px from both ends. */
export function handleTopFor(monitorY: number, monitorHeight: number, windowY: number, ratio: number, k: number): number {
  const centre = (monitorY + monitorHeight / 2 - windowY) / ratio;
  if (k <= 2 * HANDLE_EDGE_KEEP || !Number.isFinite(centre)) return k / 2;
  return Math.min(k - HANDLE_EDGE_KEEP, Math.max(HANDLE_EDGE_KEEP, centre));
}

/**
 * The handle's vertical centre in CSS pixels, null until known (the shell then centres it), kept
 * current on the window's moves and resizes, scale changes and monitor target changes.
 */
export function useHandleTop(isOpen: boolean): number | null {
  const [handleTop, setHandleTop] = useState<number | null>(null);

  const recompute = useCallback(async () => {
    if (!isNativeHost()) return;
    try {
      const { getCurrentWindow } = await loadWindow();
      const current = getCurrentWindow();
      const [monitor, position, inner] = await Promise.all([
        current.currentMonitor(),
        current.outerPosition(),
        current.innerSize(),
      ]);
      if (!monitor) return;
      const ratio = window.devicePixelRatio || 1;
      const k = Math.max(window.innerHeight, document.documentElement.clientHeight, inner.height / ratio, 1);
      const top = handleTopFor(monitor.position.y, monitor.size.height, position.y, ratio, k);
      if (window.localStorage.getItem("om_debug_ombrelute") === "1") {
        console.log("[handlePos]", { monitor, position, inner, ratio, k, top });
      }
      setHandleTop(top);
    } catch (error) {
      console.warn("[handlePos] recompute failed", error);
    }
  }, []);

  useEffect(() => {
    if (!isNativeHost()) return;
    void recompute();
    const unlisteners: Array<() => void> = [];
    let ended = false;
    const keep = (unlisten: () => void) => (ended ? unlisten() : unlisteners.push(unlisten));
    void loadWindow()
      .then(({ getCurrentWindow }) => {
        const current = getCurrentWindow();
        current.onMoved(() => void recompute()).then(keep, () => undefined);
        current.onResized(() => void recompute()).then(keep, () => undefined);
      })
      .catch(() => undefined);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onTargetChanged = () => {
      void recompute();
      clearTimeout(timer);
      timer = setTimeout(() => void recompute(), 80);
    };
    window.addEventListener(MONITOR_TARGET_CHANGED_EVENT, onTargetChanged);
    const scale = window.matchMedia?.(`(resolution: ${window.devicePixelRatio}dppx)`);
    const onScale = () => void recompute();
    scale?.addEventListener?.("change", onScale);
    (window as unknown as { __ombreluteHandleDebug__?: () => void }).__ombreluteHandleDebug__ = () => void recompute();
    return () => {
      ended = true;
      clearTimeout(timer);
      unlisteners.splice(0).forEach((unlisten) => unlisten());
      window.removeEventListener(MONITOR_TARGET_CHANGED_EVENT, onTargetChanged);
      scale?.removeEventListener?.("change", onScale);
    };
  }, [recompute]);

  useEffect(() => {
    if (!isNativeHost()) return;
    const frame = requestAnimationFrame(() => void recompute());
    return () => cancelAnimationFrame(frame);
  }, [isOpen, recompute]);

  return handleTop;
}
