"use client";

import { PanelRight, SlidersHorizontal } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { createPortal } from "react-dom";
import { requestFrame } from "@/core/frames";
import { useTranslation } from "@/core/i18n/I18nProvider";
import {
  trackToggleMemoWidget,
  trackToggleTodoWidget,
  trackToggleTrayWidget,
} from "@/diagnostics/analytics/analyticsEvents";
import {
  acquireOmbreluteOverlayLock,
  beginHeaderMoreMenuFocusGrace,
  beginTrayNavOutsideCloseSuppress,
  releaseOmbreluteClickThrough,
  releaseOmbreluteOverlayLock,
} from "../panelGuards";
import type { WidgetVisibility } from "../sectionOrder";
import { ToggleSwitch } from "./ToggleSwitch";

const FADE_MS = 200;
const GAP_BELOW_ANCHOR = 4;

const SECTION_ROWS = [
  { key: "todo", label: "widgetToggleTodoLabel", track: trackToggleTodoWidget },
  { key: "memo", label: "widgetToggleMemoLabel", track: trackToggleMemoWidget },
  { key: "tray", label: "widgetToggleTrayLabel", track: trackToggleTrayWidget },
] as const;

type HeaderMoreMenuProps = {
  anchor: RefObject<HTMLElement | null>;
  isOpen: boolean;
  onClose: () => void;
  widgetVisibility: WidgetVisibility;
  onWidgetVisibilityChange: (visibility: WidgetVisibility) => void;
  onOpenIntegratedBoard: () => void;
};

/** Below the anchor, lined up with the panel body's left edge (the anchor's own when there is none). */
function menuPosition(anchor: HTMLElement | null): { top: number; left: number } {
  if (!anchor) return { top: 0, left: 0 };
  const button = anchor.getBoundingClientRect();
  const body = anchor.closest("[data-ombrelute]") ?? document.querySelector("[data-ombrelute]");
  return { top: button.bottom + GAP_BELOW_ANCHOR, left: body ? body.getBoundingClientRect().left : button.left };
}

/**
 * The header's more menu: the integrated board entry and the three section switches. While shown
 * it holds an overlay lock, so the panel neither closes nor lets the mouse through the window.
 */
export function HeaderMoreMenu(props: HeaderMoreMenuProps) {
  const { isOpen } = props;
  return isOpen ? <OpenMenu {...props} /> : null;
}

function OpenMenu({ anchor, onClose, widgetVisibility, onWidgetVisibilityChange, onOpenIntegratedBoard }: HeaderMoreMenuProps) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  const [position, setPosition] = useState(() => menuPosition(anchor.current));
  const closing = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useLayoutEffect(() => setPosition(menuPosition(anchor.current)), [anchor]);

  useEffect(() => {
    beginHeaderMoreMenuFocusGrace();
    beginTrayNavOutsideCloseSuppress();
    releaseOmbreluteClickThrough();
    acquireOmbreluteOverlayLock();
    const cancelFrame = requestFrame(() => setShown(true));
    return () => {
      cancelFrame();
      releaseOmbreluteOverlayLock();
      if (closing.current) clearTimeout(closing.current);
    };
  }, []);

  const requestClose = useCallback(() => {
    if (closing.current) return;
    setShown(false);
    closing.current = setTimeout(() => {
      closing.current = null;
      onCloseRef.current();
    }, FADE_MS);
  }, []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      requestClose();
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, [requestClose]);

  const flip = (row: (typeof SECTION_ROWS)[number]) => {
    const enabled = !widgetVisibility[row.key];
    row.track(enabled);
    onWidgetVisibilityChange({ ...widgetVisibility, [row.key]: enabled });
  };

  return createPortal(
    <>
      <div data-header-more-layer="" className="fixed inset-0 z-[10001] bg-transparent" onMouseDown={requestClose} />
      <div
        role="menu"
        data-header-more-menu=""
        className="fixed z-[10002] min-w-[228px] rounded-lg border border-zinc-200 bg-white py-1 shadow-[0_8px_24px_rgba(0,0,0,0.12)] dark:border-zinc-700 dark:bg-[#1E1E1E] dark:shadow-[0_8px_24px_rgba(0,0,0,0.4)]"
        style={{ top: position.top, left: position.left, opacity: shown ? 1 : 0, transition: `opacity ${FADE_MS}ms ease` }}
        onMouseDown={(event) => event.stopPropagation()}
        onPointerDown={(event) => event.stopPropagation()}
      >
        <button
          type="button"
          role="menuitem"
          className="flex h-9 w-full items-center gap-2 px-3 text-left text-sm text-zinc-800 hover:bg-black/5 dark:text-zinc-100 dark:hover:bg-white/10"
          onClick={() => {
            onOpenIntegratedBoard();
            requestClose();
          }}
        >
          <PanelRight size={16} aria-hidden />
          {t.openIntegratedBoard}
        </button>
        <div role="separator" className="my-1 h-px bg-zinc-200 dark:bg-zinc-700" />
        <div className="flex h-8 items-center gap-2 px-3 text-xs font-medium text-zinc-500 dark:text-zinc-400">
          <SlidersHorizontal size={14} aria-hidden />
          {t.widgetSettings}
        </div>
        {SECTION_ROWS.map((row) => (
          <div
            key={row.key}
            role="menuitemcheckbox"
            aria-label={t[row.label]}
            aria-checked={widgetVisibility[row.key]}
            tabIndex={-1}
            className="flex h-9 cursor-pointer items-center justify-between px-3 text-sm text-zinc-800 hover:bg-black/5 dark:text-zinc-100 dark:hover:bg-white/10"
            onClick={() => flip(row)}
          >
            <span>{t[row.label]}</span>
            <ToggleSwitch size="menu" checked={widgetVisibility[row.key]} label={t[row.label]} onToggle={() => flip(row)} />
          </div>
        ))}
      </div>
    </>,
    document.body,
  );
}
