"use client";

import { useEffect } from "react";
import { openIntegratedBoardWindow } from "@/controls/integratedBoardSession";
import { isNativeHost } from "@/core/host/isNativeHost";
import { loadGlobalShortcut } from "@/shell/modules";

export const BOARD_SHORTCUT = "CommandOrControl+Shift+I";

/**
 * Registers the key combination that opens the integrated board. Both windows try; the one that
 * finds it taken (usually by the other window) goes without, silently.
 */
export function BoardShortcutRegistrar() {
  useEffect(() => {
    if (!isNativeHost()) return;
    let unmounted = false;
    let registered = false;
    void (async () => {
      try {
        const { register, unregister } = await loadGlobalShortcut();
        await register(BOARD_SHORTCUT, ({ state }) => {
          if (state === "Pressed") void openIntegratedBoardWindow("shortcut");
        });
        registered = true;
        if (unmounted) await unregister(BOARD_SHORTCUT);
      } catch {
        // Held elsewhere or refused: the shortcut stays with whoever has it.
      }
    })();
    return () => {
      unmounted = true;
      if (!registered) return;
      void loadGlobalShortcut()
        .then(({ unregister }) => unregister(BOARD_SHORTCUT))
        .catch(() => undefined);
    };
  }, []);
  return null;
}
