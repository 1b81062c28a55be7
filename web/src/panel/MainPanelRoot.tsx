"use client";

import { useCallback, useRef, useState } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { storageSetItem } from "@/core/storage/storage";
import { flushPendingEdits } from "@/data/pendingEdits";
import { loadWindow } from "@/shell/modules";
import {
  PANEL_OPEN_KEY,
  PLACEHOLDER_DIMENSIONS,
  defaultDimensions,
  sameDimensions,
  storeDimensionsUnlessDefaultSize,
  usableWindowHeight,
  type PanelDimensions,
} from "./panelDimensions";
import { PanelShell } from "./PanelShell";
import { quitApplication } from "./quitApplication";
import { useNativeWindowSync } from "./useNativeWindowSync";
import { usePanelStartup } from "./usePanelStartup";

export { SECOND_SYNC_DELAY_MS } from "./useNativeWindowSync";

function writeOpenState(open: boolean): void {
  // The guarded write never throws: a full storage must not stop the open or close.
  storageSetItem(PANEL_OPEN_KEY, open ? "true" : "false");
}

/** Quits the program from the menu; where the native side refuses, tries to destroy the window. */
function quitFromMenu(): void {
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
  const [quitOutside, setQuitOutside] = useState(false);
  const [handshakeRun, setHandshakeRun] = useState(0);

  const pinnedRef = useRef(false);
  const resizingRef = useRef(false);
  const dimensionsRef = useRef(dimensions);
  dimensionsRef.current = dimensions;

  const { ready, opacity } = usePanelStartup(isOpen, handshakeRun, setDimensions);
  const syncResizeEnd = useNativeWindowSync({ ready, pinned, quitOutside, width: dimensions.width, pinnedRef, resizingRef, dimensionsRef });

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
      if (event) syncResizeEnd(next, widthChanges);
    },
    [syncResizeEnd],
  );

  const onResetSize = useCallback(() => {
    const next = defaultDimensions(usableWindowHeight());
    setDimensions(next);
    storeDimensionsUnlessDefaultSize(next);
  }, []);

  // The shell quits (or closes, outside the host) after this; either way flushes the editors.
  const onExplicitClose = useCallback(() => {
    storeDimensionsUnlessDefaultSize(dimensionsRef.current);
  }, []);

  const onQuit = useCallback(() => {
    if (isNativeHost()) {
      quitFromMenu();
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
