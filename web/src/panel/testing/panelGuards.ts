import { panelGuardState } from "../panelGuardState";

/** Every grace over, no lock held, as in a page that has just started. */
export function resetPanelGuardsForTests(): void {
  panelGuardState.graceEnds.headerMenu = 0;
  panelGuardState.graceEnds.trayNav = 0;
  panelGuardState.graceEnds.monitorSwitch = 0;
  panelGuardState.overlayLockCount = 0;
}
