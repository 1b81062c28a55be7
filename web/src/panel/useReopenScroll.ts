"use client";

import { useEffect, type RefObject } from "react";
import { requestFrame } from "@/core/frames";
import { pinOmbreluteScrollTop } from "@/controls/scrollPreservation";

export type CloseScrollAnchor = { anchorToBottom: boolean; bottomGap: number };

/** The panel's scroll anchor at its last close, written by the panel and read when it opens again. */
export const lastCloseScrollAnchor: { current: CloseScrollAnchor | null } = { current: null };

const SETTLE_MS = 200;

/** The offset that keeps the same distance from the bottom as at the close. */
export function reopenScrollTop(scrollHeight: number, clientHeight: number, bottomGap: number): number {
  return Math.max(0, Math.max(0, scrollHeight - clientHeight) - bottomGap);
}

/**
 * When the panel opens again after a close that left its list at the bottom, keeps it at the
 * bottom while the content settles (the sections may still be growing). A close record without
 * the bottom mark is dropped. Closing again cancels the pending writes.
 */
export function useReopenScroll(isOpen: boolean, container: RefObject<HTMLElement | null>, anchor: { current: CloseScrollAnchor | null }): void {
  useEffect(() => {
    if (!isOpen) return;
    const record = anchor.current;
    anchor.current = null;
    const element = container.current;
    if (!record?.anchorToBottom || !element) return;
    let cancelled = false;
    const target = () => reopenScrollTop(element.scrollHeight, element.clientHeight, record.bottomGap);
    const write = () => {
      if (cancelled) return;
      const behaviour = element.style.scrollBehavior;
      element.style.scrollBehavior = "auto";
      element.scrollTop = target();
      element.style.scrollBehavior = behaviour;
    };
    write();
    queueMicrotask(write);
    let cancelSecond = () => {};
    const cancelFirst = requestFrame(() => {
      write();
      cancelSecond = requestFrame(write);
    });
    const timer = setTimeout(write, SETTLE_MS);
    const release = pinOmbreluteScrollTop(target, SETTLE_MS);
    return () => {
      cancelled = true;
      cancelFirst();
      cancelSecond();
      clearTimeout(timer);
      release();
    };
  }, [isOpen, container, anchor]);
}
