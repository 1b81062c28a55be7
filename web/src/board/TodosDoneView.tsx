"use client";

import { Check } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { getDateKey, isCalendarDateKey } from "@/data/dateKeys";
import { removePinnedSettledFade } from "@/todos/pinnedSettledFades";
import { useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import SelectionToggle from "@/controls/selection/SelectionToggle";
import { BULK_DELETE_EXIT_MS, BULK_DELETE_SCALE } from "@/controls/bulkAnimations";
import { isPinnedDailyLog, toggleTodoForView, toggleTodoInKey } from "@/todos/todoRecords";
import { BoardSection, CentredNote } from "./BoardSection";
import { doneMonthLabel, groupDoneTodos, type DoneEntry } from "./doneTodoGroups";
import { shortKeyDate } from "./relativeTime";
import { useIntegratedBoardSectionMap } from "@/data/sectionCollapse";
import { useTodoBulkHandlers } from "@/todos/useTodoBulkHandlers";
import { useWidgetSync } from "./WidgetSyncProvider";
import { SHORT_MONTH_DAY, formatDate } from "@/core/i18n/locales";
import { ProgressiveSlice, TODO_ROW_ESTIMATE_PX } from "./ProgressiveSlice";

/** The accessible name of the filled box, the same in every language. */
const UNTICK_LABEL = "완료 해제";

const DONE_ROWS_SLICE = 60;

export function TodosDoneView({ mounted }: { mounted: boolean }) {
  const { t, locale } = useTranslation();
  const { todosByDate, setTodosByDate } = useWidgetSync();
  const [now, setNow] = useState<Date | null>(null);
  useEffect(() => setNow(new Date()), []);
  const { isSectionOpen, toggleSection } = useIntegratedBoardSectionMap("todos-done");
  const groups = useMemo(() => (now ? groupDoneTodos(todosByDate, now) : []), [todosByDate, now]);
  const { selectedTodoIds, toggleTodo } = useMultiSelect();
  const fades = useTodoBulkHandlers(todosByDate, setTodosByDate);

  if (!mounted || !now) return <CentredNote text={t.notificationsLoading} />;
  if (groups.length === 0) return <CentredNote text={t.noDoneTodos} />;

  const todayKey = getDateKey(now);
  const todayKeyLabel = (key: string) => shortKeyDate(key, locale, t);
  const untick = ({ key, todo }: DoneEntry) => {
    if (isPinnedDailyLog(todo)) {
      if (isCalendarDateKey(key) && todo.pinnedTemplateId) removePinnedSettledFade(key, todo.pinnedTemplateId);
      setTodosByDate((map) => toggleTodoForView(map, key, todo.id));
    } else {
      setTodosByDate((map) => toggleTodoInKey(map, key, todo.id));
    }
  };
  const groupLabel = (group: string) =>
    group === "today" ? t.doneSectionToday : group === "this-week" ? t.doneSectionThisWeek : group === "this-month" ? t.doneSectionThisMonth : doneMonthLabel(group, locale);

  return (
    <div data-board-todos-done className="space-y-8 px-12 py-6">
      {groups.map(({ group, entries }) => (
        <BoardSection key={group} sectionKey={group} title={groupLabel(group)} open={isSectionOpen(group)} onToggle={() => toggleSection(group)}>
          <ProgressiveSlice items={entries} slice={DONE_ROWS_SLICE} estimatePx={(rest) => rest.length * TODO_ROW_ESTIMATE_PX}>
          {(shown) => (
          <ul className="space-y-0.5">
            {shown.map((entry) => {
              const scheduled = `${t.todoScheduledDateLabel}: ${todayKeyLabel(entry.key)}`;
              const textTooltip = group === "today" && isCalendarDateKey(entry.key) && entry.key !== todayKey ? scheduled : undefined;
              return (
                <li
                  key={entry.todo.id}
                  data-board-done-todo={entry.todo.id}
                  data-widget="todo"
                  className={`group relative flex min-h-9 items-center gap-2.5 rounded-md px-2 pr-12 hover:bg-zinc-50 dark:hover:bg-zinc-800/60 ${
                    selectedTodoIds.has(entry.todo.id) ? "bg-zinc-100 dark:bg-zinc-800" : ""
                  }`}
                  style={
                    fades.deleting.has(entry.todo.id)
                      ? { opacity: 0, transform: `scale(${BULK_DELETE_SCALE})`, transition: `opacity ${BULK_DELETE_EXIT_MS}ms ease-out, transform ${BULK_DELETE_EXIT_MS}ms ease-out` }
                      : undefined
                  }
                >
                  <button
                    type="button"
                    role="checkbox"
                    aria-checked
                    aria-label={UNTICK_LABEL}
                    onClick={() => untick(entry)}
                    className="flex h-[18px] w-[18px] shrink-0 items-center justify-center rounded-[5px] border border-blue-600 bg-blue-600 text-white"
                  >
                    <Check size={12} strokeWidth={3} />
                  </button>
                  {group !== "today" ? (
                    <span title={scheduled} className="shrink-0 text-[12px] font-medium text-blue-600 dark:text-blue-400">
                      {formatDate(locale, new Date(entry.completedMs), SHORT_MONTH_DAY)}
                    </span>
                  ) : null}
                  <span title={textTooltip} className="min-w-0 flex-1 truncate text-[14px] text-zinc-400 line-through">
                    {entry.todo.text}
                  </span>
                  <SelectionToggle selected={selectedTodoIds.has(entry.todo.id)} toggle={() => toggleTodo(entry.todo.id)} />
                </li>
              );
            })}
          </ul>
          )}
          </ProgressiveSlice>
        </BoardSection>
      ))}
    </div>
  );
}
