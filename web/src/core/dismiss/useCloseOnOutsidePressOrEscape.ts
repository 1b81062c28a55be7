"use client";

import { useEffect, useRef, type RefObject } from "react";

type Options = {
  /** The press that counts; the calendar listens for the mouse, menus for any pointer. */
  pressEvent?: "mousedown" | "pointerdown";
  /** Presses on other elements that still count as inside (a popover in a portal, say). */
  isInside?: (target: Element) => boolean;
  /** What Escape does, when it is more than closing. */
  onEscape?: () => void;
};

/**
 * While `active`: a press outside the given elements closes, and Escape closes before any other
 * handler sees the key (capture phase, propagation stopped), so one Escape closes one thing.
 */
export function useCloseOnOutsidePressOrEscape(
  active: boolean,
  insideRefs: ReadonlyArray<RefObject<Element | null>>,
  onClose: () => void,
  { pressEvent = "pointerdown", isInside, onEscape }: Options = {},
): void {
  const latest = useRef({ insideRefs, onClose, isInside, onEscape });
  useEffect(() => {
    latest.current = { insideRefs, onClose, isInside, onEscape };
  });

  useEffect(() => {
    if (!active) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      (latest.current.onEscape ?? latest.current.onClose)();
    };
    const onPress = (event: Event) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!target) return;
      const { insideRefs: refs, isInside: inside, onClose: close } = latest.current;
      if (refs.some((ref) => ref.current?.contains(target)) || inside?.(target)) return;
      close();
    };
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener(pressEvent, onPress, true);
    return () => {
      document.removeEventListener("keydown", onKeyDown, true);
      document.removeEventListener(pressEvent, onPress, true);
    };
  }, [active, pressEvent]);
}
