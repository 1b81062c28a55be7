"use client";

import { memo, useCallback, useEffect, useRef, useState } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { setSidebarPanelVisible } from "@/core/toasts/toastState";
import { trackHandleFixedOpen, trackHandleOpenByHover } from "@/diagnostics/analytics/analyticsEvents";
import { perfAction } from "@/core/perfLog/perfLogLine";
import { ESCAPE_RANK, useEscapeStep } from "@/core/dismiss/escapeSteps";
import { HANDLE_HIT_HEIGHT, HANDLE_HIT_WIDTH } from "./handleHitRect";
import { OmbreluteOpenProvider } from "@/controls/ombreluteOpen";
import { PanelHandle } from "./PanelHandle";
import { isMonitorSwitchOutsideCloseSuppressActive, isOmbreluteOverlayLocked } from "./panelGuards";
import type { PanelShellProps } from "./panelShellProps";
import { inside, type Box, type PanelBoxes, type PanelGraces, type PanelShellState } from "./panelShellState";
import { PanelStrip } from "./PanelStrip";
import { quitApplication } from "./quitApplication";
import { useFileDragOpen } from "./useFileDragOpen";
import { useFocusOpenClose } from "./useFocusOpenClose";
import { useHandleTop } from "./useHandleTop";
import { useOmbreluteWindowClickThrough } from "./useOmbreluteWindowClickThrough";
import { usePanelOpenClose } from "./usePanelOpenClose";
import { BODY_INSET, usePanelResize } from "./usePanelResize";
import { usePanelWindowEvents } from "./usePanelWindowEvents";


const RESIZE_GRACE_MS = 250;
const RESET_GRACE_MS = 350;

/**
 * Escape unpins and closes a pinned panel; an unpinned one stays as it is. It comes last: an Escape
 * that a menu, an editor, the selection or an open tray view took does not reach it.
 */
function usePinnedEscape(state: React.RefObject<PanelShellState>, unpin: () => void, close: (why: string) => void) {
  useEscapeStep(ESCAPE_RANK.panel, () => {
    if (!state.current.pinned) return false;
    unpin();
    close("escape");
    return true;
  });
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
  const graces = useRef<PanelGraces>({ resize: 0, reset: 0, taskbar: 0, board: 0 });
  const handleTop = useHandleTop(isOpen);

  const state = useRef<PanelShellState>({ isOpen, pinned, resizing: false });
  state.current.isOpen = isOpen;
  state.current.pinned = pinned;
  const { open, close, actions } = usePanelOpenClose(setIsOpen, state);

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
  const boxes = useRef<PanelBoxes>({ body: bodyBox, hit: hitBox });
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

  const { onHitDragEnter, cancelFileDragOpen } = useFileDragOpen(state, open);
  usePinnedEscape(state, () => setPinnedBoth(false), close);
  useEffect(() => {
    setSidebarPanelVisible(isOpen);
  }, [isOpen]);
  useFocusOpenClose(state, graces, actions);
  usePanelWindowEvents(state, graces, actions, boxes);

  const onExplicitClose = useCallback(() => {
    props.onExplicitClose();
    if (isNativeHost()) {
      // The X quits the program; a refused quit leaves it running, with nothing else to try.
      void quitApplication("x-quit");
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
  return (
    <OmbreluteOpenProvider value={isOpen}>
      <div
        data-ombrelute-backdrop=""
        className="pointer-events-none fixed inset-0 z-[9998] bg-black/20"
        style={{ opacity: isOpen ? 1 : 0, transition: dragging ? "none" : "opacity 150ms ease-out" }}
      />
      <PanelStrip
        isOpen={isOpen}
        shown={shown}
        resize={resize}
        onLayerLeave={onLayerLeave}
        onExplicitClose={onExplicitClose}
        onResetSize={onResetSize}
        onQuit={props.onQuit}
      />
      <PanelHandle
        isOpen={isOpen}
        pinned={pinned}
        label={pinned ? t.ombrelutePin : isOpen ? t.ombreluteClose : t.ombreluteOpen}
        middle={handleTop ?? null}
        onOpenByHover={openByHover}
        onClick={onHandleClick}
        onDragEnter={onHitDragEnter}
        onDragCancel={cancelFileDragOpen}
      />
    </OmbreluteOpenProvider>
  );
});
