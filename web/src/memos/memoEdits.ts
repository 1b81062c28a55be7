// The memo edits both windows make on their widget list. Each replaces the list and saves it with the
// patches or deleted ids that let the other window's edits survive; each reads the list last shown,
// so that several edits before the next render build on each other (a bulk delete goes one by one).
// An edit that leaves the list as it is saves nothing: the store's commit skips the shown list.

import { deferClearMemosDeleting, isMemoDeleting, markMemosDeleting, suppressWidgetReloadBriefly } from "@/memos/memoDeletes";
import type { WidgetStore } from "@/memos/useWidgetStore";
import {
  buildPostItColorPatch,
  buildPostItContentPatch,
  bulkDeletePostIts,
  isPostItWidget,
  movePostItsToDate,
  prependPostItForDate,
  reorderPostItsForDate,
  togglePostItPinInWidgets,
} from "@/memos/widgetRecords";
import type { MemoColor, PostItWidget, Widget } from "@/data/widgetTypes";
import { trackAddNote, trackNoteColorChange, trackPinToggle } from "@/diagnostics/analytics/analyticsEvents";

/** A new, empty memo of a date, made now. */
export function newMemo(dateKey: string, content = "", now = new Date()): PostItWidget {
  const time = now.toISOString();
  return {
    id: crypto.randomUUID(),
    type: "postit",
    content,
    date: dateKey,
    createdAt: time,
    created_at: time,
    updated_at: time,
    x: 0,
    y: 0,
    z_index: 0,
    parent_id: null,
  };
}

function editMemo(list: readonly Widget[], id: string, fields: Partial<PostItWidget>): readonly Widget[] {
  return list.map((widget) => (widget.id === id && isPostItWidget(widget) ? { ...widget, ...fields } : widget));
}

export type MemoEdits = {
  add: (dateKey: string, content?: string, parentId?: string | null) => string;
  update: (id: string, content: string) => void;
  changeColor: (id: string, color: MemoColor) => void;
  togglePin: (id: string) => void;
  deleteMany: (ids: readonly string[]) => void;
  reorder: (dateKey: string, ids: readonly string[]) => void;
  moveToDate: (ids: readonly string[], dateKey: string) => void;
  /** Each group's memos one day after the day they came from. */
  movePlusOneBySourceGroups: (groups: ReadonlyMap<string, readonly string[]>, nextDay: (key: string) => string) => void;
};

/** `where` names the window in the analytics events. */
export function memoEdits({ latest, commit: save }: Pick<WidgetStore, "latest" | "commit">, where: "ombrelute" | "integrated_board"): MemoEdits {
  return {
    add: (dateKey, content = "", parentId = null) => {
      const memo: PostItWidget = { ...newMemo(dateKey, content), parent_id: parentId };
      save(prependPostItForDate(latest.current, dateKey, memo));
      trackAddNote(where);
      return memo.id;
    },
    update: (id, content) => {
      if (isMemoDeleting(id)) return;
      const time = new Date().toISOString();
      save(editMemo(latest.current, id, { content, updated_at: time }), { patches: [buildPostItContentPatch(id, content, time)] });
    },
    changeColor: (id, color) => {
      const time = new Date().toISOString();
      suppressWidgetReloadBriefly();
      save(editMemo(latest.current, id, { color, updated_at: time }), { patches: [buildPostItColorPatch(id, color, time)] });
      trackNoteColorChange(color);
    },
    togglePin: (id) => {
      const toggled = togglePostItPinInWidgets(latest.current, id, new Date().toISOString());
      if (!toggled) return;
      suppressWidgetReloadBriefly();
      save(toggled.next, { patches: [toggled.patch] });
      trackPinToggle("note", toggled.patch.pinned ? "pin" : "unpin", where);
    },
    deleteMany: (ids) => {
      if (ids.length === 0) return;
      markMemosDeleting(ids);
      save(bulkDeletePostIts(latest.current, ids), { deletedIds: ids });
      deferClearMemosDeleting(ids);
    },
    reorder: (dateKey, ids) => save(reorderPostItsForDate(latest.current, dateKey, ids)),
    moveToDate: (ids, dateKey) => save(movePostItsToDate(latest.current, ids, dateKey)),
    movePlusOneBySourceGroups: (groups, nextDay) => {
      let next = latest.current;
      for (const [source, ids] of groups) {
        if (ids.length > 0) next = movePostItsToDate(next, ids, nextDay(source));
      }
      save(next);
    },
  };
}
