// An upcoming day's "Add task" input keeps its draft under the day's own name. Once the day is no
// longer ahead, the board's input that shows that day's list takes the draft over: the Today
// view's for today, the planner's for the day it shows. Upcoming lists only days ahead, so the
// draft is in one input at a time, and Enter adds it to the day that input shows.

import { isCalendarDateKey } from "@/data/dateKeys";

/** The name of an upcoming day's draft: this, then the day's key. */
export const UPCOMING_DAY_DRAFT_PREFIX = "board-todos-upcoming:";

export function upcomingDayDraftSlot(day: string): string {
  return UPCOMING_DAY_DRAFT_PREFIX + day;
}

/** The draft an input showing `day` takes over: that day's, once the day is `today` or past. */
export function upcomingDayDraftTakenOn(day: string, today: string): string | undefined {
  return isCalendarDateKey(day) && day <= today ? upcomingDayDraftSlot(day) : undefined;
}
