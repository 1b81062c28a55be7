"use client";

import { useEffect } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { loadWindow } from "@/shell/modules";
import type { ShellWindow } from "@/shell/window";
import { handleHitRect, type Rect } from "./handleHitRect";
import { isOmbreluteOverlayLocked, onOmbreluteOverlayLockChange } from "./panelGuards";

/**
 * The window's mouse input for one run of the hook: `keep` set, the window lets the mouse through
 * everywhere except on that rectangle; null, it takes the mouse everywhere. A lock turns any
 * request into a forced "take the mouse"; an open panel always takes it; an unchanged request is
 * not sent again unless forced.
 */
function clickThroughSwitch(window: ShellWindow, isOpen: boolean) {
  let last: string | null = null;
  return async (requested: Rect | null, force = false): Promise<void> => {
    let keep = requested;
    if (isOmbreluteOverlayLocked()) {
      keep = null;
      force = true;
    }
    if (isOpen && keep) return;
    const value = keep ? `${keep.left},${keep.top},${keep.width},${keep.height}` : "all";
    if (value === last && !force) return;
    last = value;
    await (keep ? window.setIgnoreCursorEventsExcept(keep) : window.setIgnoreCursorEvents(false));
  };
}

/**
 * While the panel is closed, lets every click through the transparent window except on the handle.
 * The window's input is limited to the handle's hit rectangle, so the window system itself sends the
 * clicks elsewhere to the window below and the pointer's arrival on the handle to the page: nothing
 * is asked while the pointer moves. The rectangle is set again when it changes (the window's size,
 * the handle's place, the pixel ratio) and after the overlay lock ends. Any failure leaves the window
 * taking the mouse.
 */
export function useOmbreluteWindowClickThrough({ isOpen, handleTopPx }: { isOpen: boolean; handleTopPx: number | null }) {
  useEffect(() => {
    if (!isNativeHost()) return;
    let ended = false;
    const cleanups: Array<() => void> = [];
    let setSwitch: ((requested: Rect | null, force?: boolean) => Promise<void>) | null = null;
    const takeMouse = () => void setSwitch?.(null, true).catch(() => undefined);

    void (async () => {
      const { getCurrentWindow } = await loadWindow();
      const current = getCurrentWindow();
      setSwitch = clickThroughSwitch(current, isOpen);
      if (ended) return;
      if (isOpen) {
        takeMouse();
        return;
      }
      let windowWidth: number | null = null;
      const apply = () => {
        if (ended || windowWidth === null) return;
        if (isOmbreluteOverlayLocked()) {
          takeMouse();
          return;
        }
        const rect = handleHitRect(handleTopPx, window.innerHeight, windowWidth, window.devicePixelRatio || 1);
        setSwitch!(rect).catch(takeMouse);
      };
      const follow = (unlisten: () => void) => (ended ? unlisten() : cleanups.push(unlisten));

      current.outerSize().then(
        (size) => {
          windowWidth ??= size.width;
          apply();
        },
        () => undefined,
      );
      current.onResized((size) => {
        windowWidth = size.width;
        apply();
      }).then(follow, () => undefined);
      follow(onOmbreluteOverlayLockChange(apply));
      // The page's height places a handle of unknown top; the pixel ratio scales the rectangle.
      window.addEventListener("resize", apply);
      follow(() => window.removeEventListener("resize", apply));
      const watchRatio = () => {
        const query = window.matchMedia?.(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
        if (!query) return;
        const changed = () => {
          query.removeEventListener("change", changed);
          apply();
          if (!ended) watchRatio();
        };
        query.addEventListener("change", changed);
        follow(() => query.removeEventListener("change", changed));
      };
      watchRatio();
    })().catch(() => undefined);

    return () => {
      ended = true;
      cleanups.splice(0).forEach((cleanup) => cleanup());
      takeMouse();
    };
  }, [isOpen, handleTopPx]);
}
