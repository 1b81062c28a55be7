"use client";

import { OmbreluteOpenProvider } from "./ombreluteOpen";
import type { PanelShellProps } from "./panelShellProps";

/** The panel inside the main window: for now only the open state for the components that read it. */
export function PanelShell({ isOpen }: PanelShellProps) {
  return <OmbreluteOpenProvider value={isOpen}>{null}</OmbreluteOpenProvider>;
}
