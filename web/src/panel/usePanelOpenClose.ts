"use client";

import { useCallback, useRef, type RefObject } from "react";
import { releaseOmbreluteClickThrough } from "./panelGuards";
import type { PanelOpenActions, PanelShellState } from "./panelShellState";
import { OMBRELUTE_SCROLL_SELECTOR } from "@/controls/scrollPreservation";
import { lastCloseScrollAnchor } from "./useReopenScroll";


function panelScrollContainer(): HTMLElement | null {
  return (
    document.querySelector<HTMLElement>(`[data-ombrelute] ${OMBRELUTE_SCROLL_SELECTOR}`) ??
    document.querySelector<HTMLElement>(OMBRELUTE_SCROLL_SELECTOR)
  );
}

function debugLine(...parts: unknown[]): void {
  try {
    if (window.localStorage.getItem("om_debug_ombrelute") === "1") console.log("[OmbreluteDebug]", ...parts);
  } catch {
    // Debug lines are optional.
  }
}

/**
 * Opening and closing the panel, each with the reason in the debug line. Closing remembers the
 * scroll anchor first. `actions` reaches the current pair from listeners that subscribe once.
 */
export function usePanelOpenClose(setIsOpen: (open: boolean) => void, state: RefObject<PanelShellState>) {
  const close = useCallback(
    (why: string) => {
      if (!state.current.isOpen) return;
      const scroll = panelScrollContainer();
      if (scroll) {
        const gap = scroll.scrollHeight - scroll.clientHeight - scroll.scrollTop;
        lastCloseScrollAnchor.current = { anchorToBottom: gap <= 3, bottomGap: gap };
      }
      debugLine("close", why);
      setIsOpen(false);
    },
    [setIsOpen, state],
  );

  const open = useCallback(
    (why: string) => {
      debugLine("open", why);
      releaseOmbreluteClickThrough();
      setIsOpen(true);
    },
    [setIsOpen],
  );

  const actions = useRef<PanelOpenActions>({ open, close });
  actions.current = { open, close };
  return { open, close, actions };
}
