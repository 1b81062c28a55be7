// Announces that a window has saved one of the data domains. The data itself always travels
// through local storage; a notice only tells every subscriber, in this window (a window event,
// synchronously) and in every window (an application event, later), which domains to reload and
// which small memo patches or deletions to apply. A subscriber in the sending window hears one
// notice twice, once per carrier, so handlers are written to be repeated safely.

import { useEffect, useLayoutEffect, useRef } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import type { UnlistenFn } from "@/shell/event";
import { loadEvent } from "@/shell/modules";
import type { WidgetPatch } from "./widgetTypes";

/** Application event that reaches every window of the program. */
export const DATA_STORAGE_CHANGED_EVENT = "ombrelute-data-storage-changed";
/** Window event inside the sending window. */
export const DATA_STORAGE_CHANGED_DOM_EVENT = "ombrelute-data-storage-changed-dom";

export type DataDomain = "todos" | "widgets" | "trays";

/** Every field is present only when its list is not empty; no `keys` means any domain may have changed. */
export type DataStorageChange = {
  keys?: string[];
  widgetPatches?: WidgetPatch[];
  deletedWidgetIds?: string[];
  deletedTrayIds?: string[];
  deletedTrayItemIds?: string[];
};

export type DataStorageChangeOptions = Omit<DataStorageChange, "keys">;

export type DataStorageHandler = (notice: DataStorageChange) => void;

const EMIT_ATTEMPTS = 2;
const OPTION_FIELDS = ["widgetPatches", "deletedWidgetIds", "deletedTrayIds", "deletedTrayItemIds"] as const;

/** Starts loading the shell's event interface inside the shell, so the first notice need not wait. */
export function preloadDataSyncNativeBridge(): void {
  if (!isNativeHost()) return;
  void loadEvent().catch(() => undefined);
}

function buildNotice(keys: readonly string[] | undefined, options: DataStorageChangeOptions | undefined): DataStorageChange {
  const notice: DataStorageChange = {};
  if (keys && keys.length > 0) notice.keys = [...keys];
  for (const field of OPTION_FIELDS) {
    const list = options?.[field];
    if (list && list.length > 0) (notice as Record<string, unknown>)[field] = [...list];
  }
  return notice;
}

async function emitWithRetry(notice: DataStorageChange): Promise<void> {
  let lastError: unknown = null;
  for (let attempt = 0; attempt < EMIT_ATTEMPTS; attempt += 1) {
    try {
      const { emit } = await loadEvent();
      await emit(DATA_STORAGE_CHANGED_EVENT, notice);
      return;
    } catch (error) {
      lastError = error;
    }
  }
  console.warn("[Ombrelute] data sync emit failed:", lastError);
}

/** Announces saved domains; returns at once (the application event goes out in the background). */
export function notifyDataStorageChanged(keys?: readonly string[], options?: DataStorageChangeOptions): void {
  const notice = buildNotice(keys, options);
  dispatchHere(notice);
  if (isNativeHost()) void emitWithRetry(notice);
}

/** Tells this window alone to reload domains another window changed without a notice of its own. */
export function notifyThisWindow(keys: readonly string[]): void {
  dispatchHere(buildNotice(keys, undefined));
}

function dispatchHere(notice: DataStorageChange): void {
  window.dispatchEvent(new CustomEvent(DATA_STORAGE_CHANGED_DOM_EVENT, { detail: notice }));
}

function noticeOf(value: unknown): DataStorageChange {
  return value && typeof value === "object" ? (value as DataStorageChange) : {};
}

/**
 * Calls handler for every notice, from either carrier. The returned function ends the
 * subscription at once: a registration of the application event still in flight is released as
 * soon as it completes, and the handler is never called after it.
 */
export function subscribeDataStorageChanged(handler: DataStorageHandler): () => void {
  let cancelled = false;
  let unlisten: UnlistenFn | null = null;
  const onWindowEvent = (event: Event) => {
    if (!cancelled) handler(noticeOf((event as CustomEvent).detail));
  };
  window.addEventListener(DATA_STORAGE_CHANGED_DOM_EVENT, onWindowEvent);

  if (isNativeHost()) {
    void (async () => {
      try {
        const { listen } = await loadEvent();
        if (cancelled) return;
        const release = await listen(DATA_STORAGE_CHANGED_EVENT, ({ payload }) => {
          if (!cancelled) handler(noticeOf(payload));
        });
        if (cancelled) release();
        else unlisten = release;
      } catch (error) {
        console.warn("[Ombrelute] data sync listen failed:", error);
      }
    })();
  }

  return () => {
    cancelled = true;
    window.removeEventListener(DATA_STORAGE_CHANGED_DOM_EVENT, onWindowEvent);
    unlisten?.();
    unlisten = null;
  };
}

export type DataStorageSyncHandlers = Partial<Record<DataDomain, DataStorageHandler>>;

const DOMAIN_ORDER: readonly DataDomain[] = ["todos", "widgets", "trays"];

/** Calls the handlers a notice concerns, always in the order todos, widgets, trays. */
export function dispatchDataStorageChange(handlers: DataStorageSyncHandlers, notice: DataStorageChange): void {
  const named = notice.keys && notice.keys.length > 0 ? new Set(notice.keys) : null;
  for (const domain of DOMAIN_ORDER) {
    const handler = handlers[domain];
    if (handler && (named === null || named.has(domain))) handler(notice);
  }
}

/** Subscribes for the component's life; always calls the handlers of the latest render. */
export function useDataStorageSync(handlers: DataStorageSyncHandlers): void {
  const latest = useRef(handlers);
  useLayoutEffect(() => {
    latest.current = handlers;
  });
  useEffect(() => subscribeDataStorageChanged((notice) => dispatchDataStorageChange(latest.current, notice)), []);
}

preloadDataSyncNativeBridge();
