"use client";

import { Pin } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { INBOX_DATE_KEY, addDaysToDateKey, getDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { getDoneTodayTemplateIds, isTodoActionableForViewDate, type Todo, type TodosByDate } from "@/todos/todoRecords";
import { AddTaskControl } from "./AddTaskControl";
import { UNDATED_TODAY_VIEW_DRAFT, boardDayDraftSlot } from "./boardDayDrafts";
import { BoardSection, EmptyBox } from "./BoardSection";
import { BoardTodoList } from "./BoardTodoList";
import { useIntegratedBoardSectionOpen } from "@/data/sectionCollapse";
import { TodoDayCollapseHeader, TodoDayNestedLabel, getTodoDayLabelParts } from "@/todos/todoDayLabels";
import { useTodoBulkHandlers } from "@/todos/useTodoBulkHandlers";
import { useWidgetSync } from "./WidgetSyncProvider";
import { DAY_LABEL_ESTIMATE_PX, ProgressiveSlice, TODO_ROW_ESTIMATE_PX } from "./ProgressiveSlice";

type KeyedTodos = { key: string; todos: Todo[] };

/** What needs doing today: open pinned todos by key, today's own, and earlier days' open todos. */
export function todosTodaySections(map: TodosByDate, today: string): { pinned: KeyedTodos[]; today: Todo[]; overdue: KeyedTodos[] } {
  const done = getDoneTodayTemplateIds(map, today);
  const actionable = (todo: Todo) => isTodoActionableForViewDate(todo, done);
  const keys = Object.keys(map)
    .filter((key) => key !== INBOX_DATE_KEY)
    .sort();
  const pinned = keys
    .map((key) => ({ key, todos: map[key].filter((todo) => todo.pinned && actionable(todo)) }))
    .filter((block) => block.todos.length > 0);
  const overdue = keys
    .filter((key) => key < today)
    .map((key) => ({ key, todos: map[key].filter((todo) => !todo.pinned && actionable(todo)) }))
    .filter((block) => block.todos.length > 0);
  return { pinned, today: (map[today] ?? []).filter((todo) => !todo.pinned && actionable(todo)), overdue };
}

const OVERDUE_DAYS_SLICE = 3;
const estimateBlocksPx = (blocks: readonly KeyedTodos[]) =>
  blocks.reduce((sum, block) => sum + DAY_LABEL_ESTIMATE_PX + block.todos.length * TODO_ROW_ESTIMATE_PX, 0);

export function TodosTodayView({ mounted }: { mounted: boolean }) {
  const { t, locale } = useTranslation();
  const { todosByDate, setTodosByDate, addTodo } = useWidgetSync();
  const [today, setToday] = useState(() => getDateKey(new Date()));
  useEffect(() => setToday(getDateKey(new Date())), []);
  const [pinnedOpen, setPinnedOpen] = useIntegratedBoardSectionOpen("todos-today", "pinned");
  const [todayOpen, setTodayOpen] = useIntegratedBoardSectionOpen("todos-today", "today");
  const [overdueOpen, setOverdueOpen] = useIntegratedBoardSectionOpen("todos-today", "overdue");

  const sections = useMemo(() => todosTodaySections(todosByDate, today), [todosByDate, today]);
  const done = useMemo(() => getDoneTodayTemplateIds(todosByDate, today), [todosByDate, today]);
  const fades = useTodoBulkHandlers(todosByDate, setTodosByDate);
  const overdueCount = sections.overdue.reduce((sum, block) => sum + block.todos.length, 0);

  return (
    <div data-board-todos-today className="space-y-8 px-12 py-6">
      <BoardSection
        sectionKey="pinned"
        icon={<Pin size={15} className="text-zinc-500" />}
        title={t.pinnedSection}
        open={mounted && pinnedOpen}
        onToggle={() => setPinnedOpen(!pinnedOpen)}
      >
        {sections.pinned.length === 0 ? (
          <EmptyBox text={t.noPinnedTodos} />
        ) : (
          <div className="space-y-2">
            {sections.pinned.map((block) => (
              <BoardTodoList
                key={block.key}
                listKey={block.key}
                viewKey={today}
                postponeTo={today}
                postponeFromListKey
                todos={block.todos}
                doneTemplateIds={done}
                showScheduledDate={block.key !== today}
                fades={fades}
              />
            ))}
          </div>
        )}
      </BoardSection>
      <BoardSection
        sectionKey="today"
        header={
          <TodoDayCollapseHeader parts={getTodoDayLabelParts(today, today, locale, t)} open={mounted && todayOpen} toggle={() => setTodayOpen(!todayOpen)} />
        }
        open={mounted && todayOpen}
        onToggle={() => setTodayOpen(!todayOpen)}
        action={
          <AddTaskControl
            slot={boardDayDraftSlot(today)}
            takesFrom={UNDATED_TODAY_VIEW_DRAFT}
            onAdd={(text) => {
              addTodo(text, { date: parseDateKeyToLocalDate(today) });
              setTodayOpen(true);
            }}
          />
        }
      >
        <BoardTodoList
          listKey={today}
          viewKey={today}
          postponeTo={addDaysToDateKey(today, 1)}
          todos={sections.today}
          doneTemplateIds={done}
          fades={fades}
        />
      </BoardSection>
      {overdueCount > 0 ? (
        <BoardSection
          sectionKey="overdue"
          title={`${t.overdueSection} (${overdueCount})`}
          open={mounted && overdueOpen}
          onToggle={() => setOverdueOpen(!overdueOpen)}
        >
          <div className="space-y-4">
            <ProgressiveSlice items={sections.overdue} slice={OVERDUE_DAYS_SLICE} estimatePx={estimateBlocksPx}>
            {(shown) => shown.map((block) => (
              <div key={block.key} data-board-overdue-day={block.key}>
                <div className="mb-1">
                  <TodoDayNestedLabel dateKey={block.key} todayKey={today} locale={locale} t={t} />
                </div>
                <BoardTodoList listKey={block.key} viewKey={today} postponeTo={today} todos={block.todos} doneTemplateIds={done} fades={fades} />
              </div>
            ))}
            </ProgressiveSlice>
          </div>
        </BoardSection>
      ) : null}
    </div>
  );
}
