"use client";

import { useTranslation } from "@/core/i18n/I18nProvider";
import type { BoardViewId } from "./boardViews";
import { BoardViewSelection } from "./BoardViewSelection";
import { InboxView } from "./InboxView";
import { NotesHistoryView, NotesRecentView } from "./NoteListViews";
import { PlannerView } from "./PlannerView";
import { TodosDoneView } from "./TodosDoneView";
import { TodosTodayView } from "./TodosTodayView";
import { TodosUpcomingView } from "./TodosUpcomingView";
import { TraysHistoryView, TraysRecentView } from "./TrayListViews";

export type BoardMainProps = {
  view: BoardViewId | string;
  mounted: boolean;
  plannerKey: string;
  onPlannerKeyChange: (key: string) => void;
};

function ListView({ view, mounted }: { view: string; mounted: boolean }) {
  const { t } = useTranslation();
  switch (view) {
    case "inbox":
      return <InboxView />;
    case "todos-today":
      return <TodosTodayView mounted={mounted} />;
    case "todos-upcoming":
      return <TodosUpcomingView mounted={mounted} />;
    case "todos-done":
      return <TodosDoneView mounted={mounted} />;
    case "notes-recent":
      return <NotesRecentView mounted={mounted} />;
    case "notes-history":
      return <NotesHistoryView mounted={mounted} />;
    case "trays-recent":
      return <TraysRecentView mounted={mounted} />;
    case "trays-history":
      return <TraysHistoryView mounted={mounted} />;
    default:
      return (
        <div className="p-4">
          <p className="text-sm leading-relaxed text-zinc-600 dark:text-zinc-400">{t.integratedBoardMainPlaceholder}</p>
        </div>
      );
  }
}

/**
 * The board's main area: the planner with its own scrolling, every other view in the kept scroll
 * box. Each view has its own selection, so switching views drops it.
 */
export function BoardMain({ view, mounted, plannerKey, onPlannerKeyChange }: BoardMainProps) {
  return (
    <BoardViewSelection key={view} hideMove={view === "todos-done"}>
      {view === "today" ? (
        <PlannerView plannerKey={plannerKey} onPlannerKeyChange={onPlannerKeyChange} />
      ) : (
        <div className="ombrelute-scroll h-full overflow-y-auto" data-integrated-board-scroll>
          <ListView view={view} mounted={mounted} />
        </div>
      )}
    </BoardViewSelection>
  );
}
