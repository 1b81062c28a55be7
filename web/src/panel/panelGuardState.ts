// The guards' values: when each grace ends (ms since the epoch) and how many holders the overlay
// lock has. Kept apart from the guards so a test can start from a clean page.
export const panelGuardState = {
  graceEnds: { headerMenu: 0, trayNav: 0, monitorSwitch: 0 },
  overlayLockCount: 0,
};
