// The board's views: their ids, the sidebar group each belongs to, and the title bar's label.

import type { Dictionary } from "@/core/i18n/dictionaries/en";
import type { IntegratedBoardPageKey } from "@/data/sectionCollapse";

/** Every page of collapsible sections but the main panel's is a board view. */
export type BoardViewId = Exclude<IntegratedBoardPageKey, "ombrelute">;

export type SidebarGroupId = "todos" | "notes" | "trays";

/** The sidebar group a view sits in, or null for the inbox and the planner. */
export function sidebarGroupOf(view: string): SidebarGroupId | null {
  if (view.startsWith("todos-")) return "todos";
  if (view.startsWith("notes-")) return "notes";
  if (view.startsWith("trays-")) return "trays";
  return null;
}

/** The view's title in the title bar; any view without a title of its own is the inbox's. */
export function boardViewTitle(view: string, t: Dictionary): string {
  switch (view) {
    case "today":
      return t.integratedBoardSidebarToday;
    case "todos-today":
      return t.integratedBoardSidebarTodosToday;
    case "todos-upcoming":
      return t.integratedBoardSidebarTodosUpcoming;
    case "todos-done":
      return t.integratedBoardSidebarTodosDone;
    case "notes-recent":
    case "trays-recent":
      return t.integratedBoardSidebarNotesRecent;
    case "notes-history":
    case "trays-history":
      return t.integratedBoardSidebarNotesHistory;
    default:
      return t.integratedBoardSidebarInbox;
  }
}
