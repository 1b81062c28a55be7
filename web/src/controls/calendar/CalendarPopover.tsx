"use client";

import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { RefObject } from "react";
import { createPortal } from "react-dom";
import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import { addMonths, isSameDay, startOfMonth } from "date-fns";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useCloseOnOutsidePressOrEscape } from "@/core/dismiss/useCloseOnOutsidePressOrEscape";
import { useOmbreluteOpen } from "../ombreluteOpen";
import { buildMonthGrid, dayLongName, monthTitle, weekdayNarrowNames } from "./calendarMonth";
import { CALENDAR_DEFAULT_HEIGHT, CALENDAR_WIDTH, calendarPosition, type CalendarPlacement } from "./calendarPosition";
import { useWindowAttention } from "./useWindowAttention";

/** How long after opening the position follows every frame, while the anchor settles. */
const FOLLOW_ANCHOR_MS = 500;
const EASE_OUT = [0.16, 1, 0.3, 1] as const;

export type CalendarPopoverProps = {
  open: boolean;
  selectedDate: Date;
  anchorRef: RefObject<HTMLElement | null>;
  onPick: (date: Date) => void;
  onGoToToday: () => void;
  onClose: () => void;
  onPointerEnter?: () => void;
  onPointerLeave?: () => void;
  placement?: CalendarPlacement;
  /** Elements whose clicks do not close the calendar. */
  excludeRefs?: ReadonlyArray<RefObject<HTMLElement | null>>;
  className?: string;
  dataAttributes?: Record<string, string>;
};

function dayClasses(isToday: boolean, isSelected: boolean, inMonth: boolean): string {
  const base = "mx-auto flex h-8 w-8 items-center justify-center rounded-full text-[13px] outline-none transition-colors";
  if (isToday) return `${base} bg-[#1D4ED8] font-semibold text-white`;
  if (isSelected) return `${base} font-semibold text-[#1D4ED8] ring-1 ring-[#1D4ED8] dark:text-blue-300 dark:ring-blue-300`;
  const tone = inMonth ? "text-zinc-800 dark:text-zinc-100" : "text-zinc-400 dark:text-zinc-500";
  return `${base} ${tone} hover:bg-zinc-100 focus-visible:bg-zinc-100 dark:hover:bg-zinc-700 dark:focus-visible:bg-zinc-700`;
}

/**
 * Where the calendar stands beside its anchor while shown: placed at once, then every frame for a
 * short while as the anchor settles, and again on every resize and scroll.
 */
function useAnchoredPosition(
  shown: boolean,
  anchorRef: RefObject<HTMLElement | null>,
  popoverRef: RefObject<HTMLDivElement | null>,
  placement: CalendarPlacement,
): { left: number; top: number } | null {
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);

  const place = useCallback(() => {
    const anchor = anchorRef.current;
    if (!anchor) return;
    const height = popoverRef.current?.offsetHeight || CALENDAR_DEFAULT_HEIGHT;
    const next = calendarPosition(
      placement,
      anchor.getBoundingClientRect(),
      { width: window.innerWidth, height: window.innerHeight },
      height,
    );
    setPosition((current) => (current && current.left === next.left && current.top === next.top ? current : next));
  }, [anchorRef, popoverRef, placement]);

  useLayoutEffect(() => {
    if (!shown) return;
    place();
    const started = performance.now();
    let frame = requestAnimationFrame(function follow() {
      place();
      if (performance.now() - started < FOLLOW_ANCHOR_MS) frame = requestAnimationFrame(follow);
    });
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [shown, place]);

  return position;
}

const MONTH_STEP_CLASS =
  "flex h-7 w-7 items-center justify-center rounded-md text-zinc-500 hover:bg-zinc-100 dark:text-zinc-300 dark:hover:bg-zinc-700";

function MonthHeader({ month, onStep }: { month: Date; onStep: (months: number) => void }) {
  const { t, locale } = useTranslation();
  return (
    <div className="mb-2 flex items-center justify-between">
      <button type="button" aria-label={t.prevMonth} className={MONTH_STEP_CLASS} onClick={() => onStep(-1)}>
        <ChevronLeft size={16} />
      </button>
      <span className="text-sm font-semibold text-zinc-800 dark:text-zinc-100" aria-live="polite">
        {monthTitle(month, locale)}
      </span>
      <button type="button" aria-label={t.nextMonth} className={MONTH_STEP_CLASS} onClick={() => onStep(1)}>
        <ChevronRight size={16} />
      </button>
    </div>
  );
}

function MonthGrid({ month, selectedDate, onPick }: { month: Date; selectedDate: Date; onPick: (date: Date) => void }) {
  const { locale } = useTranslation();
  const days = useMemo(() => buildMonthGrid(month), [month]);
  const weekdays = useMemo(() => weekdayNarrowNames(locale), [locale]);
  const today = new Date();
  return (
    <>
      <div className="grid grid-cols-7 pb-1 text-center text-[11px] font-medium">
        {weekdays.map((name, index) => (
          <span
            key={index}
            className={
              index === 0 ? "text-rose-500" : index === 6 ? "text-blue-500" : "text-zinc-500 dark:text-zinc-400"
            }
          >
            {name}
          </span>
        ))}
      </div>
      <div className="grid grid-cols-7 gap-y-0.5">
        {days.map(({ date, inMonth }) => {
          const isToday = isSameDay(date, today);
          const isSelected = isSameDay(date, selectedDate);
          return (
            <button
              key={date.getTime()}
              type="button"
              aria-label={dayLongName(date, locale)}
              aria-current={isToday ? "date" : undefined}
              aria-pressed={isSelected}
              data-outside-month={inMonth ? undefined : ""}
              className={dayClasses(isToday, isSelected, inMonth)}
              onClick={() => onPick(date)}
            >
              {date.getDate()}
            </button>
          );
        })}
      </div>
    </>
  );
}

/**
 * A month calendar beside an anchor. It is drawn only while the panel is open and the window has
 * the focus and is visible; hidden by a lost focus it comes back in the same place and month.
 */
export default function CalendarPopover({
  open,
  selectedDate,
  anchorRef,
  onPick,
  onGoToToday,
  onClose,
  onPointerEnter,
  onPointerLeave,
  placement = "below-center",
  excludeRefs,
  className,
  dataAttributes,
}: CalendarPopoverProps) {
  const { t } = useTranslation();
  const panelOpen = useOmbreluteOpen();
  const attention = useWindowAttention();
  const shown = open && panelOpen && attention;

  const [month, setMonth] = useState(() => startOfMonth(selectedDate));
  const popoverRef = useRef<HTMLDivElement>(null);

  // Each opening starts at the selected day's month.
  const wasOpen = useRef(false);
  useLayoutEffect(() => {
    if (open && !wasOpen.current) setMonth(startOfMonth(selectedDate));
    wasOpen.current = open;
  }, [open, selectedDate]);

  const position = useAnchoredPosition(shown, anchorRef, popoverRef, placement);

  const insideRefs = useMemo(() => [popoverRef, anchorRef, ...(excludeRefs ?? [])], [anchorRef, excludeRefs]);
  useCloseOnOutsidePressOrEscape(open, insideRefs, onClose, { pressEvent: "mousedown" });

  if (typeof document === "undefined") return null;
  return createPortal(
    <AnimatePresence>
      {shown ? (
        <m.div
          ref={popoverRef}
          role="dialog"
          aria-label={t.openCalendar}
          {...dataAttributes}
          className={`fixed z-[10002] rounded-xl border border-zinc-200/80 bg-white/95 p-3 shadow-popover backdrop-blur-md dark:border-zinc-600/80 dark:bg-zinc-800/95 ${className ?? ""}`}
          style={{ width: CALENDAR_WIDTH, left: position?.left ?? 0, top: position?.top ?? 0, visibility: position ? "visible" : "hidden" }}
          initial={{ opacity: 0, y: -4, scale: 0.98 }}
          animate={{ opacity: 1, y: 0, scale: 1 }}
          exit={{ opacity: 0, y: -4, scale: 0.98 }}
          transition={{ duration: 0.14, ease: EASE_OUT }}
          onPointerEnter={onPointerEnter}
          onPointerLeave={onPointerLeave}
        >
          <MonthHeader month={month} onStep={(months) => setMonth((current) => addMonths(current, months))} />
          <MonthGrid month={month} selectedDate={selectedDate} onPick={onPick} />
          <div className="mt-2 flex justify-end border-t border-zinc-100 pt-2 dark:border-zinc-700">
            <button
              type="button"
              className="rounded-md px-2 py-1 text-xs font-medium text-[#1D4ED8] hover:bg-blue-50 dark:text-blue-300 dark:hover:bg-zinc-700"
              onClick={onGoToToday}
            >
              {t.goToToday}
            </button>
          </div>
        </m.div>
      ) : null}
    </AnimatePresence>,
    document.body,
  );
}
