"use client";

import { useMemo, useRef } from "react";
import { deferClearMemosDeleting, isMemoDeleting, markMemosDeleting, suppressWidgetReloadBriefly } from "@/data/memoDeletes";
import type { WidgetStore } from "@/data/useWidgetStore";
import {
  buildPostItColorPatch,
  buildPostItContentPatch,
  bulkDeletePostIts,
  isPostItWidget,
  movePostItsToDate,
  prependPostItForDate,
  reorderPostItsForDate,
  togglePostItPinInWidgets,
} from "@/data/widgetRecords";
import type { MemoColor, PostItWidget, Widget } from "@/data/widgetTypes";
import { trackAddNote, trackNoteColorChange, trackPinToggle } from "@/diagnostics/analytics/analyticsEvents";

export type MemoOperations = {
  add: () => void;
  addWithContent: (content: string) => void;
  update: (id: string, content: string) => void;
  deleteMany: (ids: readonly string[]) => void;
  deleteOne: (id: string) => void;
  reorder: (ids: readonly string[]) => void;
  moveToDate: (ids: readonly string[], dateKey: string) => void;
  togglePin: (id: string) => void;
  changeColor: (id: string, color: MemoColor) => void;
};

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

/**
 * The panel's memo operations on the window's widget list for the shown day. Each one replaces the
 * list and saves it with the patches or deleted ids that let the other window's edits survive.
 */
export function usePanelMemoOperations(store: WidgetStore, dateKey: string): MemoOperations {
  // Several operations may run before the next render (a bulk delete goes one by one).
  const latest = useRef(store.widgets);
  latest.current = store.widgets;
  const commitRef = useRef(store.commit);
  commitRef.current = store.commit;
  const keyRef = useRef(dateKey);
  keyRef.current = dateKey;

  return useMemo<MemoOperations>(() => {
    const commit: WidgetStore["commit"] = (next, options) => {
      latest.current = next;
      commitRef.current(next, options);
    };
    const addWithContent = (content: string) => {
      const key = keyRef.current;
      commit(prependPostItForDate(latest.current, key, newMemo(key, content)));
      trackAddNote("ombrelute");
    };
    const deleteMany = (ids: readonly string[]) => {
      if (ids.length === 0) return;
      markMemosDeleting(ids);
      commit(bulkDeletePostIts(latest.current, ids), { deletedIds: ids });
      deferClearMemosDeleting(ids);
    };
    return {
      add: () => addWithContent(""),
      addWithContent,
      update: (id, content) => {
        if (isMemoDeleting(id)) return;
        const time = new Date().toISOString();
        commit(editMemo(latest.current, id, { content, updated_at: time }), { patches: [buildPostItContentPatch(id, content, time)] });
      },
      deleteMany,
      deleteOne: (id) => deleteMany([id]),
      reorder: (ids) => {
        const next = reorderPostItsForDate(latest.current, keyRef.current, ids);
        if (next !== latest.current) commit(next);
      },
      moveToDate: (ids, key) => {
        const next = movePostItsToDate(latest.current, ids, key);
        if (next !== latest.current) commit(next);
      },
      togglePin: (id) => {
        const toggled = togglePostItPinInWidgets(latest.current, id, new Date().toISOString());
        if (!toggled) return;
        suppressWidgetReloadBriefly();
        commit(toggled.next, { patches: [toggled.patch] });
        trackPinToggle("note", toggled.patch.pinned ? "pin" : "unpin", "ombrelute");
      },
      changeColor: (id, color) => {
        const time = new Date().toISOString();
        suppressWidgetReloadBriefly();
        commit(editMemo(latest.current, id, { color, updated_at: time }), { patches: [buildPostItColorPatch(id, color, time)] });
        trackNoteColorChange(color);
      },
    };
  }, []);
}
