"use client";

import { memo, useCallback, useEffect, useRef, useState } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useAnalytics } from "@/diagnostics/analytics/useAnalytics";
import { useOmbreluteOpen } from "../ombreluteOpen";
import CalendarPopover, { preloadCalendarPopover } from "./LazyCalendarPopover";
import { navigatorDateLabel } from "./navigatorDateLabel";

/** Hovering the label this long opens a preview of the calendar. */
export const CALENDAR_HOVER_OPEN_MS = 220;
/** Leaving the label or the preview this long closes it. */
export const CALENDAR_HOVER_CLOSE_MS = 160;

export type DateNavigatorProps = {
  date: Date;
  onPrev: () => void;
  onNext: () => void;
  /** Without it the label is plain text and there is no calendar. */
  onPick?: (date: Date) => void | Promise<void>;
  /** Each rise of this counter (from 1 on) opens the calendar pinned. */
  openCalendarSignal?: number;
  onCalendarClosed?: () => void;
  showWeekday?: boolean;
};

const ARROW_CLASS =
  "flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-zinc-500 transition-colors hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-700 dark:hover:text-zinc-100";

/**
 * The calendar's open state: opened pinned by a click or a rise of `openCalendarSignal`, as a
 * preview by hovering the label; a preview closes when the pointer leaves label and calendar.
 * Closes with the panel, and reports every close of an open calendar once.
 */
function useCalendarOpening({
  onPick,
  openCalendarSignal,
  onCalendarClosed,
}: Pick<DateNavigatorProps, "onPick" | "openCalendarSignal" | "onCalendarClosed">) {
  const panelOpen = useOmbreluteOpen();
  const [open, setOpen] = useState(false);
  const [pinned, setPinned] = useState(false);
  const openTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastSignal = useRef(openCalendarSignal ?? 0);
  const onClosedRef = useRef(onCalendarClosed);
  useEffect(() => {
    onClosedRef.current = onCalendarClosed;
  }, [onCalendarClosed]);

  const clearTimers = useCallback(() => {
    if (openTimer.current) clearTimeout(openTimer.current);
    if (closeTimer.current) clearTimeout(closeTimer.current);
    openTimer.current = null;
    closeTimer.current = null;
  }, []);

  const openRef = useRef(false);
  const close = useCallback(() => {
    clearTimers();
    setPinned(false);
    setOpen(false);
    if (openRef.current) {
      openRef.current = false;
      onClosedRef.current?.();
    }
  }, [clearTimers]);

  // Counts the openings: a pick's work (a move of the selection) can end late, and then closes the
  // opening it was made in, not one the user has opened since.
  const openings = useRef(0);
  const closeAfter = useCallback(
    async (work: () => Promise<unknown>) => {
      const opening = openings.current;
      await work();
      if (openings.current === opening) close();
    },
    [close],
  );

  const openCalendar = useCallback(
    (asPinned: boolean) => {
      clearTimers();
      if (!openRef.current) openings.current += 1;
      openRef.current = true;
      setOpen(true);
      if (asPinned) setPinned(true);
    },
    [clearTimers],
  );

  useEffect(() => clearTimers, [clearTimers]);

  useEffect(() => {
    if (!panelOpen) close();
  }, [panelOpen, close]);

  useEffect(() => {
    const signal = openCalendarSignal ?? 0;
    if (signal > lastSignal.current && signal >= 1 && onPick) openCalendar(true);
    lastSignal.current = Math.max(lastSignal.current, signal);
  }, [openCalendarSignal, onPick, openCalendar]);

  const hoverIn = () => {
    preloadCalendarPopover();
    if (pinned) return;
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    if (open || openTimer.current) return;
    openTimer.current = setTimeout(() => {
      openTimer.current = null;
      openCalendar(false);
    }, CALENDAR_HOVER_OPEN_MS);
  };

  const hoverOut = () => {
    if (pinned) return;
    if (openTimer.current) clearTimeout(openTimer.current);
    openTimer.current = null;
    if (!open || closeTimer.current) return;
    closeTimer.current = setTimeout(() => {
      closeTimer.current = null;
      close();
    }, CALENDAR_HOVER_CLOSE_MS);
  };

  const enterCalendar = () => {
    if (pinned) return;
    if (openTimer.current) clearTimeout(openTimer.current);
    if (closeTimer.current) clearTimeout(closeTimer.current);
    openTimer.current = null;
    closeTimer.current = null;
  };

  const onLabelClick = () => {
    if (pinned) close();
    else openCalendar(true);
  };

  return { open, close, closeAfter, hoverIn, hoverOut, enterCalendar, onLabelClick };
}

/** Previous day, the day's label (which opens the month calendar), next day. */
function DateNavigator({
  date,
  onPrev,
  onNext,
  onPick,
  openCalendarSignal,
  onCalendarClosed,
  showWeekday = false,
}: DateNavigatorProps) {
  const { t, locale } = useTranslation();
  const { trackClickCalendarDate, trackClickGoToToday } = useAnalytics();
  const labelRef = useRef<HTMLButtonElement>(null);
  const { open, close, closeAfter, hoverIn, hoverOut, enterCalendar, onLabelClick } = useCalendarOpening({
    onPick,
    openCalendarSignal,
    onCalendarClosed,
  });

  const pick = (picked: Date) =>
    closeAfter(async () => {
      await onPick?.(picked);
      trackClickCalendarDate(picked);
    });

  const goToToday = () =>
    closeAfter(async () => {
      await onPick?.(new Date());
      trackClickGoToToday();
    });

  const label = navigatorDateLabel(date, locale, showWeekday);

  return (
    <div className="flex items-center gap-0.5" data-date-navigator="">
      <button type="button" aria-label={t.prevDate} className={ARROW_CLASS} onClick={onPrev}>
        <ChevronLeft size={16} />
      </button>
      {onPick ? (
        <button
          ref={labelRef}
          type="button"
          aria-label={t.openCalendar}
          aria-haspopup="dialog"
          aria-expanded={open}
          className="min-w-0 truncate rounded-md px-1.5 py-0.5 text-sm font-semibold text-zinc-800 transition-colors hover:bg-zinc-100 dark:text-zinc-100 dark:hover:bg-zinc-700"
          onPointerEnter={hoverIn}
          onPointerLeave={hoverOut}
          onFocus={hoverIn}
          onClick={onLabelClick}
        >
          {label}
        </button>
      ) : (
        <span className="min-w-0 truncate px-1.5 text-sm font-semibold text-zinc-800 dark:text-zinc-100">{label}</span>
      )}
      <button type="button" aria-label={t.nextDate} className={ARROW_CLASS} onClick={onNext}>
        <ChevronRight size={16} />
      </button>
      {onPick ? (
        <CalendarPopover
          open={open}
          selectedDate={date}
          anchorRef={labelRef}
          onPick={pick}
          onGoToToday={goToToday}
          onClose={close}
          onPointerEnter={enterCalendar}
          onPointerLeave={hoverOut}
        />
      ) : null}
    </div>
  );
}

// Draws again only when the day, the handlers or the signal change, not with every list change above it.
export default memo(DateNavigator);
