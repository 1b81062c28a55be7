// The exit motion of bulk moves and deletes, shared by the todo, memo and tray lists.

export const BULK_DELETE_EXIT_MS = 150;
export const BULK_DELETE_SCALE = 0.94;
export const BULK_MOVE_FADE_MS = 160;
export const BULK_MOVE_SLIDE_PX = 20;
