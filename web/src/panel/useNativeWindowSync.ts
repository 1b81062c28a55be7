"use client";

import { useCallback, useEffect, useRef, type RefObject } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { syncNativeWindow, syncParamsFromDimensions } from "./nativeSync";
import type { PanelDimensions } from "./panelDimensions";

/** The second native sync after ready, for a window the native side docked before the page settled. */
export const SECOND_SYNC_DELAY_MS = 180;

type SyncInputs = {
  ready: boolean;
  pinned: boolean;
  quitOutside: boolean;
  width: number;
  pinnedRef: RefObject<boolean>;
  resizingRef: RefObject<boolean>;
  dimensionsRef: RefObject<PanelDimensions>;
};

/**
 * Tells the native side the panel's width and pin state whenever they change (not during a drag),
 * once more shortly after ready, and at the end of a drag; the render that takes a drag's new
 * width does not send it a second time.
 */
export function useNativeWindowSync({ ready, pinned, quitOutside, width, pinnedRef, resizingRef, dimensionsRef }: SyncInputs) {
  // Bumped whenever an input of the native sync changes, so the delayed second sync can tell.
  const syncInputsVersion = useRef(0);
  // The width and pin state the end of a drag has just sent, so the sync effect does not repeat it.
  const sentByResizeEnd = useRef<string | null>(null);

  useEffect(() => {
    syncInputsVersion.current += 1;
    if (!ready || quitOutside || resizingRef.current || !isNativeHost()) return;
    const key = `${pinned}:${width}`;
    if (sentByResizeEnd.current === key) {
      sentByResizeEnd.current = null;
      return;
    }
    sentByResizeEnd.current = null;
    syncNativeWindow(syncParamsFromDimensions(dimensionsRef.current, pinned)).catch(() => undefined);
  }, [ready, pinned, width, quitOutside, resizingRef, dimensionsRef]);

  useEffect(() => {
    if (!ready || !isNativeHost()) return;
    const version = syncInputsVersion.current;
    const timer = setTimeout(() => {
      if (syncInputsVersion.current !== version || resizingRef.current) return;
      syncNativeWindow(syncParamsFromDimensions(dimensionsRef.current, pinnedRef.current)).catch(() => undefined);
    }, SECOND_SYNC_DELAY_MS);
    return () => clearTimeout(timer);
  }, [ready, pinnedRef, resizingRef, dimensionsRef]);

  const syncResizeEnd = useCallback(
    (next: PanelDimensions, widthChanges: boolean) => {
      if (!isNativeHost() || !ready) return;
      if (widthChanges) sentByResizeEnd.current = `${pinnedRef.current}:${next.width}`;
      syncNativeWindow(syncParamsFromDimensions(next, pinnedRef.current)).catch(() => undefined);
    },
    [ready, pinnedRef],
  );

  return syncResizeEnd;
}
