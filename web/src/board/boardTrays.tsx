"use client";

// The board window's copy of the trays until the window-wide tray state provides one: loaded at
// mount, reloaded on the bus, on focus and on the storage event, and saved on every own change.

import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from "react";
import { useDataStorageSync, type DataStorageChange } from "@/data/storageChangeBus";
import { useDomainReloads } from "@/data/useDomainReloads";
import { trackAddTray } from "@/diagnostics/analytics/analyticsEvents";
import { shouldSuppressTrayReload } from "@/trays/trayDeletes";
import { syncTraysStateFromPayload } from "@/trays/trayMerge";
import { newTrayId } from "@/trays/trayRecords";
import { TRAYS_STORAGE_KEY, loadTrays, saveTrays } from "@/trays/trayStore";
import type { Tray } from "@/trays/trayTypes";

export type BoardTrays = { trays: readonly Tray[]; addTray: (dateKey: string) => string };

function useBoardTrays(): BoardTrays {
  const [trays, setTrays] = useState<readonly Tray[]>([]);
  const latest = useRef(trays);
  latest.current = trays;
  const show = useCallback((next: readonly Tray[]) => {
    latest.current = next;
    setTrays(next);
  }, []);
  const reload = useCallback(() => show(loadTrays()), [show]);
  const reloadUnlessPaused = useCallback(() => {
    if (!shouldSuppressTrayReload()) reload();
  }, [reload]);
  useDomainReloads(TRAYS_STORAGE_KEY, reload, reloadUnlessPaused);
  useDataStorageSync({
    trays: (notice: DataStorageChange) => show(syncTraysStateFromPayload(latest.current, notice, loadTrays)),
  });

  const addTray = useCallback(
    (dateKey: string) => {
      const now = Date.now();
      const tray: Tray = { id: newTrayId(), items: [], createdAt: now, updatedAt: now, dateKey };
      const next = [tray, ...latest.current];
      show(next);
      saveTrays(next);
      trackAddTray("integrated_board", { trayCountAfter: next.length });
      return tray.id;
    },
    [show],
  );
  return { trays, addTray };
}

const BoardTraysContext = createContext<BoardTrays | null>(null);

export function BoardTraysProvider({ children }: { children: ReactNode }) {
  return <BoardTraysContext.Provider value={useBoardTrays()}>{children}</BoardTraysContext.Provider>;
}

export function useBoardTraysState(): BoardTrays {
  const value = useContext(BoardTraysContext);
  if (!value) throw new Error("useBoardTraysState must be used within BoardTraysProvider");
  return value;
}
