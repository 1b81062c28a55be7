"use client";

import { useEffect, useRef } from "react";
import { markMemosDeleting } from "@/memos/memoDeletes";
import { useWidgetStore, type WidgetStore } from "@/memos/useWidgetStore";
import type { Widget } from "@/data/widgetTypes";

/** The window's copy of the widget list, as an end-to-end check reaches it. */
export type WidgetStoreAccess = {
  widgets: () => readonly Widget[];
  commit: WidgetStore["commit"];
  markMemosDeleting: typeof markMemosDeleting;
};

/** Holds the window's widget list the way the panel and the board do, and hands it to `expose`. */
export function WidgetStoreProbe({ expose }: { expose: (access: WidgetStoreAccess | null) => void }) {
  const store = useWidgetStore();
  const latest = useRef(store);
  latest.current = store;
  useEffect(() => {
    expose({
      widgets: () => latest.current.widgets,
      commit: (next, options) => latest.current.commit(next, options),
      markMemosDeleting,
    });
    return () => expose(null);
  }, [expose]);
  return null;
}
