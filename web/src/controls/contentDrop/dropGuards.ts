// Two guards, installed once per page, that keep a drop from vanishing without a word.
//
// A stranded drop: a drag from another program is the shell's, which hands its drop to the element
// under the point where it was let go. A drag the page itself started (a selection or an image
// dragged within the page) is still the web view's, which hands its drop to the element that took
// the last drag-over, without a new hit test. When that element was replaced while the pointer rested on it (a tray's pile
// showing a newer card, a row or card drawn again), the drop goes to a node that is no longer in
// the document: no drop zone hears it, and the source is told it succeeded. The guard keeps the
// element path of the last drag-over's target; a drop that reaches that target after it left the
// document is sent again, with the drop's own data, from the deepest element of that path still
// in the document, so it reaches the zones around it as it would have.
//
// An untaken drop: a drop from another program (files, text, links) that the shell handed the
// page and no drop zone took. Its source is told the drop failed; the page logs it.

import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { onUntakenDrop } from "@/shell/fileDrop";

type LastOver = { target: Element; path: Element[] };

function isElement(node: EventTarget): node is Element {
  return typeof (node as Element).getAttribute === "function" && (node as Node).nodeType === 1;
}

/** Sends `event` again from `at`, with its data, while the web view still lets the drop be read;
 * the drop's default is prevented when a zone prevented the copy's. */
function resendDrop(event: DragEvent, at: Element): void {
  const copy = new MouseEvent("drop", {
    bubbles: true,
    cancelable: true,
    composed: true,
    clientX: event.clientX,
    clientY: event.clientY,
    screenX: event.screenX,
    screenY: event.screenY,
    altKey: event.altKey,
    ctrlKey: event.ctrlKey,
    metaKey: event.metaKey,
    shiftKey: event.shiftKey,
    button: event.button,
    buttons: event.buttons,
  });
  Object.defineProperty(copy, "dataTransfer", { value: event.dataTransfer });
  at.dispatchEvent(copy);
  if (copy.defaultPrevented) event.preventDefault();
}

/** Resends a drop that lands on a drag-over target which has left the document; answers the
 * function that removes the guard. */
export function guardStrandedDrops(doc: Document): () => void {
  let last: LastOver | null = null;

  const onTargetDrop = (event: Event) => {
    const over = last;
    if (!over || event.target !== over.target || over.target.isConnected) return;
    last = null;
    over.target.removeEventListener("drop", onTargetDrop);
    const at = over.path.find((element) => element.isConnected);
    perfLogLine(`drop-stranded resent=${at ? 1 : 0}`);
    if (at) resendDrop(event as DragEvent, at);
  };

  const onOver = (event: Event) => {
    const target = event.target;
    if (!target || !isElement(target)) return;
    if (last?.target !== target) {
      last?.target.removeEventListener("drop", onTargetDrop);
      // A node that has left the document hears a drop only through its own listeners.
      target.addEventListener("drop", onTargetDrop);
    }
    last = { target, path: event.composedPath().filter((node): node is Element => node !== target && isElement(node)) };
  };

  doc.addEventListener("dragenter", onOver, true);
  doc.addEventListener("dragover", onOver, true);
  return () => {
    doc.removeEventListener("dragenter", onOver, true);
    doc.removeEventListener("dragover", onOver, true);
    last?.target.removeEventListener("drop", onTargetDrop);
    last = null;
  };
}

const count = (value: unknown) => Math.max(0, Math.floor(Number(value) || 0));

/** Logs each drop from another program that no drop zone of the page took; answers the function
 * that stops. */
export function logUntakenDrops(): () => void {
  return onUntakenDrop((drop) => {
    if (drop.kind !== "files") return perfLogLine("drop-untaken kind=text");
    perfLogLine(`drop-untaken kind=files id=${count(drop.dropId)} files=${count(drop.files)} left_out=${count(drop.leftOut)}`);
  });
}

/** Both guards on this page's document; answers the function that removes them. */
export function installDropGuards(doc: Document = document): () => void {
  const unguard = guardStrandedDrops(doc);
  const unlog = logUntakenDrops();
  return () => {
    unguard();
    unlog();
  };
}
