// Test helpers for drops from other programs.

import { fireEvent } from "@testing-library/react";

/** A data transfer of the given types, as another program's drag delivers it. */
export function textTransfer(data: Record<string, string>) {
  return { types: Object.keys(data), getData: (type: string) => data[type] ?? "", dropEffect: "none" };
}

/**
 * Fires a drag event of `type` at `target` with a data transfer and the element the drag comes
 * from or goes to (null: none named, as the web view sends a leave). jsdom has no drag events that
 * carry a related target; a mouse event of the same name does.
 */
export function fireDrag(
  type: "dragenter" | "dragover" | "dragleave" | "drop" | "dragend",
  target: EventTarget,
  transfer: object,
  relatedTarget: EventTarget | null = null,
): boolean {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, relatedTarget });
  Object.defineProperty(event, "dataTransfer", { value: transfer });
  return fireEvent(target as Element, event);
}
