"use client";

import { useCallback, useEffect, useRef, useState } from "react";

// The element a drag points at: the target of its last drag-enter or drag-over, null once the drag
// has left the window, was dropped or ended. Enter and leave come in two orders for one move
// between two elements: a browser enters the new element naming the old one, then leaves the old
// naming the new; the web view enters the new element, then leaves the old naming nothing, which
// is also how it says the drag left the window. So a leave that names where the drag went moves
// there, and one that names nothing ends the drag's stay only when it leaves the element the drag
// last entered. An element drawn anew under a resting drag leaves the document; the web view then
// still sends that element its leave, which only a listener on it hears.

type Listener = () => void;

let under: Node | null = null;
const listeners = new Set<Listener>();
let installed = false;

function isNode(value: EventTarget | null | undefined): value is Node {
  return value != null && typeof (value as Node).nodeType === "number";
}

function pointAt(next: Node | null): void {
  if (next === under) return;
  under?.removeEventListener("dragleave", onLeave);
  under?.removeEventListener("drop", onEnd);
  under = next;
  under?.addEventListener("dragleave", onLeave);
  under?.addEventListener("drop", onEnd);
  for (const listener of [...listeners]) listener();
}

function onEnterOrOver(event: Event): void {
  if (isNode(event.target)) pointAt(event.target);
}

function onLeave(event: Event): void {
  const next = (event as MouseEvent).relatedTarget;
  if (isNode(next)) pointAt(next);
  else if (event.target === under) pointAt(null);
}

function onEnd(): void {
  pointAt(null);
}

function install(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  // Seen first, in the capture phase of the window: no zone's handling can hide a move from it.
  window.addEventListener("dragenter", onEnterOrOver, true);
  window.addEventListener("dragover", onEnterOrOver, true);
  window.addEventListener("dragleave", onLeave, true);
  window.addEventListener("drop", onEnd, true);
  window.addEventListener("dragend", onEnd, true);
}

type DragZoneEvent = { currentTarget: EventTarget; target: EventTarget };

/**
 * Whether a drag a zone took is still inside it, whatever the order of the enter and leave events
 * and however deep the element under the pointer lies. The zone calls `enter` with each drag-enter
 * or drag-over it takes; `inside` then holds until the drag points at something outside the zone,
 * leaves the window, is dropped anywhere or ends, or `leave` is called. `onLeave` hears that moment
 * at once, before the state shows it.
 */
export function useDragInside(onLeave?: () => void): { inside: boolean; enter: (event: DragZoneEvent) => void; leave: () => void } {
  const [inside, setInside] = useState(false);
  const stop = useRef<(() => void) | null>(null);
  const heard = useRef(onLeave);
  heard.current = onLeave;

  const leave = useCallback(() => {
    stop.current?.();
    stop.current = null;
    setInside(false);
    heard.current?.();
  }, []);

  const enter = useCallback(
    (event: DragZoneEvent) => {
      install();
      // The zone's own handler may run before the window's listener was there to see this event.
      if (isNode(event.target)) pointAt(event.target);
      setInside(true);
      if (stop.current) return;
      const zone = event.currentTarget as Node;
      const check: Listener = () => {
        // A pointed element that has left the document says nothing of where the pointer is: the
        // next move or leave will.
        if (under === null || (under.isConnected && !zone.contains(under))) leave();
      };
      listeners.add(check);
      stop.current = () => listeners.delete(check);
    },
    [leave],
  );

  useEffect(
    () => () => {
      stop.current?.();
      stop.current = null;
    },
    [],
  );

  return { inside, enter, leave };
}
