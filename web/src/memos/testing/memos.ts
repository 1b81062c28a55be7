// A memo as a load gives it (every field present, unpinned and yellow), for the widget tests.

import type { PostItWidget } from "@/data/widgetTypes";

export const MEMO_TIME = "2026-03-01T08:00:00.000Z";

/** A memo of 2026-03-02 whose content is its id unless `fields` say otherwise. */
export function storedMemo(id: string, fields: Partial<PostItWidget> = {}): PostItWidget {
  return {
    id,
    type: "postit",
    date: "2026-03-02",
    createdAt: MEMO_TIME,
    x: 0,
    y: 0,
    z_index: 0,
    parent_id: null,
    content: id,
    created_at: MEMO_TIME,
    updated_at: MEMO_TIME,
    pinned: false,
    color: "yellow",
    ...fields,
  };
}
