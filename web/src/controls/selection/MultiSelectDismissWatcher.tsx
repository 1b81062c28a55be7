"use client";

import { useEffect } from "react";
import { selectionSize, useMultiSelect } from "./MultiSelectProvider";

// Clicks on items, the tray expansion, the board's chrome, dialogs, menus and whatever marks
// itself keep the selection.
const KEEPS_SELECTION = [
  '[data-widget="todo"]',
  '[data-widget="memo"]',
  '[data-widget="tray"]',
  "[data-today-tray-expansion]",
  "[data-multiselect-no-dismiss]",
  "[data-integrated-board-chrome]",
  "dialog",
  '[role="dialog"]',
  '[role="alertdialog"]',
  '[role="menu"]',
].join(",");

function isTextEntry(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLElement && element.isContentEditable) return true;
  return element.matches("input, textarea, select");
}

/**
 * Mounted once per page: a press elsewhere or Escape clears the selection. The Escape it takes is
 * prevented, so handlers after it can tell that it was used.
 */
export default function MultiSelectDismissWatcher() {
  const selection = useMultiSelect();
  const active = selectionSize(selection) > 0;
  const { clearSelection } = selection;

  useEffect(() => {
    if (!active) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest(KEEPS_SELECTION)) return;
      clearSelection();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (isTextEntry(document.activeElement)) return;
      event.preventDefault();
      clearSelection();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [active, clearSelection]);

  return null;
}
