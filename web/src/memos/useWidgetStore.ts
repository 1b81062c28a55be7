"use client";

import { shouldSuppressWidgetReload } from "./memoDeletes";
import { useDomainState, type DomainStateOptions, type DomainWindowStore } from "@/data/useDomainState";
import { keepUnchangedRecords } from "@/data/unchangedRecords";
import { syncWidgetsStateFromPayload } from "./widgetRecords";
import { WIDGETS_STORAGE_KEY, loadWidgets, loadWidgetsWithTodoShell, saveWidgets, type SaveWidgetsOptions } from "./widgetStore";
import type { Widget } from "@/data/widgetTypes";

export type WidgetStore = {
  widgets: readonly Widget[];
  /** The list last shown, for edits that run between renders. */
  latest: { readonly current: readonly Widget[] };
  /**
   * Shows `next` at once and saves it with the change's deleted ids and field patches, then shows
   * what the save wrote unless a newer list was shown since. The shown list without options saves nothing.
   */
  commit: (next: readonly Widget[], options?: SaveWidgetsOptions) => void;
};

const widgetParts = {
  domain: "widgets",
  storageKey: WIDGETS_STORAGE_KEY,
  empty: [],
  save: saveWidgets,
  keepUnchanged: keepUnchangedRecords,
  // Patches and deletions are applied in place; anything else reloads.
  applyNotice: syncWidgetsStateFromPayload,
} satisfies Omit<DomainWindowStore<readonly Widget[], SaveWidgetsOptions>, "load">;

const panelWidgets: DomainWindowStore<readonly Widget[], SaveWidgetsOptions> = { ...widgetParts, load: () => loadWidgets().widgets };
const boardWidgets: DomainWindowStore<readonly Widget[], SaveWidgetsOptions> = { ...widgetParts, load: () => loadWidgetsWithTodoShell() };

// A pin or colour change pauses the focus and showing reloads briefly; notices and the storage event still apply.
const pausedAfterPinOrColour: DomainStateOptions = { reloadsPaused: shouldSuppressWidgetReload };

/**
 * A window's copy of the widget list (with the board's todo widget when asked for), kept in step
 * with the other window: patches and deletions of a notice applied in place, anything else
 * reloaded, and reloads on focus and on showing paused briefly by a pin or colour change.
 */
export function useWidgetStore({ withTodoShell = false }: { withTodoShell?: boolean } = {}): WidgetStore {
  const { value, latest, commit } = useDomainState(withTodoShell ? boardWidgets : panelWidgets, pausedAfterPinOrColour);
  return { widgets: value, latest, commit };
}
