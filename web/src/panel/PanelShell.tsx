"use client";

import { ChevronLeft, ChevronRight, Pin } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState, type DragEvent } from "react";
import {
  INTEGRATED_BOARD_SESSION_END_EVENT,
  isIntegratedBoardSessionActive,
  markIntegratedBoardSessionEnded,
} from "@/controls/integratedBoardSession";
import { isNativeHost } from "@/core/host/isNativeHost";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { setSidebarPanelVisible } from "@/core/toasts/toastState";
import { trackHandleFixedOpen, trackHandleOpenByHover } from "@/diagnostics/analytics/analyticsEvents";
import { perfAction, perfFlushNow } from "@/core/perfLog/perfLogLine";
import { flushFileBackupsBeforeQuit } from "@/data/fileBackupQueue";
import { callCommand } from "@/core/host/command";
import { getGlobalCursorPosition } from "@/shell/window";
import { loadWindow } from "@/shell/modules";
import { hasReadableExternalDropTypes } from "@/controls/contentDrop/externalDrop";
import { HANDLE_HIT_HEIGHT, HANDLE_HIT_WIDTH } from "./handleHitRect";
import { PanelBody } from "./PanelBody";
import { OmbreluteOpenProvider } from "@/controls/ombreluteOpen";
import {
  DUAL_WEBVIEW_FOCUS_GRACE_MS,
  OMBRELUTE_OUTSIDE_INTERACTION_CHECK_EVENT,
  beginTrayNavOutsideCloseSuppress,
  isHeaderMoreMenuFocusGraceActive,
  isMonitorSwitchOutsideCloseSuppressActive,
  isOmbreluteOverlayLocked,
  isTrayNavOutsideCloseSuppressActive,
  releaseOmbreluteClickThrough,
} from "./panelGuards";
import type { PanelShellProps } from "./panelShellProps";
import { TRAY_OPEN_NOTIFICATIONS_EVENT, TRAY_OPEN_SETTINGS_EVENT } from "./trayMenuEvents";
import { OMBRELUTE_SCROLL_SELECTOR } from "@/controls/scrollPreservation";
import { useHandleTop } from "./useHandleTop";
import { lastCloseScrollAnchor } from "./useReopenScroll";
import { useOmbreluteWindowClickThrough } from "./useOmbreluteWindowClickThrough";
import { BODY_INSET, usePanelResize } from "./usePanelResize";

const RESIZE_GRACE_MS = 250;
const RESET_GRACE_MS = 350;
const TASKBAR_GRACE_MS = 600;
const BOARD_GRACE_MS = 600;
const FILE_DRAG_OPEN_DELAY_MS = 150;
const SLIDE_OUT_EXTRA = 50;

type Box = { left: number; top: number; width: number; height: number };

function inside(box: Box, x: number, y: number): boolean {
  return box.left <= x && x < box.left + box.width && box.top <= y && y < box.top + box.height;
}

function panelScrollContainer(): HTMLElement | null {
  return (
    document.querySelector<HTMLElement>(`[data-ombrelute] ${OMBRELUTE_SCROLL_SELECTOR}`) ??
    document.querySelector<HTMLElement>(OMBRELUTE_SCROLL_SELECTOR)
  );
}

function debugLine(...parts: unknown[]): void {
  try {
    if (window.localStorage.getItem("om_debug_ombrelute") === "1") console.log("[OmbreluteDebug]", ...parts);
  } catch {
    // Debug lines are optional.
  }
}

/**
 * The panel inside the transparent main window: the handle at the screen edge, the body box that
 * slides in from it, the backdrop and the resize grips. It decides when the panel opens and closes
 * (hover, pin, focus, outside interactions, each with its graces) and lets the mouse through the
 * window while closed. The root's callbacks keep their identity, so the root's own changes (the
 * fade-in opacity above all) do not draw the shell again.
 */
export const PanelShell = memo(function PanelShell(props: PanelShellProps) {
  const { isOpen, setIsOpen, width, height, top, onPinnedChange } = props;
  const { t } = useTranslation();
  const [pinned, setPinned] = useState(false);
  const [hovered, setHovered] = useState(false);
  const graces = useRef({ resize: 0, reset: 0, taskbar: 0, board: 0 });
  const fileDragTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const handleTop = useHandleTop(isOpen);

  const state = useRef({ isOpen, pinned, resizing: false });
  state.current.isOpen = isOpen;
  state.current.pinned = pinned;

  const close = useCallback(
    (why: string) => {
      if (!state.current.isOpen) return;
      const scroll = panelScrollContainer();
      if (scroll) {
        const gap = scroll.scrollHeight - scroll.clientHeight - scroll.scrollTop;
        lastCloseScrollAnchor.current = { anchorToBottom: gap <= 3, bottomGap: gap };
      }
      debugLine("close", why);
      setIsOpen(false);
    },
    [setIsOpen],
  );

  const open = useCallback(
    (why: string) => {
      debugLine("open", why);
      releaseOmbreluteClickThrough();
      setIsOpen(true);
    },
    [setIsOpen],
  );

  // The window listeners below subscribe once and reach the current callbacks through this.
  const actions = useRef({ open, close });
  actions.current = { open, close };

  const resize = usePanelResize({
    dimensions: { width, height, top },
    onResizeStart: props.onResizeStart,
    onResize: props.onResize,
    onResizeEnd: (box, event) => {
      state.current.resizing = false;
      graces.current.resize = Date.now() + RESIZE_GRACE_MS;
      props.onResizeEnd(box.width, box.height, box.top, event);
      if (state.current.pinned || Date.now() < graces.current.taskbar) return;
      if (!inside(bodyBox(box), event.clientX, event.clientY)) close("resize-release-outside");
    },
  });
  state.current.resizing = resize.drag !== null;
  const shown = resize.live ?? { width, height, top };

  function bodyBox(box = shown): Box {
    return { left: window.innerWidth - (box.width + 16) + BODY_INSET, top: box.top, width: box.width, height: box.height };
  }
  function hitBox(): Box {
    const middle = handleTop ?? window.innerHeight / 2;
    return { left: window.innerWidth - HANDLE_HIT_WIDTH, top: middle - HANDLE_HIT_HEIGHT / 2, width: HANDLE_HIT_WIDTH, height: HANDLE_HIT_HEIGHT };
  }
  const boxes = useRef({ body: bodyBox, hit: hitBox });
  boxes.current = { body: bodyBox, hit: hitBox };

  const openByHover = () => {
    if (state.current.isOpen || state.current.pinned) return;
    trackHandleOpenByHover();
    open("hover");
  };

  const setPinnedBoth = (value: boolean) => {
    state.current.pinned = value;
    setPinned(value);
    onPinnedChange(value);
  };

  const onHandleClick = () => {
    const next = !state.current.pinned;
    perfAction(next ? "pin-on" : "pin-off");
    if (next) trackHandleFixedOpen();
    setPinnedBoth(next);
    if (next) open("pin");
    else close("unpin");
  };

  const onLayerLeave = (event: React.MouseEvent) => {
    const { clientX: x, clientY: y } = event;
    if (inside(boxes.current.body(), x, y) || inside(boxes.current.hit(), x, y)) return;
    if (state.current.pinned || state.current.resizing || isOmbreluteOverlayLocked()) return;
    if (isMonitorSwitchOutsideCloseSuppressActive()) return;
    close("pointer-left");
  };

  const cancelFileDragOpen = () => {
    if (fileDragTimer.current) clearTimeout(fileDragTimer.current);
    fileDragTimer.current = null;
  };
  const onHitDragEnter = (event: DragEvent) => {
    const types = event.dataTransfer?.types ?? [];
    if (!hasReadableExternalDropTypes(event.dataTransfer) && !Array.from(types).includes("Files")) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    if (state.current.isOpen || fileDragTimer.current) return;
    fileDragTimer.current = setTimeout(() => {
      fileDragTimer.current = null;
      if (!state.current.isOpen && !state.current.pinned) open("file-drag");
    }, FILE_DRAG_OPEN_DELAY_MS);
  };
  useEffect(() => {
    window.addEventListener("dragend", cancelFileDragOpen);
    return () => {
      window.removeEventListener("dragend", cancelFileDragOpen);
      cancelFileDragOpen();
    };
  }, []);

  // Escape unpins and closes a pinned panel; an unpinned one stays as it is.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || !state.current.pinned) return;
      setPinnedBoth(false);
      close("escape");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [close]);

  useEffect(() => {
    setSidebarPanelVisible(isOpen);
  }, [isOpen]);

  // Focus gained and lost, from the native window.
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
  }, []);

  // Window events raised by the native side and by other parts of the page.
  useEffect(() => {
    const onOutsideCheck = () => {
      if (isTrayNavOutsideCloseSuppressActive()) return;
      if (isOmbreluteOverlayLocked() || isHeaderMoreMenuFocusGraceActive() || isMonitorSwitchOutsideCloseSuppressActive()) return;
      if (state.current.pinned || !state.current.isOpen || state.current.resizing) return;
      void outsideCheck().then((outside) => {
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
  }, []);

  /** True when the user interacted outside the panel: outside both boxes, or elsewhere entirely. */
  async function outsideCheck(): Promise<boolean> {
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

  const onExplicitClose = useCallback(() => {
    props.onExplicitClose();
    if (isNativeHost()) {
      perfAction("x-quit");
      perfFlushNow();
      void flushFileBackupsBeforeQuit()
        .then(() => callCommand("quit_application"))
        .catch(() => undefined);
      return;
    }
    setPinnedBoth(false);
    close("explicit");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [close, props.onExplicitClose]);

  const onResetSize = useCallback(() => {
    graces.current.reset = Date.now() + RESET_GRACE_MS;
    props.onResetSize();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.onResetSize]);

  useOmbreluteWindowClickThrough({ isOpen, handleTopPx: handleTop });

  const dragging = resize.drag !== null;
  const handleLabel = pinned ? t.ombrelutePin : isOpen ? t.ombreluteClose : t.ombreluteOpen;
  const middle = handleTop ?? null;

  return (
    <OmbreluteOpenProvider value={isOpen}>
      <div
        data-ombrelute-backdrop=""
        className="pointer-events-none fixed inset-0 z-[9998] bg-black/20"
        style={{ opacity: isOpen ? 1 : 0, transition: dragging ? "none" : "opacity 150ms ease-out" }}
      />
      <div
        data-ombrelute-strip=""
        className="pointer-events-none fixed right-0 top-0 z-[9999] h-full bg-transparent"
        style={{ width: shown.width + 16, overflow: isOpen ? "hidden" : "visible" }}
      >
        <div
          data-ombrelute-layer=""
          className="absolute inset-0"
          style={{ pointerEvents: isOpen ? "auto" : "none" }}
          onMouseLeave={onLayerLeave}
        >
          {dragging && resize.drag?.edge === "left" ? (
            <>
              <div
                className="absolute bg-blue-200/40"
                style={{
                  left: BODY_INSET + Math.min(0, shown.width - resize.drag.start.width),
                  top: shown.top,
                  height: shown.height,
                  width: Math.abs(shown.width - resize.drag.start.width),
                }}
              />
              <div className="absolute left-0 top-0 h-full w-px bg-blue-500" />
            </>
          ) : null}
          <div
            data-ombrelute=""
            data-panel-body=""
            className={`absolute ${dragging ? "[&_*]:!transition-none" : ""}`}
            style={{
              left: BODY_INSET,
              top: shown.top,
              width: shown.width,
              height: shown.height,
              transform: isOpen ? "translateX(0)" : `translateX(${shown.width + SLIDE_OUT_EXTRA}px)`,
              opacity: isOpen ? 1 : 0,
              visibility: isOpen ? "visible" : "hidden",
              pointerEvents: isOpen ? "auto" : "none",
              transition: isOpen && !dragging ? "transform 150ms ease-out" : "none",
            }}
          >
            <PanelBody onExplicitClose={onExplicitClose} onResetSize={onResetSize} resetSizeDisabled={dragging} onQuit={props.onQuit} width={shown.width} />
            <div data-resize-grip="left" className="absolute left-0 top-0 h-full w-2 cursor-ew-resize" onMouseDown={(e) => resize.startResize("left", e)} />
            <div data-resize-grip="top" className="absolute left-0 top-0 h-2 w-full cursor-ns-resize" onMouseDown={(e) => resize.startResize("top", e)} />
            <div data-resize-grip="bottom" className="absolute bottom-0 left-0 h-2 w-full cursor-ns-resize" onMouseDown={(e) => resize.startResize("bottom", e)} />
          </div>
        </div>
      </div>
      <div
        data-ombrelute-handle-hit=""
        className="pointer-events-auto fixed right-0 z-[10005] flex items-center justify-end"
        style={{
          width: HANDLE_HIT_WIDTH,
          height: HANDLE_HIT_HEIGHT,
          top: middle === null ? `calc(50% - ${HANDLE_HIT_HEIGHT / 2}px)` : middle - HANDLE_HIT_HEIGHT / 2,
        }}
        onMouseEnter={() => {
          if (!isOpen) openByHover();
        }}
        onDragEnter={onHitDragEnter}
        onDragOver={onHitDragEnter}
        onDragLeave={cancelFileDragOpen}
        onDrop={(event) => {
          event.preventDefault();
          cancelFileDragOpen();
        }}
      >
        <button
          type="button"
          data-ombrelute-handle=""
          aria-label={handleLabel}
          className={`flex h-[100px] w-4 flex-col items-center justify-center gap-1 rounded-l-lg border border-r-0 border-black/10 bg-white shadow-[-2px_0_8px_rgba(0,0,0,0.12)] transition-transform duration-200 dark:border-white/10 dark:bg-[#121212] ${
            hovered ? "-translate-x-0.5" : ""
          } ${pinned ? "handle-ring-active" : ""}`}
          onMouseEnter={() => {
            setHovered(true);
            openByHover();
          }}
          onMouseLeave={() => setHovered(false)}
          onClick={onHandleClick}
        >
          {isOpen ? (
            <ChevronRight className={`h-3 w-3 ${pinned ? "text-[#1D4ED8]" : "text-zinc-500"}`} />
          ) : (
            <ChevronLeft className="h-3 w-3 text-zinc-500" />
          )}
          {pinned ? <Pin className="h-2.5 w-2.5 text-[#1D4ED8]" /> : null}
        </button>
      </div>
    </OmbreluteOpenProvider>
  );
});
