"use client";

import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { INBOX_DATE_KEY, addDaysToDateKey, getDateKey, isCalendarDateKey, isExistingCalendarDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { getTodosForDateView } from "@/todos/todoDateViews";
import { getDoneTodayTemplateIds, hasScheduledNonPinnedTodos, isTodoActionableForViewDate, type TodosByDate } from "@/todos/todoRecords";
import { useAddTaskDraftSlots } from "@/todos/addTaskDraft";
import { AddTaskControl } from "./AddTaskControl";
import { BOARD_DAY_DRAFT_PREFIX, boardDayDraftSlot } from "./boardDayDrafts";
import { BoardSection } from "./BoardSection";
import { BoardTodoList } from "./BoardTodoList";
import { useIntegratedBoardSectionMap } from "@/data/sectionCollapse";
import { longDayLabel, upcomingDayCaption } from "@/todos/todoDayLabels";
import { useTodoBulkHandlers } from "@/todos/useTodoBulkHandlers";
import { useWidgetSync } from "./WidgetSyncProvider";
import { DAY_SECTION_ESTIMATE_PX, ProgressiveSlice, TODO_ROW_ESTIMATE_PX } from "./ProgressiveSlice";

/**
 * The next three days always, then every later day with an open, unpinned todo that is not a log,
 * and every day ahead whose "Add task" input holds a draft (`draftDays`), so that the draft stays
 * in sight when its day's last todo goes. A drafted day that is today or past by now is not listed:
 * its draft is in the input of the view that shows that day (the Today view's, the planner's).
 */
export function upcomingDayKeys(map: TodosByDate, today: string, draftDays: readonly string[] = []): string[] {
  const next = [1, 2, 3].map((days) => addDaysToDateKey(today, days));
  const later = Object.keys(map).filter(
    (key) => key !== INBOX_DATE_KEY && isCalendarDateKey(key) && key > next[2] && hasScheduledNonPinnedTodos(map, key),
  );
  const drafted = draftDays.filter((key) => isExistingCalendarDateKey(key) && key > today);
  return [...new Set([...next, ...later, ...drafted])].sort();
}

const UPCOMING_DAYS_SLICE = 4;
const estimateDaysPx = (map: TodosByDate, days: readonly string[]) =>
  days.reduce((sum, day) => sum + DAY_SECTION_ESTIMATE_PX + (map[day]?.length ?? 0) * TODO_ROW_ESTIMATE_PX, 0);

export function TodosUpcomingView({ mounted }: { mounted: boolean }) {
  const { t, locale } = useTranslation();
  const { todosByDate, setTodosByDate, addTodo } = useWidgetSync();
  const [today, setToday] = useState(() => getDateKey(new Date()));
  useEffect(() => setToday(getDateKey(new Date())), []);
  const { isSectionOpen, toggleSection, setSectionOpen } = useIntegratedBoardSectionMap("todos-upcoming");
  const draftDays = useAddTaskDraftSlots(BOARD_DAY_DRAFT_PREFIX);
  const days = useMemo(() => upcomingDayKeys(todosByDate, today, draftDays), [todosByDate, today, draftDays]);
  const fades = useTodoBulkHandlers(todosByDate, setTodosByDate);

  return (
    <div data-board-todos-upcoming className="space-y-8 px-12 py-6">
      <ProgressiveSlice items={days} slice={UPCOMING_DAYS_SLICE} estimatePx={(rest) => estimateDaysPx(todosByDate, rest)}>
      {(shown) => shown.map((day) => {
        const done = getDoneTodayTemplateIds(todosByDate, day);
        const todos = getTodosForDateView(todosByDate, day).filter((todo) => isTodoActionableForViewDate(todo, done));
        return (
          <BoardSection
            key={day}
            sectionKey={day}
            title={
              <span className="flex flex-col leading-tight">
                <span>{longDayLabel(day, locale)}</span>
                <span className="text-[12px] font-medium text-zinc-400">{upcomingDayCaption(day, today, locale, t)}</span>
              </span>
            }
            open={mounted && isSectionOpen(day)}
            onToggle={() => toggleSection(day)}
            action={
              <AddTaskControl
                slot={boardDayDraftSlot(day)}
                onAdd={(text) => {
                  addTodo(text, { date: parseDateKeyToLocalDate(day) });
                  setSectionOpen(day, true);
                }}
              />
            }
          >
            <BoardTodoList
              listKey={day}
              viewKey={day}
              postponeTo={addDaysToDateKey(day, 1)}
              todos={todos}
              doneTemplateIds={done}
              fades={fades}
            />
          </BoardSection>
        );
      })}
      </ProgressiveSlice>
    </div>
  );
}
