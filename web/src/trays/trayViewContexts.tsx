"use client";

// Where a tray card is drawn changes how it draws: in a tile, an expansion panel or a focus
// strip; link titles on the panel or (larger) on the board; link cards tilted or upright.

import { createContext, useContext, type ReactNode } from "react";

export type TrayItemInteraction = "tile" | "expansion" | "expansionFocus";
export const TrayItemInteractionContext = createContext<TrayItemInteraction>("tile");
export const useTrayItemInteraction = (): TrayItemInteraction => useContext(TrayItemInteractionContext);

export type TrayLinkTitleSurface = "ombrelute" | "integrated";
const TrayLinkTitleSurfaceContext = createContext<TrayLinkTitleSurface>("ombrelute");
export function TrayLinkTitleSurfaceProvider({ surface, children }: { surface: TrayLinkTitleSurface; children: ReactNode }) {
  return <TrayLinkTitleSurfaceContext.Provider value={surface}>{children}</TrayLinkTitleSurfaceContext.Provider>;
}
export const useTrayLinkTitleSurface = (): TrayLinkTitleSurface => useContext(TrayLinkTitleSurfaceContext);

export type TrayLinkViewerOptions = { upright: boolean; titleLineClamp: 2 | 3 };
const DEFAULT_VIEWER_OPTIONS: TrayLinkViewerOptions = { upright: false, titleLineClamp: 2 };
const TrayLinkViewerOptionsContext = createContext<TrayLinkViewerOptions>(DEFAULT_VIEWER_OPTIONS);
export function TrayLinkViewerOptionsProvider({ options, children }: { options: Partial<TrayLinkViewerOptions>; children: ReactNode }) {
  return (
    <TrayLinkViewerOptionsContext.Provider value={{ ...DEFAULT_VIEWER_OPTIONS, ...options }}>{children}</TrayLinkViewerOptionsContext.Provider>
  );
}
export const useTrayLinkViewerOptions = (): TrayLinkViewerOptions => useContext(TrayLinkViewerOptionsContext);
