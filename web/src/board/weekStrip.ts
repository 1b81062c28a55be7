// The planner's week strip: the seven days Monday to Sunday around the planner date, and how a
// wheel over the strip steps the date.

import { addDays, startOfWeek } from "date-fns";
import { addDaysToDateKey, getDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";

export function weekDateKeys(plannerKey: string): string[] {
  const monday = startOfWeek(parseDateKeyToLocalDate(plannerKey), { weekStartsOn: 1 });
  return Array.from({ length: 7 }, (_, day) => getDateKey(addDays(monday, day)));
}

export type WheelInput = { deltaX: number; deltaY: number; editableTarget: boolean };

/** Days to move for one wheel event: down the next day, up the previous; 0 when the wheel is not the strip's. */
export function wheelDayStep({ deltaX, deltaY, editableTarget }: WheelInput): -1 | 0 | 1 {
  if (editableTarget || deltaY === 0 || Math.abs(deltaX) > Math.abs(deltaY)) return 0;
  return deltaY > 0 ? 1 : -1;
}

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable;
}

export function stepPlannerKey(plannerKey: string, days: number): string {
  return days === 0 ? plannerKey : addDaysToDateKey(plannerKey, days);
}
