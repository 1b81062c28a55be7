"use client";

import { useEffect } from "react";

/**
 * Loads a window's copy of a domain at mount and again when the window gains focus or its
 * document becomes visible (through `onAttention`, which may skip the reload) and on the web
 * platform's storage event of the domain's key (or of a cleared storage). The callbacks must be
 * stable between renders.
 */
export function useDomainReloads(storageKey: string, reload: () => void, onAttention: () => void = reload): void {
  useEffect(() => {
    reload();
    const onVisibility = () => {
      if (document.visibilityState === "visible") onAttention();
    };
    const onStorage = (event: StorageEvent) => {
      if (event.key === storageKey || event.key === null) reload();
    };
    window.addEventListener("focus", onAttention);
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener("focus", onAttention);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("storage", onStorage);
    };
  }, [storageKey, reload, onAttention]);
}
