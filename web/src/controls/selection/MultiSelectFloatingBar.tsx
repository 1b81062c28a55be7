"use client";

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import { addDays } from "date-fns";
import ConfirmDialog from "@/core/dialog/ConfirmDialog";
import { useCloseOnOutsidePressOrEscape } from "@/core/dismiss/useCloseOnOutsidePressOrEscape";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { loadSettings } from "@/core/settings/settings";
import { getDateKey } from "@/data/dateKeys";
import CalendarPopover, { preloadCalendarPopover } from "@/controls/calendar/LazyCalendarPopover";
import { trackBulkMove } from "@/diagnostics/analytics/analyticsEvents";
import { useOmbreluteOpen } from "../ombreluteOpen";
import {
  bulkSelectionCounts,
  deleteSelection,
  moveMenuEntries,
  moveMenuSelectionKeys,
  moveSelection,
  type MoveMenuEntry,
} from "./bulkHandlers";
import { selectionSize, useBulkHandlerRegistry, useMultiSelect } from "./MultiSelectProvider";

/** Clicks this soon after the menu opened are the opening click's own bounce, not a choice. */
const MENU_CLICK_GUARD_MS = 150;

export type MultiSelectFloatingBarProps = {
  /** Fixed to the viewport beside the board's sidebar, instead of placed in its container. */
  fixed?: boolean;
  hideMove?: boolean;
  /**
   * With it "Select date" shows a calendar beside the menu and hands it the picked day; it answers
   * false when the selection did not move.
   */
  onPickDate?: (date: Date) => boolean | Promise<boolean>;
  /** Without a pick callback, "Select date" asks the page to open its own calendar. */
  onRequestCalendar?: () => void;
};

const PILL_BUTTON =
  "rounded-full px-3.5 py-1.5 text-[13px] font-medium transition-colors hover:bg-zinc-100 dark:hover:bg-zinc-700";

type Selection = ReturnType<typeof useMultiSelect>;
type Registry = ReturnType<typeof useBulkHandlerRegistry>;
type During = (action: () => Promise<unknown>) => Promise<void>;

/** Whether a move or delete the bar started is still running, and the way to run one. */
function useBusy(): [boolean, During] {
  const [busy, setBusy] = useState(false);
  const during = useCallback<During>(async (action) => {
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  }, []);
  return [busy, during];
}

/**
 * The move menu above the bar: opened by its button, closed when the selection empties, the move
 * is hidden or the panel closes; a choice moves the selection (or opens the calendar).
 */
function useMoveMenu(
  selection: Selection,
  registry: Registry,
  during: During,
  { hideMove = false, onPickDate, onRequestCalendar }: MultiSelectFloatingBarProps,
) {
  const panelOpen = useOmbreluteOpen();
  const size = selectionSize(selection);
  const [menuOpen, setMenuOpen] = useState(false);
  const [menuShown, setMenuShown] = useState(false);
  const [entries, setEntries] = useState<MoveMenuEntry[]>([]);
  const [calendarOpen, setCalendarOpen] = useState(false);
  const [menuLeft, setMenuLeft] = useState(0);
  const openedAt = useRef(0);
  // Counts the openings, so that the end of a move chosen in one leaves a later one open.
  const openings = useRef(0);
  const moveButtonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLDivElement>(null);

  const closeMenu = useCallback(() => {
    setCalendarOpen(false);
    setMenuShown(false);
    setMenuOpen(false);
  }, []);

  useEffect(() => {
    if (size === 0 || hideMove || !panelOpen) closeMenu();
  }, [size, hideMove, panelOpen, closeMenu]);

  // The menu fades in on the frame after it is placed.
  useLayoutEffect(() => {
    if (!menuOpen) return;
    const button = moveButtonRef.current;
    const bar = barRef.current;
    if (button && bar) setMenuLeft(button.offsetLeft + button.offsetWidth / 2);
    const frame = requestAnimationFrame(() => setMenuShown(true));
    return () => cancelAnimationFrame(frame);
  }, [menuOpen]);

  // Escape closes the calendar first, then the menu.
  useCloseOnOutsidePressOrEscape(menuOpen, [menuRef, moveButtonRef], closeMenu, {
    isInside: (target) => target.closest("[data-bulk-move-calendar]") !== null,
    onEscape: () => (calendarOpen ? setCalendarOpen(false) : closeMenu()),
  });

  const toggleMenu = () => {
    if (menuOpen) {
      closeMenu();
      return;
    }
    const today = new Date();
    setEntries(moveMenuEntries(moveMenuSelectionKeys(registry), getDateKey(today), getDateKey(addDays(today, 1))));
    openedAt.current = performance.now();
    openings.current += 1;
    setMenuOpen(true);
    if (onPickDate) void preloadCalendarPopover();
  };

  // A move ends late on a busy machine: it closes the menu it was chosen in, not one the user
  // has opened again since.
  const closeOpening = (opening: number) => {
    if (openings.current === opening) closeMenu();
  };

  const choose = async (entry: MoveMenuEntry) => {
    const opening = openings.current;
    if (performance.now() - openedAt.current < MENU_CLICK_GUARD_MS) return;
    if (entry === "calendar_pick") {
      if (onPickDate) setCalendarOpen(true);
      else {
        onRequestCalendar?.();
        closeMenu();
      }
      return;
    }
    await during(() => moveSelection(selection, registry, entry, entry));
    closeOpening(opening);
  };

  const pickDate = async (date: Date) => {
    const opening = openings.current;
    const counts = bulkSelectionCounts(selection, registry);
    await during(async () => {
      if (onPickDate && (await onPickDate(date))) trackBulkMove("calendar_pick", counts);
    });
    closeOpening(opening);
  };

  return {
    menuOpen,
    menuShown,
    entries,
    calendarOpen,
    setCalendarOpen,
    menuLeft,
    moveButtonRef,
    menuRef,
    barRef,
    toggleMenu,
    choose,
    pickDate,
  };
}

/** Deleting the selection, after the confirmation when the settings ask for one. */
function useBulkDelete(selection: Selection, registry: Registry, during: During) {
  const [confirming, setConfirming] = useState(false);

  const deleteNow = () => void during(() => deleteSelection(selection, registry));

  const onDeleteClick = () => {
    if (loadSettings().confirmBeforeDelete) setConfirming(true);
    else deleteNow();
  };

  return { confirming, setConfirming, deleteNow, onDeleteClick };
}

function MoveMenu({
  menu,
  onChoose,
}: {
  menu: Pick<ReturnType<typeof useMoveMenu>, "menuRef" | "menuShown" | "menuLeft" | "entries">;
  onChoose: (entry: MoveMenuEntry) => void;
}) {
  const { t } = useTranslation();
  const labels: Record<MoveMenuEntry, string> = {
    today: t.floatingBarToday,
    tomorrow: t.floatingBarTomorrow,
    plus_one: t.floatingBarPlusOne,
    inbox: t.floatingBarInbox,
    calendar_pick: t.floatingBarSelectDate,
  };
  return (
    <div
      ref={menu.menuRef}
      role="menu"
      className={`absolute bottom-full mb-1 min-w-[120px] -translate-x-1/2 rounded-xl border border-zinc-200 bg-white/95 p-1 shadow-popover backdrop-blur-md transition-opacity duration-200 dark:border-zinc-600 dark:bg-zinc-800/95 ${
        menu.menuShown ? "opacity-100" : "opacity-0"
      }`}
      style={{ left: menu.menuLeft }}
    >
      {menu.entries.map((entry) => (
        <button
          key={entry}
          type="button"
          role="menuitem"
          className="block w-full whitespace-nowrap rounded-lg px-3 py-1.5 text-left text-[13px] hover:bg-zinc-100 dark:hover:bg-zinc-700"
          onClick={() => onChoose(entry)}
        >
          {labels[entry]}
        </button>
      ))}
    </div>
  );
}

/** While anything is selected: a floating pill to move the selection to another day or delete it. */
export default function MultiSelectFloatingBar(props: MultiSelectFloatingBarProps) {
  const { fixed = false, hideMove = false, onPickDate } = props;
  const { t } = useTranslation();
  const selection = useMultiSelect();
  const registry = useBulkHandlerRegistry();
  const size = selectionSize(selection);
  const [busy, during] = useBusy();
  const menu = useMoveMenu(selection, registry, during, props);
  const bulkDelete = useBulkDelete(selection, registry, during);

  const placement = fixed
    ? "fixed bottom-6 right-0 left-[var(--sidebar-width,0px)] transition-[left] duration-150"
    : "absolute bottom-6 left-0 right-0";

  return (
    <>
      <AnimatePresence>
        {size > 0 ? (
          <m.div
            key="bar"
            data-multiselect-no-dismiss=""
            data-multiselect-bar=""
            className={`${placement} pointer-events-none z-[10001] flex justify-center`}
            initial={{ opacity: 0, y: 14 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: 14 }}
            transition={{ duration: 0.2 }}
          >
            <div
              ref={menu.barRef}
              aria-busy={busy}
              className="pointer-events-auto relative flex items-center gap-0.5 rounded-full border border-zinc-200 bg-white/95 p-1 text-zinc-800 shadow-popover backdrop-blur-md dark:border-zinc-600 dark:bg-zinc-800/95 dark:text-zinc-100"
            >
              {hideMove ? null : (
                <>
                  <button
                    ref={menu.moveButtonRef}
                    type="button"
                    aria-haspopup="menu"
                    aria-expanded={menu.menuOpen}
                    className={PILL_BUTTON}
                    onClick={menu.toggleMenu}
                  >
                    {t.floatingBarMoveLabel}
                  </button>
                  <span aria-hidden className="h-4 w-px bg-zinc-200 dark:bg-zinc-600" />
                </>
              )}
              <button type="button" className={`${PILL_BUTTON} text-red-500`} onClick={bulkDelete.onDeleteClick}>
                {t.delete}
              </button>
              {menu.menuOpen ? <MoveMenu menu={menu} onChoose={(entry) => void menu.choose(entry)} /> : null}
            </div>
          </m.div>
        ) : null}
      </AnimatePresence>
      {onPickDate ? (
        <CalendarPopover
          open={menu.calendarOpen && menu.menuOpen}
          selectedDate={new Date()}
          anchorRef={menu.menuRef}
          placement="beside-end-bottom"
          excludeRefs={[menu.barRef]}
          dataAttributes={{ "data-bulk-move-calendar": "" }}
          onPick={(date) => void menu.pickDate(date)}
          onGoToToday={() => void menu.pickDate(new Date())}
          onClose={() => menu.setCalendarOpen(false)}
        />
      ) : null}
      {bulkDelete.confirming ? (
        <ConfirmDialog
          message={t.bulkDeleteSelectionConfirm(size)}
          onConfirm={() => {
            bulkDelete.setConfirming(false);
            bulkDelete.deleteNow();
          }}
          onCancel={() => bulkDelete.setConfirming(false)}
        />
      ) : null}
    </>
  );
}
