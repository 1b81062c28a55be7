"use client";

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { addDaysToDateKey, getDateKey, parseDateKeyToLocalDate } from "@/data/dateKeys";
import { getPostItsForDateView, getTodosForDateView, getTraysForDateView } from "@/data/dateViews";
import { getDoneTodayTemplateIds, isTodoActionableForViewDate } from "@/data/todoRecords";
import { AddTaskControl } from "./AddTaskControl";
import { BoardMemoGrid } from "./BoardMemoGrid";
import { BoardSection, SectionAddButton } from "./BoardSection";
import { BoardTodoList } from "./BoardTodoList";
import { BoardTrayGrid } from "./BoardTrayGrid";
import { loadBoardSectionOrder, type BoardSectionKind } from "./boardSectionOrder";
import { boardTodoActions } from "./boardTodoActions";
import { useBoardTraysState } from "./boardTrays";
import { useIntegratedBoardSectionOpen } from "./sectionCollapseStore";
import { WeekStrip } from "./WeekStrip";
import { useWidgetSync } from "./WidgetSyncProvider";

export type PlannerViewProps = { plannerKey: string; onPlannerKeyChange: (key: string) => void };

/** One day chosen on the week strip: its todos, memos and trays in the panel's section order. */
export function PlannerView({ plannerKey, onPlannerKeyChange }: PlannerViewProps) {
  const { t } = useTranslation();
  const { todosByDate, setTodosByDate, widgets, addTodo, addPostIt } = useWidgetSync();
  const { trays, addTray } = useBoardTraysState();
  const [order, setOrder] = useState<BoardSectionKind[]>(["todo", "memo", "tray"]);
  const [todayKey, setTodayKey] = useState(plannerKey);
  const scrollRef = useRef<HTMLDivElement>(null);
  const [todoOpen, setTodoOpen] = useIntegratedBoardSectionOpen("today", "todo");
  const [memoOpen, setMemoOpen] = useIntegratedBoardSectionOpen("today", "memo");
  const [trayOpen, setTrayOpen] = useIntegratedBoardSectionOpen("today", "tray");

  useEffect(() => {
    setOrder(loadBoardSectionOrder());
    setTodayKey(getDateKey(new Date()));
  }, []);
  useEffect(() => {
    scrollRef.current?.scrollTo?.({ top: 0 });
  }, [plannerKey]);

  const todos = useMemo(() => {
    const done = getDoneTodayTemplateIds(todosByDate, plannerKey);
    return getTodosForDateView(todosByDate, plannerKey).filter((todo) => isTodoActionableForViewDate(todo, done));
  }, [todosByDate, plannerKey]);
  const memos = useMemo(() => getPostItsForDateView(widgets, plannerKey), [widgets, plannerKey]);
  const dayTrays = useMemo(() => getTraysForDateView(trays, plannerKey), [trays, plannerKey]);
  const actions = useMemo(
    () => boardTodoActions(setTodosByDate, { viewKey: plannerKey, postponeTarget: () => addDaysToDateKey(plannerKey, 1) }),
    [setTodosByDate, plannerKey],
  );

  const sections: Record<BoardSectionKind, ReactNode> = {
    todo: (
      <BoardSection
        key="todo"
        sectionKey="todo"
        title={t.integratedBoardSidebarGroupTodos}
        open={todoOpen}
        onToggle={() => setTodoOpen(!todoOpen)}
        action={
          <AddTaskControl
            onAdd={(text) => {
              addTodo(text, { date: parseDateKeyToLocalDate(plannerKey) });
              setTodoOpen(true);
            }}
          />
        }
      >
        <BoardTodoList todos={todos} actions={actions} />
      </BoardSection>
    ),
    memo: (
      <BoardSection
        key="memo"
        sectionKey="memo"
        title={t.integratedBoardSidebarGroupNotes}
        open={memoOpen}
        onToggle={() => setMemoOpen(!memoOpen)}
        action={
          <SectionAddButton
            label={t.widgetGhostMemoCta}
            onClick={() => {
              addPostIt({ date: plannerKey });
              setMemoOpen(true);
            }}
          />
        }
      >
        <BoardMemoGrid memos={memos} />
      </BoardSection>
    ),
    tray: (
      <BoardSection
        key="tray"
        sectionKey="tray"
        title={t.integratedBoardSidebarGroupTrays}
        open={trayOpen}
        onToggle={() => setTrayOpen(!trayOpen)}
        action={
          <SectionAddButton
            label={t.widgetGhostTrayCta}
            onClick={() => {
              addTray(plannerKey);
              setTrayOpen(true);
            }}
          />
        }
      >
        {/* Keyed by the day, so a new date closes the expanded tray. */}
        <BoardTrayGrid key={plannerKey} trays={dayTrays} recordsOpening />
      </BoardSection>
    ),
  };

  return (
    <div ref={scrollRef} data-board-planner={plannerKey} className="ombrelute-scroll h-full overflow-y-auto">
      <WeekStrip plannerKey={plannerKey} todayKey={todayKey} onPick={onPlannerKeyChange} />
      <div className="space-y-8 px-12 py-6">{order.map((kind) => sections[kind])}</div>
    </div>
  );
}
