"use client";

import { useCallback, useEffect, useRef, useState, type WheelEvent } from "react";
import { ESCAPE_RANK, useEscapeStep } from "@/core/dismiss/escapeSteps";
import { trackTrayViewModeOpen } from "@/diagnostics/analytics/analyticsEvents";
import { canShowInFocusViewer, resolveTrayAutoFocusItemId } from "./trayFocusItems";
import type { TrayLeafNode } from "./trayTypes";

type FocusOptions = {
  trayId: string;
  focusViewerEnabled: boolean;
  focusedItemId?: string | null;
  onFocusedItemIdChange?: (id: string | null) => void;
  onClose?: () => void;
};

const isTyping = (element: HTMLElement | null) =>
  !!element && (element.tagName === "INPUT" || element.tagName === "TEXTAREA" || element.isContentEditable);

/**
 * An expansion panel's focus viewer: which item it shows (the panel's own choice unless the caller
 * holds it), stepping with the arrow keys, the wheel and the step buttons, Escape back to browse
 * mode (or, in browse mode, closing the panel).
 */
export function useTrayFocusMode(focusable: readonly TrayLeafNode[], options: FocusOptions) {
  const { trayId, focusViewerEnabled, onClose } = options;
  // The panel keeps its own focused item unless the caller holds it; it resets with the tray.
  const [ownFocus, setOwnFocus] = useState<string | null>(null);
  useEffect(() => setOwnFocus(null), [trayId]);
  const focusedId = options.onFocusedItemIdChange ? (options.focusedItemId ?? null) : ownFocus;
  // A new setter each render (the options are new each render), so the effects below see the latest caller.
  const setFocused = useCallback(
    (id: string | null) => (options.onFocusedItemIdChange ? options.onFocusedItemIdChange(id) : setOwnFocus(id)),
    [options],
  );
  const focused = focusViewerEnabled && focusedId ? (focusable.find((item) => item.id === focusedId) ?? null) : null;
  useEffect(() => {
    // The focused item went away: back to browse mode.
    if (focusedId && !focusable.some((item) => item.id === focusedId)) setFocused(null);
  }, [focusedId, focusable, setFocused]);
  const mode: "focus" | "browse" = focused ? "focus" : "browse";

  useEffect(() => {
    if (mode !== "focus") return;
    const onKey = (event: KeyboardEvent) => {
      if (isTyping(event.target as HTMLElement | null)) return;
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
      const index = focusable.findIndex((item) => item.id === focused?.id);
      const next = focusable[index + (event.key === "ArrowRight" ? 1 : -1)];
      if (next) setFocused(next.id);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [mode, focusable, focused, setFocused]);

  // Escape goes back one step, before the pinned panel's Escape: focus mode to browsing, then
  // browsing closes the panel (when it can be closed).
  useEscapeStep(ESCAPE_RANK.view, () => {
    if (mode === "focus") setFocused(null);
    else if (onClose) onClose();
    else return false;
    return true;
  });

  const onTileClick = (leaf: TrayLeafNode) => {
    if (!focusViewerEnabled || !canShowInFocusViewer(leaf)) return;
    if (focused?.id === leaf.id) {
      setFocused(null);
      return;
    }
    if (!focused) trackTrayViewModeOpen("focus_mode");
    setFocused(resolveTrayAutoFocusItemId(focusable, leaf.id));
  };

  const position = focused ? focusable.findIndex((item) => item.id === focused.id) : -1;
  const stepping = focused !== null && focusable.length > 1;
  const step = (by: number) => {
    const next = focusable[position + by];
    if (next) setFocused(next.id);
  };
  // A vertical wheel over the strip steps through the items (down: next), unless the user types.
  const onStripWheel = (event: WheelEvent) => {
    if (!focused) return;
    if (isTyping(document.activeElement as HTMLElement | null)) return;
    if (Math.abs(event.deltaX) >= Math.abs(event.deltaY) || event.deltaY === 0) return;
    step(event.deltaY > 0 ? 1 : -1);
  };

  return { focused, mode, onTileClick, position, stepping, step, onStripWheel };
}

/**
 * In focus mode the grid shows one row: how far the grid is shifted up so that the focused tile's
 * row is the one in view (0 in browse mode), measured again when the window is resized.
 */
export function useFocusedRowShift(focused: TrayLeafNode | null, rowPx: number) {
  const gridRef = useRef<HTMLDivElement>(null);
  const [shift, setShift] = useState(0);
  useEffect(() => {
    if (!focused) {
      setShift(0);
      return;
    }
    const measure = () => {
      const grid = gridRef.current;
      const first = grid?.querySelector<HTMLElement>("[data-tray-expansion-item]");
      const tile = grid?.querySelector<HTMLElement>(`[data-tray-expansion-item="${window.CSS.escape(focused.id)}"]`);
      if (!first || !tile) return;
      setShift(Math.round((tile.offsetTop - first.offsetTop) / rowPx) * rowPx);
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [focused, rowPx]);
  return { gridRef, shift };
}
