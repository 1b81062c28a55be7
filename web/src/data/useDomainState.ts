"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { requestFrame } from "@/core/frames";
import { perfMeasure } from "@/core/perfLog/perfLogLine";
import { useDataStorageSync, type DataDomain, type DataStorageChange } from "./storageChangeBus";

/** What a window's copy of a domain needs of the domain's store. Module constants: never rebuilt. */
export type DomainWindowStore<T, Options> = {
  domain: DataDomain;
  /** The local-storage key whose storage event reloads the copy. */
  storageKey: string;
  /** What the window shows before its first load. */
  empty: T;
  load(): T;
  /** Saves `value`; `onSaved` hears what the save wrote (merged with the stored value), found stored, or keeps for a retry. */
  save(value: T, options: Options | undefined, onSaved: (saved: T) => void): void;
  /** `next` with every record equal to the shown one kept as that object; `shown` itself when nothing differs. */
  keepUnchanged(shown: T, next: T): T;
  /** A change notice applied to the shown value, given the reload; without it every notice reloads. */
  applyNotice?(shown: T, notice: DataStorageChange, reload: () => T): T;
};

export type DomainStateOptions = {
  /** While this answers true the reloads on focus and on the document showing are skipped. */
  reloadsPaused?: () => boolean;
  /** The pause skips the reload on the storage event too. */
  pauseStorageEvents?: boolean;
  /** A notice waits for the next frame, and of several before it only the last is applied. */
  noticesPerFrame?: boolean;
  /** The reloads on focus and on showing are logged under this name when they take 30 ms or more. */
  timedAs?: string;
};

export type DomainState<T, Options> = {
  value: T;
  /** The value last shown, for handlers that run between renders. */
  latest: { readonly current: T };
  /** Shows `next` without saving it. */
  show(next: T): void;
  /**
   * Shows the value (or the updater's answer on the value last shown) and saves it. When the save
   * has merged in what the other window stored meanwhile, the window shows the merged value, unless
   * it has shown a newer one since. The value last shown itself, without options, saves nothing.
   */
  commit(change: T | ((shown: T) => T), options?: Options): void;
};

const RELOAD_MEASURE_THRESHOLD_MS = 30;

/**
 * A window's copy of one data domain: loaded at mount, reloaded when the window gains focus, its
 * document becomes visible and on the storage event of the domain's key (or of a cleared storage),
 * kept in step with the other window by the storage-change bus, and changed by `commit` alone. A
 * reload is never saved back; one that finds what is shown draws nothing, since the window's
 * focus and its showing reload several times in a row.
 */
export function useDomainState<T, Options>(store: DomainWindowStore<T, Options>, options: DomainStateOptions = {}): DomainState<T, Options> {
  const [value, setValue] = useState<T>(store.empty);
  const latest = useRef(value);
  const settings = useRef(options);
  settings.current = options;

  const show = useCallback((next: T) => {
    if (next === latest.current) return;
    latest.current = next;
    setValue(next);
  }, []);
  const loadKept = useCallback(() => store.keepUnchanged(latest.current, store.load()), [store]);

  useEffect(() => {
    const paused = () => settings.current.reloadsPaused?.() === true;
    const reload = () => show(loadKept());
    const onAttention = () => {
      if (paused()) return;
      const name = settings.current.timedAs;
      if (name === undefined) return reload();
      const started = performance.now();
      reload();
      perfMeasure(name, performance.now() - started, RELOAD_MEASURE_THRESHOLD_MS);
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") onAttention();
    };
    const onStorage = (event: StorageEvent) => {
      if (event.key !== store.storageKey && event.key !== null) return;
      if (!(settings.current.pauseStorageEvents && paused())) reload();
    };
    reload();
    window.addEventListener("focus", onAttention);
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener("focus", onAttention);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("storage", onStorage);
    };
  }, [store, show, loadKept]);

  const heldNotice = useRef<DataStorageChange | null>(null);
  const cancelFrame = useRef<(() => void) | null>(null);
  const applyNotice = useCallback(
    (notice: DataStorageChange) => show(store.applyNotice ? store.applyNotice(latest.current, notice, loadKept) : loadKept()),
    [store, show, loadKept],
  );
  useDataStorageSync({
    [store.domain]: (notice: DataStorageChange) => {
      if (!settings.current.noticesPerFrame) return applyNotice(notice);
      heldNotice.current = notice;
      if (cancelFrame.current) return;
      cancelFrame.current = requestFrame(() => {
        cancelFrame.current = null;
        const held = heldNotice.current;
        heldNotice.current = null;
        if (held) applyNotice(held);
      });
    },
  });
  useEffect(() => () => cancelFrame.current?.(), []);

  const commit = useCallback(
    (change: T | ((shown: T) => T), saveOptions?: Options) => {
      const shown = latest.current;
      const next = typeof change === "function" ? (change as (shown: T) => T)(shown) : change;
      if (next === shown && saveOptions === undefined) return;
      show(next);
      // `next` may come from a value drawn before the other window's last change arrived (a colour,
      // a deletion, a newer edit); the save merges that change in, and the window shows what it
      // saved, or a later save of the stale value would write the change away.
      store.save(next, saveOptions, (saved) => {
        if (latest.current === next) show(store.keepUnchanged(next, saved));
      });
    },
    [store, show],
  );

  return { value, latest, show, commit };
}
