"use client";

import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { INTEGRATED_BOARD_WEBVIEW_LABEL } from "@/core/host/windowLabels";
import { loadEvent, loadWindow } from "@/shell/modules";
import { LANGUAGE_SYNC_EVENT, LANGUAGE_SYNC_REQUEST_EVENT, type LanguageSyncPayload } from "./events";
import { LOCALE_STORAGE_KEY, locales, resolveInitialLocale, type Dictionary, type LocaleCode } from "./locales";

export { LANGUAGE_SYNC_EVENT, LANGUAGE_SYNC_REQUEST_EVENT, type LanguageSyncPayload } from "./events";
export {
  LOCALE_STORAGE_KEY,
  dateLocaleTag,
  formatDate,
  isLocaleCode,
  locales,
  resolveInitialLocale,
  type Dictionary,
  type LocaleCode,
} from "./locales";

export type I18nContextValue = {
  locale: LocaleCode;
  setLocale: (locale: LocaleCode) => void;
  t: Dictionary;
};

const I18nContext = createContext<I18nContextValue | null>(null);

// The static export renders on a server, where layout effects do not run and would only warn.
const useIsomorphicLayoutEffect = typeof window === "undefined" ? useEffect : useLayoutEffect;

/** Tells the native side (for its menu) and the other window the language; failures change nothing. */
function announceLanguage(lang: LocaleCode): void {
  if (!isNativeHost()) return;
  const payload: LanguageSyncPayload = { lang };
  loadEvent()
    .then(({ emit }) => emit(LANGUAGE_SYNC_EVENT, payload))
    .catch(() => {});
}

export function I18nProvider({ children }: { children: ReactNode }) {
  // The static markup is English; the real language replaces it before the first paint.
  const [locale, setLocaleState] = useState<LocaleCode>("en");
  const committed = useRef<LocaleCode>("en");

  useIsomorphicLayoutEffect(() => {
    const initial = resolveInitialLocale();
    committed.current = initial;
    setLocaleState(initial);
    announceLanguage(initial);
  }, []);

  useIsomorphicLayoutEffect(() => {
    committed.current = locale;
    document.documentElement.lang = locale === "ko" ? "ko" : "en";
  }, [locale]);

  useEffect(() => {
    if (!isNativeHost()) return;
    let gone = false;
    let unlisten: (() => void) | null = null;
    (async () => {
      const [{ listen, emit }, { getCurrentWindow }] = await Promise.all([loadEvent(), loadWindow()]);
      if (gone) return;
      // The board follows the panel; only the panel answers its request.
      if (getCurrentWindow().label === INTEGRATED_BOARD_WEBVIEW_LABEL) return;
      const stop = await listen(LANGUAGE_SYNC_REQUEST_EVENT, () => {
        const payload: LanguageSyncPayload = { lang: committed.current };
        emit(LANGUAGE_SYNC_EVENT, payload).catch(() => {});
      });
      if (gone) stop();
      else unlisten = stop;
    })().catch(() => {});
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  const setLocale = useCallback((next: LocaleCode) => {
    if (next === committed.current) return;
    // Straight to storage, not through the guarded write: a language that fails to store still
    // changes this page and is announced; the next load simply starts from the old choice.
    try {
      window.localStorage.setItem(LOCALE_STORAGE_KEY, next);
    } catch {
      // ignored
    }
    announceLanguage(next);
    setLocaleState(next);
  }, []);

  const value = useMemo<I18nContextValue>(() => ({ locale, setLocale, t: locales[locale] }), [locale, setLocale]);
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useTranslation(): I18nContextValue {
  const value = useContext(I18nContext);
  if (!value) throw new Error("useTranslation must be used within I18nProvider");
  return value;
}

export default I18nProvider;
