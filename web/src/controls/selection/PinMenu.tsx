"use client";

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { MoreHorizontal, Pin } from "lucide-react";
import { useCloseOnOutsidePressOrEscape } from "@/core/dismiss/useCloseOnOutsidePressOrEscape";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useOmbreluteOpen } from "../ombreluteOpen";
import { INTEGRATED_BOARD_SCROLL_SELECTOR } from "../scrollPreservation";

const MENU_MIN_WIDTH = 136;
const GAP = 4;
const EDGE = 8;
/** The areas a menu stays inside: the panel's body or the board's scroll area, else the window. */
const MENU_BOUNDS_SELECTOR = `[data-panel-body], ${INTEGRATED_BOARD_SCROLL_SELECTOR}`;

type Bounds = { left: number; right: number };

/** Centred under the trigger, kept 8 px inside its bounds. */
export function pinMenuLeft(trigger: { left: number; width: number }, menuWidth: number, bounds: Bounds): number {
  const centred = trigger.left + trigger.width / 2 - menuWidth / 2;
  return Math.max(bounds.left + EDGE, Math.min(centred, bounds.right - EDGE - menuWidth));
}

export type PinMenuProps = {
  pinned: boolean;
  onTogglePin: () => void;
  triggerClassName?: string;
  footer?: ReactNode;
};

/** An item's small menu: a three-dots trigger and one item, Pin or Unpin, with an optional footer. */
export function PinMenu({ pinned, onTogglePin, triggerClassName, footer }: PinMenuProps) {
  const { t } = useTranslation();
  const panelOpen = useOmbreluteOpen();
  const [open, setOpen] = useState(false);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const close = useCallback(() => {
    setOpen(false);
    setPosition(null);
  }, []);

  useEffect(() => {
    if (!panelOpen) close();
  }, [panelOpen, close]);

  useLayoutEffect(() => {
    if (!open) return;
    const trigger = triggerRef.current;
    if (!trigger) return;
    const rect = trigger.getBoundingClientRect();
    const area = trigger.closest(MENU_BOUNDS_SELECTOR)?.getBoundingClientRect();
    const bounds = area ? { left: area.left, right: area.right } : { left: 0, right: window.innerWidth };
    const width = Math.max(menuRef.current?.offsetWidth ?? 0, MENU_MIN_WIDTH);
    setPosition({ left: pinMenuLeft(rect, width, bounds), top: rect.bottom + GAP });
  }, [open]);

  useCloseOnOutsidePressOrEscape(open, [menuRef, triggerRef], close);

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        aria-label={t.pinMoreLabel}
        aria-haspopup="menu"
        aria-expanded={open}
        className={`flex h-8 w-8 items-center justify-center rounded-md text-zinc-500 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-700 ${triggerClassName ?? ""}`}
        onPointerDown={(event) => event.stopPropagation()}
        onClick={(event) => {
          event.stopPropagation();
          if (open) close();
          else setOpen(true);
        }}
      >
        <MoreHorizontal size={16} />
      </button>
      {open && typeof document !== "undefined"
        ? createPortal(
            <div
              ref={menuRef}
              role="menu"
              className="fixed z-[10002] min-w-[136px] rounded-lg border border-zinc-200 bg-white p-1 text-[13px] text-zinc-800 shadow-popover dark:border-zinc-600 dark:bg-zinc-800 dark:text-zinc-100"
              style={{ left: position?.left ?? 0, top: position?.top ?? 0, visibility: position ? "visible" : "hidden" }}
            >
              <button
                type="button"
                role="menuitem"
                className="flex w-full items-center gap-2 rounded-md px-2.5 py-1.5 text-left hover:bg-zinc-100 dark:hover:bg-zinc-700"
                onClick={() => {
                  onTogglePin();
                  close();
                }}
              >
                <Pin size={14} />
                {pinned ? t.unpinAction : t.pinAction}
              </button>
              {footer ? <div className="mt-1 border-t border-zinc-100 pt-1 dark:border-zinc-700">{footer}</div> : null}
            </div>,
            document.body,
          )
        : null}
    </>
  );
}

/** The mark of a pinned item. */
export function PinnedIndicator() {
  return (
    <span className="flex h-8 w-8 items-center justify-center text-[#1D4ED8] dark:text-zinc-400" aria-hidden>
      <Pin size={15} />
    </span>
  );
}

// The row and card controls shown on hover. `data-layer-motion`: a fade the native side cuts where
// the compositor runs on an emulated GPU.

/** The pin menu of a row or card: hidden until the item is hovered or the menu holds the focus. */
export function HoverPinMenu(props: PinMenuProps) {
  return (
    <div data-layer-motion="" className="absolute right-[41px] top-[6px] z-[2] opacity-0 transition-opacity focus-within:opacity-100 group-hover:opacity-100">
      <PinMenu {...props} />
    </div>
  );
}

/** The pinned mark of a row or card, where its selection toggle shows on hover. */
export function HoverPinnedIndicator() {
  return (
    <div data-layer-motion="" className="pointer-events-none absolute right-[9px] top-[6px] transition-opacity group-hover:opacity-0">
      <PinnedIndicator />
    </div>
  );
}
