"use client";

import { useEffect, useRef, useState, type RefObject } from "react";

export const MENU_FADE_MS = 200;

/**
 * The more menu's place under its button and its fade: it fades in on opening, and a close (Escape,
 * a press outside, a row's action) fades it out and only then tells the owner (`onClose`) and the
 * menu (`onFaded`). `onCloseStart` runs at once on every close.
 */
export function useMoreMenuFade(options: {
  isOpen: boolean;
  anchorRef: RefObject<HTMLElement | null>;
  onClose: () => void;
  onCloseStart: () => void;
  onFaded: () => void;
}) {
  const { isOpen, anchorRef } = options;
  const [position, setPosition] = useState({ top: 0, left: 0 });
  const [closing, setClosing] = useState(false);
  const [shown, setShown] = useState(false);
  const closeTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestOnClose = useRef(options.onClose);
  useEffect(() => {
    latestOnClose.current = options.onClose;
  });

  const close = () => {
    setClosing(true);
    options.onCloseStart();
    if (closeTimerRef.current) clearTimeout(closeTimerRef.current);
    closeTimerRef.current = setTimeout(() => {
      closeTimerRef.current = null;
      latestOnClose.current();
      options.onFaded();
    }, MENU_FADE_MS);
  };
  const closeRef = useRef(close);
  useEffect(() => {
    closeRef.current = close;
  });

  useEffect(() => {
    if (!isOpen) return;
    const rect = anchorRef.current?.getBoundingClientRect();
    if (rect) setPosition({ top: rect.bottom + 4, left: rect.left });
    let frame = 0;
    queueMicrotask(() => {
      setClosing(false);
      setShown(false);
      frame = requestAnimationFrame(() => setShown(true));
    });
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      closeRef.current();
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener("keydown", onKeyDown, true);
    };
  }, [isOpen, anchorRef]);

  useEffect(
    () => () => {
      if (closeTimerRef.current) clearTimeout(closeTimerRef.current);
    },
    [],
  );

  return { position, visible: !closing && shown, close };
}
