"use client";

import { ChevronDown, ChevronLeft, ChevronRight } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import CalendarPopover from "@/controls/calendar/CalendarPopover";
import { dayLongName, monthTitle } from "@/controls/calendar/calendarMonth";
import { getDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { isEditableTarget, stepPlannerKey, weekDateKeys, wheelDayStep } from "./weekStrip";
import { formatDate } from "@/core/i18n/locales";

export type WeekStripProps = {
  plannerKey: string;
  todayKey: string;
  onPick: (key: string) => void;
  /** A day picked in the month calendar; without it the same as any other pick. */
  onCalendarPick?: (key: string) => void;
};

/**
 * The planner's sticky strip: the month as a calendar button, a way back to today, and the week of
 * the planner date between two buttons that move it by a week. The vertical wheel over the strip
 * moves the date by a day.
 */
export function WeekStrip({ plannerKey, todayKey, onPick, onCalendarPick = onPick }: WeekStripProps) {
  const { t, locale } = useTranslation();
  const stripRef = useRef<HTMLDivElement>(null);
  const monthRef = useRef<HTMLButtonElement>(null);
  const [calendarOpen, setCalendarOpen] = useState(false);
  const plannerDate = parseDateKeyToLocalDate(plannerKey);

  // Held in a ref so the non-passive wheel listener is added once.
  const latest = useRef({ plannerKey, onPick });
  latest.current = { plannerKey, onPick };
  useEffect(() => {
    const strip = stripRef.current;
    if (!strip) return;
    const onWheel = (event: WheelEvent) => {
      const step = wheelDayStep({ deltaX: event.deltaX, deltaY: event.deltaY, editableTarget: isEditableTarget(document.activeElement) });
      if (step === 0) return;
      event.preventDefault();
      latest.current.onPick(stepPlannerKey(latest.current.plannerKey, step));
    };
    strip.addEventListener("wheel", onWheel, { passive: false });
    return () => strip.removeEventListener("wheel", onWheel);
  }, []);

  return (
    // Pressing the strip keeps the selection: its calendar takes the selection along to a day.
    <div ref={stripRef} data-board-week-strip data-multiselect-no-dismiss className="sticky top-0 z-20 border-b border-zinc-100 bg-white/95 px-12 pt-4 pb-3 backdrop-blur dark:border-zinc-800 dark:bg-zinc-900/95">
      <div className="mx-auto max-w-[1100px]">
        <div className="mb-2 flex items-center gap-3">
          <button
            ref={monthRef}
            type="button"
            aria-label={t.openCalendar}
            aria-expanded={calendarOpen}
            onClick={() => setCalendarOpen((open) => !open)}
            className="flex items-center gap-1 rounded-md px-1.5 py-1 text-[17px] font-semibold text-zinc-900 hover:bg-zinc-100 dark:text-zinc-50 dark:hover:bg-zinc-800"
          >
            {monthTitle(plannerDate, locale)}
            <ChevronDown size={16} className="text-zinc-400" />
          </button>
          {plannerKey !== todayKey ? (
            <button type="button" onClick={() => onPick(todayKey)} className="text-[13px] font-medium text-blue-600 hover:underline dark:text-blue-400">
              {t.goToToday}
            </button>
          ) : null}
        </div>
        <div className="flex items-center gap-2">
          <button
            type="button"
            aria-label={t.prevDate}
            onClick={() => onPick(stepPlannerKey(plannerKey, -7))}
            className="flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-zinc-500 hover:bg-zinc-100 dark:hover:bg-zinc-800"
          >
            <ChevronLeft size={18} />
          </button>
          <div className="grid flex-1 grid-cols-7 gap-1">
            {weekDateKeys(plannerKey).map((key) => {
              const date = parseDateKeyToLocalDate(key);
              const isToday = key === todayKey;
              const isPlanner = key === plannerKey;
              return (
                <button
                  key={key}
                  type="button"
                  aria-label={dayLongName(date, locale)}
                  aria-pressed={isPlanner}
                  data-week-day={key}
                  onClick={() => onPick(key)}
                  className={`flex flex-col items-center gap-1 rounded-lg py-1.5 transition-colors ${
                    isPlanner ? "bg-zinc-100 dark:bg-zinc-800" : "hover:bg-zinc-50 dark:hover:bg-zinc-800/60"
                  }`}
                >
                  <span className="text-[11px] text-zinc-500 dark:text-zinc-400">{formatDate(locale, date, { weekday: "short" })}</span>
                  <span
                    className={`flex h-8 w-8 items-center justify-center rounded-full text-[14px] font-semibold ${
                      isToday ? "bg-[#1D4ED8] text-white" : isPlanner ? "text-[#1D4ED8] ring-2 ring-[#1D4ED8] dark:text-blue-300 dark:ring-blue-400" : "text-zinc-800 dark:text-zinc-100"
                    }`}
                  >
                    {date.getDate()}
                  </span>
                </button>
              );
            })}
          </div>
          <button
            type="button"
            aria-label={t.nextDate}
            onClick={() => onPick(stepPlannerKey(plannerKey, 7))}
            className="flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-zinc-500 hover:bg-zinc-100 dark:hover:bg-zinc-800"
          >
            <ChevronRight size={18} />
          </button>
        </div>
      </div>
      <CalendarPopover
        open={calendarOpen}
        selectedDate={plannerDate}
        anchorRef={monthRef}
        onPick={(date) => {
          setCalendarOpen(false);
          onCalendarPick(getDateKey(date));
        }}
        onGoToToday={() => {
          setCalendarOpen(false);
          onPick(todayKey);
        }}
        onClose={() => setCalendarOpen(false)}
      />
    </div>
  );
}
