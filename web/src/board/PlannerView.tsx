"use client";

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { getDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { getPostItsForDateView, getTraysForDateView } from "@/data/dateViews";
import { useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import TodoWidget from "@/panel/todos/TodoWidget";
import { useTraySync } from "@/trays/TraySyncProvider";
import { loadBoardSectionOrder, type BoardSectionKind } from "./boardSectionOrder";
import { useMoveSelectionToDay } from "./BoardViewSelection";
import { useViewTodoBulkHandlers } from "./useViewTodoBulkHandlers";
import { WeekStrip } from "./WeekStrip";
import { MemoSection, TodoSection, TraySection } from "./WidgetSections";
import { useWidgetSync } from "./WidgetSyncProvider";

export type PlannerViewProps = { plannerKey: string; onPlannerKeyChange: (key: string) => void };

/** One day chosen on the week strip: its todos, memos and trays in the panel's section order. */
export function PlannerView({ plannerKey, onPlannerKeyChange }: PlannerViewProps) {
  const { todosByDate, setTodosByDate, widgets, addTodo, addPostIt } = useWidgetSync();
  const plannerDate = useMemo(() => parseDateKeyToLocalDate(plannerKey), [plannerKey]);
  const { trays, addTrayForDate } = useTraySync();
  const [order, setOrder] = useState<BoardSectionKind[]>(["todo", "memo", "tray"]);
  const [todayKey, setTodayKey] = useState(plannerKey);
  const scrollRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setOrder(loadBoardSectionOrder());
    setTodayKey(getDateKey(new Date()));
  }, []);
  // Another day starts with nothing selected, at the top.
  const { clearSelection } = useMultiSelect();
  useEffect(() => {
    clearSelection();
    scrollRef.current?.scrollTo?.({ top: 0 });
  }, [plannerKey, clearSelection]);
  // The strip's calendar takes the selection along to the picked day.
  const moveSelectionToDay = useMoveSelectionToDay();
  const pickInCalendar = (key: string) => void moveSelectionToDay(key).then(() => onPlannerKeyChange(key));

  // The view, not the day's list, answers the bulk bar: a collapsed todo section draws no list.
  const todoFades = useViewTodoBulkHandlers(todosByDate, setTodosByDate);
  const memos = useMemo(() => getPostItsForDateView(widgets, plannerKey), [widgets, plannerKey]);
  const dayTrays = useMemo(() => getTraysForDateView(trays, plannerKey), [trays, plannerKey]);

  const sections: Record<BoardSectionKind, ReactNode> = {
    todo: (
      <TodoSection key="todo" page="today" onAdd={(text) => addTodo(text, { date: plannerDate })}>
        <div data-widget="todo">
          <TodoWidget currentDate={plannerDate} todos={todosByDate} setTodos={setTodosByDate} hideDateController hideCompleted noPadding boardWindow fades={todoFades} />
        </div>
      </TodoSection>
    ),
    memo: <MemoSection key="memo" page="today" dayKey={plannerKey} memos={memos} onAdd={() => addPostIt({ date: plannerKey })} />,
    tray: <TraySection key="tray" page="today" dayKey={plannerKey} trays={dayTrays} onAdd={() => addTrayForDate(plannerKey)} />,
  };

  return (
    <div ref={scrollRef} data-board-planner={plannerKey} className="ombrelute-scroll h-full overflow-y-auto" data-integrated-board-scroll>
      <WeekStrip plannerKey={plannerKey} todayKey={todayKey} onPick={onPlannerKeyChange} onCalendarPick={pickInCalendar} />
      <div className="space-y-8 px-12 py-6">{order.map((kind) => sections[kind])}</div>
    </div>
  );
}
