"use client";

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { getDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { getPostItsForDateView, getTraysForDateView } from "@/data/dateViews";
import { selectionSize, useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import { useTodoBulkHandlers } from "@/todos/useTodoBulkHandlers";
import TodoWidget from "@/todos/TodoWidget";
import { useTraySync } from "@/trays/TraySyncProvider";
import { useTrayBulkHandlers } from "@/trays/useTrayBulkHandlers";
import { BOARD_SECTION_IDS, loadBoardSectionOrder, type BoardSectionId } from "@/panel/sectionOrder";
import { useMoveSelectionToDay } from "./BoardViewSelection";
import { UNDATED_PLANNER_DRAFT, boardDayDraftSlot } from "./boardDayDrafts";
import { WeekStrip } from "./WeekStrip";
import { BoardMemoSection, BoardTodoSection, BoardTraySection } from "./WidgetSections";
import { useBoardMemoBulkHandlers, useWidgetSync } from "./WidgetSyncProvider";

export type PlannerViewProps = { plannerKey: string; onPlannerKeyChange: (key: string) => void };

/** One day chosen on the week strip: its todos, memos and trays in the panel's section order. */
export function PlannerView({ plannerKey, onPlannerKeyChange }: PlannerViewProps) {
  const { todosByDate, setTodosByDate, widgets, addTodo, addPostIt } = useWidgetSync();
  const plannerDate = useMemo(() => parseDateKeyToLocalDate(plannerKey), [plannerKey]);
  const { trays, addTrayForDate } = useTraySync();
  const [order, setOrder] = useState<BoardSectionId[]>([...BOARD_SECTION_IDS]);
  const [todayKey, setTodayKey] = useState(plannerKey);
  const scrollRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setOrder(loadBoardSectionOrder());
    setTodayKey(getDateKey(new Date()));
  }, []);
  // Another day starts with nothing selected, at the top.
  const selection = useMultiSelect();
  const { clearSelection } = selection;
  useEffect(() => {
    clearSelection();
    scrollRef.current?.scrollTo?.({ top: 0 });
  }, [plannerKey, clearSelection]);
  // The strip's calendar takes the selection along to the picked day; a refused move stays on
  // this day with the selection kept.
  const moveSelectionToDay = useMoveSelectionToDay();
  const pickInCalendar = (key: string) => {
    if (selectionSize(selection) === 0) onPlannerKeyChange(key);
    else
      void moveSelectionToDay(key).then((moved) => {
        if (moved) onPlannerKeyChange(key);
      });
  };

  // The view, not the day's lists, answers the bulk bar: a collapsed section draws none.
  const scope = useMemo(() => ({ kind: "day", key: plannerKey }) as const, [plannerKey]);
  const todoFades = useTodoBulkHandlers(todosByDate, setTodosByDate);
  const memoExits = useBoardMemoBulkHandlers(scope);
  const trayFading = useTrayBulkHandlers(scope);
  const memos = useMemo(() => getPostItsForDateView(widgets, plannerKey), [widgets, plannerKey]);
  const dayTrays = useMemo(() => getTraysForDateView(trays, plannerKey), [trays, plannerKey]);

  const sections: Record<BoardSectionId, ReactNode> = {
    todo: (
      <BoardTodoSection
        key="todo"
        page="today"
        onAdd={(text) => addTodo(text, { date: plannerDate })}
        draftSlot={boardDayDraftSlot(plannerKey)}
        takesDraftFrom={UNDATED_PLANNER_DRAFT}
      >
        <div data-widget="todo">
          <TodoWidget currentDate={plannerDate} todos={todosByDate} setTodos={setTodosByDate} hideDateController hideCompleted noPadding boardWindow fades={todoFades} />
        </div>
      </BoardTodoSection>
    ),
    memo: <BoardMemoSection key="memo" page="today" dayKey={plannerKey} memos={memos} exiting={memoExits} onAdd={() => addPostIt({ date: plannerKey })} />,
    tray: <BoardTraySection key="tray" page="today" dayKey={plannerKey} trays={dayTrays} fading={trayFading} onAdd={() => addTrayForDate(plannerKey)} />,
  };

  return (
    <div ref={scrollRef} data-board-planner={plannerKey} className="ombrelute-scroll h-full overflow-y-auto" data-integrated-board-scroll>
      <WeekStrip plannerKey={plannerKey} todayKey={todayKey} onPick={onPlannerKeyChange} onCalendarPick={pickInCalendar} />
      <div className="space-y-8 px-12 py-6">{order.map((kind) => sections[kind])}</div>
    </div>
  );
}
