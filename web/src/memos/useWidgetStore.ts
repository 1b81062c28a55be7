"use client";

import { useCallback, useRef, useState } from "react";
import { shouldSuppressWidgetReload } from "./memoDeletes";
import { useDomainReloads } from "@/data/useDomainReloads";
import { useDataStorageSync, type DataStorageChange } from "@/data/storageChangeBus";
import { keepUnchangedRecords } from "@/data/unchangedRecords";
import { syncWidgetsStateFromPayload } from "./widgetRecords";
import { WIDGETS_STORAGE_KEY, loadWidgets, loadWidgetsWithTodoShell, saveWidgets, type SaveWidgetsOptions } from "./widgetStore";
import type { Widget } from "@/data/widgetTypes";

export type WidgetStore = {
  widgets: readonly Widget[];
  /** Shows `next` at once and saves it with the change's deleted ids and field patches. */
  commit: (next: readonly Widget[], options?: SaveWidgetsOptions) => void;
};

/**
 * A window's copy of the widget list: loaded at mount (with the board's todo widget when asked
 * for), kept in step with the other window by the storage-change bus (patches and deletions
 * applied in place, anything else reloaded), by the storage event of the widgets key, and by
 * reloads on focus and on becoming visible, which a pin or colour change pauses briefly. A reload
 * keeps the shown memo objects that did not change, and one that changes nothing draws nothing:
 * the window's focus and its showing reload several times in a row.
 */
export function useWidgetStore({ withTodoShell = false }: { withTodoShell?: boolean } = {}): WidgetStore {
  const [widgets, setWidgets] = useState<readonly Widget[]>([]);
  const loadList = useCallback(
    (): readonly Widget[] => (withTodoShell ? loadWidgetsWithTodoShell() : loadWidgets().widgets),
    [withTodoShell],
  );
  // The list as last shown, read by handlers that run between renders.
  const latest = useRef(widgets);
  latest.current = widgets;
  const show = useCallback((next: readonly Widget[]) => {
    if (next === latest.current) return;
    latest.current = next;
    setWidgets(next);
  }, []);
  const loadKept = useCallback(() => keepUnchangedRecords(latest.current, loadList()), [loadList]);
  const reload = useCallback(() => show(loadKept()), [loadKept, show]);

  const reloadUnlessPaused = useCallback(() => {
    if (!shouldSuppressWidgetReload()) reload();
  }, [reload]);
  useDomainReloads(WIDGETS_STORAGE_KEY, reload, reloadUnlessPaused);

  useDataStorageSync({
    widgets: (notice: DataStorageChange) => {
      show(syncWidgetsStateFromPayload(latest.current, notice, loadKept));
    },
  });

  const commit = useCallback(
    (next: readonly Widget[], options?: SaveWidgetsOptions) => {
      show(next);
      // `next` may come from a list drawn before the other window's last change arrived (a colour,
      // a deletion); the save merges that change in, and the window shows what it saved, or a
      // later save of this stale list would write the change away. A list shown since stays.
      saveWidgets(next, options, (saved) => {
        if (latest.current === next) show(keepUnchangedRecords(next, saved));
      });
    },
    [show],
  );

  return { widgets, commit };
}
