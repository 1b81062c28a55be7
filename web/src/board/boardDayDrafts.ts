// The board keeps one "Add task" draft per day, shared by every board input that shows that day's
// list: an Upcoming day's, the Today view's for today, the planner's for the day it shows. The
// board shows one view at a time and each view lists a day once, so a day's draft is in one input
// at a time, and only while that input shows the day: another day shows that day's own draft, and
// Enter adds to the day shown. The panel keeps its own drafts per day under other names, so a
// draft never shows in both windows.

/**
 * The name of a day's board draft: this, then the day's key. It is the name the Upcoming days
 * have always kept their drafts under, so a draft stored by them reads as its day's.
 */
export const BOARD_DAY_DRAFT_PREFIX = "board-todos-upcoming:";

export function boardDayDraftSlot(day: string): string {
  return BOARD_DAY_DRAFT_PREFIX + day;
}

/**
 * Drafts stored without a day, one for the Today view and one for the planner, as an older
 * version kept them for whatever day the input showed. The input takes such a draft over for the
 * day it shows when that day holds none, so it is read, and then kept under a day.
 */
export const UNDATED_TODAY_VIEW_DRAFT = "board-todos-today";
export const UNDATED_PLANNER_DRAFT = "board-today";

