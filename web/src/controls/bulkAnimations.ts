// The exit motion of bulk moves and deletes, shared by the todo, memo and tray lists.

export const BULK_DELETE_EXIT_MS = 150;
export const BULK_DELETE_SCALE = 0.94;
export const BULK_DELETE_EXIT_TRANSITION = { duration: BULK_DELETE_EXIT_MS / 1000, ease: "easeOut" } as const;
export const BULK_MOVE_FADE_MS = 160;
export const BULK_MOVE_SLIDE_PX = 20;
export const BULK_MOVE_EXIT_TRANSITION = { duration: BULK_MOVE_FADE_MS / 1000, ease: "easeOut" } as const;

/** Where an item being moved away animates to: faded out and slid towards the edge. */
export function bulkMoveExitAnimate(moving: boolean) {
  return moving ? { opacity: 0, x: BULK_MOVE_SLIDE_PX, scale: 1 } : { opacity: 1, x: 0, scale: 1 };
}

/** Where an item being deleted animates to: faded out and shrunk a little. */
export function bulkDeleteExitAnimate(deleting: boolean) {
  return deleting ? { opacity: 0, scale: BULK_DELETE_SCALE } : { opacity: 1, scale: 1 };
}
