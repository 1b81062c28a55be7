// What the panel shell's hooks share: the live open, pin and resize state, the graces that keep
// the panel open for a moment after an event, and the boxes a pointer is tested against.

/** Read by window listeners that subscribe once, so it always holds the latest render's values. */
export type PanelShellState = { isOpen: boolean; pinned: boolean; resizing: boolean };

/** Times (ms since the epoch) before which a lost focus or an outside check does not close the panel. */
export type PanelGraces = { resize: number; reset: number; taskbar: number; board: number };

export type PanelOpenActions = { open: (why: string) => void; close: (why: string) => void };

export type Box = { left: number; top: number; width: number; height: number };

/** The body box and the handle's hit box, measured when asked. */
export type PanelBoxes = { body: () => Box; hit: () => Box };

export function inside(box: Box, x: number, y: number): boolean {
  return box.left <= x && x < box.left + box.width && box.top <= y && y < box.top + box.height;
}
