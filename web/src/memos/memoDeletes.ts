// The memos being deleted in this window, and the short pause of the widget list's focus and
// visibility reloads after a pin or colour change. A memo being deleted is tombstoned at once, so
// no merge, reload or shadow copy brings it back while its card fades out.

import { recordDeletedWidgetIds } from "@/data/tombstones";

const pendingDeleteIds = new Set<string>();
let suppressReloadUntil = 0;

/** Tombstones the memos and marks them as being deleted. */
export function markMemosDeleting(ids: readonly string[]): void {
  recordDeletedWidgetIds(ids);
  for (const id of ids) pendingDeleteIds.add(id);
}

/** The same as markMemosDeleting, for a bulk delete whose cards fade out first. */
export const beginMemoBulkDeleteFade = markMemosDeleting;

export function isMemoDeleting(id: string): boolean {
  return pendingDeleteIds.has(id);
}

export function getPendingDeleteWidgetIds(): ReadonlySet<string> {
  return pendingDeleteIds;
}

/** Clears the marks on the next turn of the event loop, after the save that removed the memos. */
export function deferClearMemosDeleting(ids: readonly string[]): void {
  if (ids.length === 0) return;
  const cleared = [...ids];
  setTimeout(() => {
    for (const id of cleared) pendingDeleteIds.delete(id);
  }, 0);
}

/** Skips focus and visibility reloads of the widget list for `ms`. */
export function suppressWidgetReloadBriefly(ms = 400): void {
  suppressReloadUntil = Date.now() + ms;
}

export function shouldSuppressWidgetReload(): boolean {
  return Date.now() < suppressReloadUntil;
}
