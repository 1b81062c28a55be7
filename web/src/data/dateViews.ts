// What one day shows: its own items plus every pinned item of another day, pinned ones first,
// for memos and trays (the todos' views are the todos' own). Pinned items of the inbox are never
// carried into a day.

import { INBOX_DATE_KEY } from "./dateKeys";
import type { PostItWidget, Widget } from "./widgetTypes";

type Identified = { id: string };

/** Pinned extras not already among the day's items, then the day's pinned items, then the rest. */
export function mergePinnedFirst<T extends Identified>(
  dayItems: readonly T[],
  pinnedExtras: readonly T[],
  isPinned: (item: T) => boolean,
): T[] {
  const dayIds = new Set(dayItems.map((item) => item.id));
  return [
    ...pinnedExtras.filter((item) => !dayIds.has(item.id)),
    ...dayItems.filter(isPinned),
    ...dayItems.filter((item) => !isPinned(item)),
  ];
}

const isPostIt = (widget: Widget): widget is PostItWidget => widget.type === "postit";
const isPinnedPostIt = (memo: PostItWidget): boolean => memo.pinned === true;

export function collectAllPinnedPostIts(widgets: readonly Widget[]): PostItWidget[] {
  return widgets.filter((widget): widget is PostItWidget => isPostIt(widget) && isPinnedPostIt(widget) && widget.date !== INBOX_DATE_KEY);
}

export function getPostItsForDateView(widgets: readonly Widget[], key: string): PostItWidget[] {
  const day = widgets.filter((widget): widget is PostItWidget => isPostIt(widget) && widget.date === key);
  return mergePinnedFirst(day, collectAllPinnedPostIts(widgets), isPinnedPostIt);
}

// What the date views read of a tray; the trays' own folder holds the whole record.
export type DatedTray = Identified & { dateKey: string; pinned?: boolean };

const isPinnedTray = (tray: DatedTray): boolean => tray.pinned === true;

export function collectAllPinnedTrays<T extends DatedTray>(trays: readonly T[]): T[] {
  return trays.filter((tray) => isPinnedTray(tray) && tray.dateKey !== INBOX_DATE_KEY);
}

export function getTraysForDateView<T extends DatedTray>(trays: readonly T[], key: string): T[] {
  return mergePinnedFirst(
    trays.filter((tray) => tray.dateKey === key),
    collectAllPinnedTrays(trays),
    isPinnedTray,
  );
}
