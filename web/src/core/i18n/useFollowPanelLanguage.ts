"use client";

import { useEffect } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { loadEvent } from "@/shell/modules";
import { LANGUAGE_SYNC_EVENT, LANGUAGE_SYNC_REQUEST_EVENT, type LanguageSyncPayload } from "./events";
import { useTranslation } from "./I18nProvider";
import { isLocaleCode } from "./locales";

/**
 * For the integrated board's page: takes every language the panel (or the board itself) announces
 * and asks the panel for its language once listening, so that the board shows the panel's
 * language even when the stored one is missing or stale. Failures leave the board's own language.
 */
export function useFollowPanelLanguage(): void {
  const { setLocale } = useTranslation();

  useEffect(() => {
    if (!isNativeHost()) return;
    let gone = false;
    let unlisten: (() => void) | null = null;
    (async () => {
      const { listen, emit } = await loadEvent();
      if (gone) return;
      const stop = await listen<Partial<LanguageSyncPayload> | null>(LANGUAGE_SYNC_EVENT, ({ payload }) => {
        const lang = payload?.lang;
        if (isLocaleCode(lang)) setLocale(lang);
      });
      if (gone) {
        stop();
        return;
      }
      unlisten = stop;
      // Sent only after the listener is in place, so the panel's answer cannot go unheard.
      await emit(LANGUAGE_SYNC_REQUEST_EVENT);
    })().catch(() => {});
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [setLocale]);
}
