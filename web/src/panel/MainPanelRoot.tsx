"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { markIntegratedBoardSessionActive } from "@/controls/integratedBoardSession";
import { requestFrame } from "@/core/frames";
import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { INTEGRATED_BOARD_WEBVIEW_LABEL } from "@/core/host/windowLabels";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { storageSetItem } from "@/core/storage/storage";
import { flushPendingEdits } from "@/data/pendingEdits";
import { perfAction } from "@/core/perfLog/perfLogLine";
import { startPerfDiag } from "@/diagnostics/startPerfDiag";
import { loadWindow } from "@/shell/modules";
import { syncNativeWindow, syncParamsFromDimensions } from "./nativeSync";
import {
  HAS_LAUNCHED_BEFORE_KEY,
  PANEL_OPEN_KEY,
  PLACEHOLDER_DIMENSIONS,
  defaultDimensions,
  readStartDimensions,
  sameDimensions,
  storeDimensionsUnlessDefaultSize,
  usableWindowHeight,
  type PanelDimensions,
} from "./panelDimensions";
import { PanelShell } from "./PanelShell";
import { quitApplication } from "./quitApplication";
import { syncLaunchAtStartup } from "./settings/launchAtStartup";

/** The second native sync after ready, for a window the native side docked before the page settled. */
export const SECOND_SYNC_DELAY_MS = 180;

function writeOpenState(open: boolean): void {
  // The guarded write never throws: a full storage must not stop the open or close.
  storageSetItem(PANEL_OPEN_KEY, open ? "true" : "false");
}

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
 * The main panel's root: owns the panel's box inside the window, the open and pinned states, the
 * readiness handshake that lets the native side show the window, the sync of the panel's width to
 * the native side, and the quit action. It draws the shell once the stored box is read.
 */
export function MainPanelRoot() {
  const { t } = useTranslation();
  const [isOpen, setIsOpenState] = useState(true);
  const [pinned, setPinned] = useState(false);
  const [dimensions, setDimensions] = useState<PanelDimensions>(PLACEHOLDER_DIMENSIONS);
  const [ready, setReady] = useState(false);
  // Invisible until the native side has shown the window and the page has drawn into it.
  const [opacity, setOpacity] = useState(0);
  const [quitOutside, setQuitOutside] = useState(false);
  const [handshakeRun, setHandshakeRun] = useState(0);

  const pinnedRef = useRef(false);
  const resizingRef = useRef(false);
  const dimensionsRef = useRef(dimensions);
  dimensionsRef.current = dimensions;
  // Bumped whenever an input of the native sync changes, so the delayed second sync can tell.
  const syncInputsVersion = useRef(0);
  // The width and pin state the end of a drag has just sent, so the sync effect does not repeat it.
  const sentByResizeEnd = useRef<string | null>(null);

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

  useEffect(() => {
    syncInputsVersion.current += 1;
    if (!ready || quitOutside || resizingRef.current || !isNativeHost()) return;
    const key = `${pinned}:${dimensions.width}`;
    if (sentByResizeEnd.current === key) {
      sentByResizeEnd.current = null;
      return;
    }
    sentByResizeEnd.current = null;
    syncNativeWindow(syncParamsFromDimensions(dimensionsRef.current, pinned)).catch(() => undefined);
  }, [ready, pinned, dimensions.width, quitOutside]);

  useEffect(() => {
    if (!ready || !isNativeHost()) return;
    const version = syncInputsVersion.current;
    const timer = setTimeout(() => {
      if (syncInputsVersion.current !== version || resizingRef.current) return;
      syncNativeWindow(syncParamsFromDimensions(dimensionsRef.current, pinnedRef.current)).catch(() => undefined);
    }, SECOND_SYNC_DELAY_MS);
    return () => clearTimeout(timer);
  }, [ready]);

  const setIsOpen = useCallback((open: boolean) => {
    if (!open && pinnedRef.current) return;
    // Whatever way the panel closes, what its editors hold is stored first.
    if (!open) flushPendingEdits();
    setIsOpenState(open);
    writeOpenState(open);
  }, []);

  const onPinnedChange = useCallback((value: boolean) => {
    pinnedRef.current = value;
    setPinned(value);
  }, []);

  const onResize = useCallback((width: number, height: number, top: number) => {
    const next = { width, height, top };
    setDimensions((current) => (sameDimensions(current, next) ? current : next));
  }, []);

  const onResizeStart = useCallback(() => {
    resizingRef.current = true;
  }, []);

  const onResizeEnd = useCallback(
    (width: number, height: number, top: number, event?: PointerEvent | MouseEvent) => {
      resizingRef.current = false;
      const next = { width, height, top };
      const widthChanges = dimensionsRef.current.width !== width;
      setDimensions((current) => (sameDimensions(current, next) ? current : next));
      storeDimensionsUnlessDefaultSize(next);
      if (isNativeHost() && ready && event) {
        // The render that takes the new width must not send it a second time.
        if (widthChanges) sentByResizeEnd.current = `${pinnedRef.current}:${width}`;
        syncNativeWindow(syncParamsFromDimensions(next, pinnedRef.current)).catch(() => undefined);
      }
    },
    [ready],
  );

  const onResetSize = useCallback(() => {
    const next = defaultDimensions(usableWindowHeight());
    setDimensions(next);
    storeDimensionsUnlessDefaultSize(next);
  }, []);

  const onExplicitClose = useCallback(() => {
    flushPendingEdits();
    storeDimensionsUnlessDefaultSize(dimensionsRef.current);
  }, []);

  const onQuit = useCallback(() => {
    if (isNativeHost()) {
      void quitApplication("menu-quit").then(async (quit) => {
        if (quit) return;
        // The permission set grants no destroy: this fails quietly and the program keeps running.
        try {
          const { getCurrentWindow } = await loadWindow();
          await getCurrentWindow().destroy();
        } catch {
          // Nothing else to try.
        }
      });
      return;
    }
    setQuitOutside(true);
    setIsOpenState(false);
    writeOpenState(false);
  }, []);

  const openAgain = useCallback(() => {
    setQuitOutside(false);
    setHandshakeRun((run) => run + 1);
    setIsOpenState(true);
    writeOpenState(true);
  }, []);

  return (
    <div
      data-main-panel-root=""
      className={`min-h-screen w-full bg-transparent ${quitOutside ? "overflow-x-hidden" : "overflow-x-visible"}`}
      style={{ opacity }}
    >
      {ready && !quitOutside ? (
        <PanelShell
          isOpen={isOpen}
          setIsOpen={setIsOpen}
          width={dimensions.width}
          height={dimensions.height}
          top={dimensions.top}
          onResize={onResize}
          onResizeStart={onResizeStart}
          onResizeEnd={onResizeEnd}
          onResetSize={onResetSize}
          onQuit={onQuit}
          onExplicitClose={onExplicitClose}
          onPinnedChange={onPinnedChange}
        />
      ) : null}
      {quitOutside ? (
        <button type="button" className="fixed inset-0 h-full w-full cursor-pointer bg-transparent" onClick={openAgain}>
          {t.openAgain}
        </button>
      ) : null}
    </div>
  );
}
