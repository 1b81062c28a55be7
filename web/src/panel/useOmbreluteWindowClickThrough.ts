"use client";

import { useEffect } from "react";
import { requestFrame } from "@/core/frames";
import { isNativeHost } from "@/core/host/isNativeHost";
import { perfSample } from "@/diagnostics/perfLogLine";
import { loadWindow } from "@/shell/modules";
import type { PhysicalPosition, PhysicalSize, ShellWindow } from "@/shell/window";
import { cursorDistanceToRect, handleHitRect, isCursorOnRect, nextCursorPollDelayMs, NEAR_POLL_MS } from "./handleHitRect";
import { isOmbreluteOverlayLocked } from "./panelGuards";

const CURSOR_POLL_SAMPLE_THRESHOLD_MS = 100;

/**
 * The window's ignore-cursor-events switch for one run of the hook. A lock turns any request into
 * a forced "take the mouse"; an open panel never ignores the mouse; an unchanged value is not sent
 * again unless forced.
 */
function clickThroughSwitch(window: ShellWindow, isOpen: boolean) {
  let last: boolean | null = null;
  return async (requested: boolean, force = false): Promise<void> => {
    let ignore = requested;
    if (isOmbreluteOverlayLocked()) {
      ignore = false;
      force = true;
    }
    if (isOpen && ignore) return;
    if (ignore === last && !force) return;
    last = ignore;
    await window.setIgnoreCursorEvents(ignore);
  };
}

/**
 * While the panel is closed, lets every click through the transparent window except on the handle:
 * it asks where the cursor is, once a frame near the handle and less often the farther away the
 * cursor is, and switches the window's mouse input accordingly. The
 * window's position and size come from its events, not from a call per frame. Any failure leaves
 * the window taking the mouse.
 */
export function useOmbreluteWindowClickThrough({ isOpen, handleTopPx }: { isOpen: boolean; handleTopPx: number | null }) {
  useEffect(() => {
    if (!isNativeHost()) return;
    let ended = false;
    let cancelFrame = () => {};
    let polling = false;
    let resume = () => {};
    const unlisteners: Array<() => void> = [];
    let setSwitch: ((requested: boolean, force?: boolean) => Promise<void>) | null = null;
    const takeMouse = () => void setSwitch?.(false, true).catch(() => undefined);

    void (async () => {
      const { getCurrentWindow, getGlobalCursorPosition } = await loadWindow();
      const current = getCurrentWindow();
      setSwitch = clickThroughSwitch(current, isOpen);
      if (isOpen) {
        takeMouse();
        return;
      }
      let position: PhysicalPosition | null = null;
      let size: PhysicalSize | null = null;
      current.outerPosition().then((value) => (position ??= value), () => undefined);
      current.outerSize().then((value) => (size ??= value), () => undefined);
      current.onMoved((value) => (position = value)).then(
        (unlisten) => (ended ? unlisten() : unlisteners.push(unlisten)),
        () => undefined,
      );
      current.onResized((value) => (size = value)).then(
        (unlisten) => (ended ? unlisten() : unlisteners.push(unlisten)),
        () => undefined,
      );

      const poll = async () => {
        if (ended) return;
        let delay = NEAR_POLL_MS;
        if (isOmbreluteOverlayLocked()) {
          takeMouse();
        } else if (position && size) {
          try {
            const started = performance.now();
            const cursor = await getGlobalCursorPosition();
            perfSample("cursor-poll-rt", performance.now() - started, CURSOR_POLL_SAMPLE_THRESHOLD_MS);
            if (ended) return;
            if (isOmbreluteOverlayLocked()) {
              takeMouse();
            } else {
              const ratio = window.devicePixelRatio || 1;
              const rect = handleHitRect(handleTopPx, window.innerHeight, size.width, ratio);
              await setSwitch!(!isCursorOnRect(cursor, position, rect));
              delay = nextCursorPollDelayMs(cursorDistanceToRect(cursor, position, rect));
            }
          } catch {
            takeMouse();
          }
        }
        polling = false;
        schedule(delay);
      };
      // A hidden window has no cursor to follow: the poll rests until the page is shown again, so a
      // panel hidden to the tray sends no commands at all.
      const schedule = (delay = NEAR_POLL_MS) => {
        if (ended || polling) return;
        if (document.visibilityState === "hidden") return;
        polling = true;
        if (delay > NEAR_POLL_MS) {
          const timer = setTimeout(() => void poll(), delay);
          cancelFrame = () => clearTimeout(timer);
          return;
        }
        // `polling` stays set from here to the end of the poll, so a page shown mid-poll starts no second one.
        cancelFrame = requestFrame(() => void poll());
      };
      resume = () => schedule();
      document.addEventListener("visibilitychange", resume);
      schedule();
    })().catch(() => undefined);

    return () => {
      ended = true;
      document.removeEventListener("visibilitychange", resume);
      cancelFrame();
      unlisteners.splice(0).forEach((unlisten) => unlisten());
      takeMouse();
    };
  }, [isOpen, handleTopPx]);
}
