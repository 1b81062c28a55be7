// The board sidebar's counts, from what the inbox and the planner day show of each domain.

import { INBOX_DATE_KEY, getDateKey } from "@/data/dateKeys";
import { getPostItsForDateView, getTraysForDateView, type DatedTray } from "@/data/dateViews";
import { countActiveTodosForDateView } from "@/todos/todoDateViews";
import { countActiveInboxTodos, getTodosTodayBadgeCount, type TodosByDate } from "@/todos/todoRecords";
import { isPostItWidget } from "@/memos/widgetRecords";
import type { Widget } from "@/data/widgetTypes";

export type SidebarBadgeCounts = { inbox: number; planner: number; todosToday: number };

/** The board sidebar's counts; a count of 0 or less is not shown. */
export function getSidebarBadgeCounts(
  todos: TodosByDate,
  widgets: readonly Widget[],
  trays: readonly DatedTray[],
  plannerDateKey: string | null,
  now: Date = new Date(),
): SidebarBadgeCounts {
  const today = getDateKey(now);
  const day = plannerDateKey ?? today;
  return {
    inbox:
      countActiveInboxTodos(todos) +
      widgets.filter((widget) => isPostItWidget(widget) && widget.date === INBOX_DATE_KEY).length +
      trays.filter((tray) => tray.dateKey === INBOX_DATE_KEY).length,
    planner:
      countActiveTodosForDateView(todos, day) + getPostItsForDateView(widgets, day).length + getTraysForDateView(trays, day).length,
    todosToday: getTodosTodayBadgeCount(todos, today),
  };
}
