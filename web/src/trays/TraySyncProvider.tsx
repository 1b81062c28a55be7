"use client";

import { createContext, useContext, type ReactNode } from "react";

/** The window's trays and their actions; the tray store adds its fields here. */
export type TraySyncValue = Record<never, never>;

const TraySyncContext = createContext<TraySyncValue | null>(null);

const traySyncValue: TraySyncValue = {};

/** Holds the window's tray state for every component below the start-up data gate. */
export function TraySyncProvider({ children }: { children: ReactNode }) {
  return <TraySyncContext.Provider value={traySyncValue}>{children}</TraySyncContext.Provider>;
}

export function useTraySync(): TraySyncValue {
  const value = useContext(TraySyncContext);
  if (!value) throw new Error("useTraySync must be used within TraySyncProvider");
  return value;
}
