"use client";

import { useEffect, type ReactNode } from "react";
import { usePathname } from "next/navigation";
import { AutomationProbeLoader } from "@/automation/AutomationProbeLoader";
import { installDropGuards } from "@/controls/contentDrop/dropGuards";
import { preloadDataSyncNativeBridge } from "@/data/storageChangeBus";
import { BoardShortcutRegistrar } from "@/panel/BoardShortcutRegistrar";
import { MainPanelRoot } from "@/panel/MainPanelRoot";

const BOARD_PATH = "/integrated-board";

/** True for the board window's route, where no panel is rendered. */
export function isBoardPath(path: string | null): boolean {
  return path === BOARD_PATH || (path ?? "").startsWith(`${BOARD_PATH}/`);
}

/**
 * The application shell: the main panel, left out on the board's route, the board's global
 * shortcut, then the route's content; drops from other programs guarded on every route.
 */
export function AppShell({ children }: { children: ReactNode }) {
  const path = usePathname();
  useEffect(() => preloadDataSyncNativeBridge(), []);
  useEffect(() => installDropGuards(), []);
  return (
    <>
      {isBoardPath(path) ? null : <MainPanelRoot />}
      <BoardShortcutRegistrar />
      {children}
      <AutomationProbeLoader />
    </>
  );
}
