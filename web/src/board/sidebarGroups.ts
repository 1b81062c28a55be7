// Which of the sidebar's three groups are open, kept in local storage across runs.

import { storageSetItem } from "@/core/storage/storage";
import type { SidebarGroupId } from "./boardViews";

export const SIDEBAR_GROUPS_STORAGE_KEY = "om_integrated_board_sidebar_groups";

export type SidebarGroupsOpen = Record<SidebarGroupId, boolean>;

/** A missing, unreadable or non-boolean member counts as open. */
export function parseSidebarGroups(text: string | null): SidebarGroupsOpen {
  let stored: unknown = null;
  try {
    stored = text === null ? null : JSON.parse(text);
  } catch {
    stored = null;
  }
  const record = stored !== null && typeof stored === "object" && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  const member = (name: SidebarGroupId) => (typeof record[name] === "boolean" ? (record[name] as boolean) : true);
  return { todos: member("todos"), notes: member("notes"), trays: member("trays") };
}

export function loadSidebarGroups(): SidebarGroupsOpen {
  try {
    return parseSidebarGroups(localStorage.getItem(SIDEBAR_GROUPS_STORAGE_KEY));
  } catch {
    return parseSidebarGroups(null);
  }
}

/** A failed write is ignored: the groups only fall back to open at the next start. */
export function saveSidebarGroups(groups: SidebarGroupsOpen): void {
  storageSetItem(SIDEBAR_GROUPS_STORAGE_KEY, JSON.stringify(groups));
}
