"use client";

// The three sections the inbox and the planner share: todos with their add field, memos and
// trays with their add buttons. Each opens itself when something is added to it.

import type { ReactNode } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import type { BulkExit } from "@/controls/selection/bulkExits";
import type { PostItWidget } from "@/data/widgetTypes";
import type { Tray } from "@/trays/trayTypes";
import { AddTaskControl } from "./AddTaskControl";
import { BoardMemoGrid } from "./BoardMemoGrid";
import { BoardSection, SectionAddButton } from "./BoardSection";
import { BoardTrayGrid } from "./BoardTrayGrid";
import { useIntegratedBoardSectionOpen } from "@/data/sectionCollapse";

type SectionProps = { page: "inbox" | "today" };

/** The todo section's frame; the list inside is the view's (the inbox's list, the planner day's widget). */
type BoardTodoSectionProps = SectionProps & {
  onAdd: (text: string) => void;
  /** The draft the section's "Add task" shows: the inbox's, or the planner day's. */
  draftSlot: string;
  /** A draft that "Add task" takes over whenever its own holds none. */
  takesDraftFrom?: string;
  children: ReactNode;
};

export function BoardTodoSection({ page, onAdd, draftSlot, takesDraftFrom, children }: BoardTodoSectionProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useIntegratedBoardSectionOpen(page, "todo");
  return (
    <BoardSection
      sectionKey="todo"
      title={t.integratedBoardSidebarGroupTodos}
      open={open}
      onToggle={() => setOpen(!open)}
      action={
        <AddTaskControl
          slot={draftSlot}
          takesFrom={takesDraftFrom}
          onAdd={(text) => {
            onAdd(text);
            setOpen(true);
          }}
        />
      }
    >
      {children}
    </BoardSection>
  );
}

type BoardMemoSectionProps = SectionProps & {
  memos: readonly PostItWidget[];
  onAdd: () => void;
  /** The inbox or the planner's day, whose memo order a drop changes. */
  dayKey: string;
  /** The cards leaving, from the view's memo bulk handlers. */
  exiting: Readonly<Record<string, BulkExit>>;
};

export function BoardMemoSection({ page, memos, onAdd, dayKey, exiting }: BoardMemoSectionProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useIntegratedBoardSectionOpen(page, "memo");
  return (
    <BoardSection
      sectionKey="memo"
      title={t.integratedBoardSidebarGroupNotes}
      open={open}
      onToggle={() => setOpen(!open)}
      action={
        <SectionAddButton
          label={t.widgetGhostMemoCta}
          onClick={() => {
            onAdd();
            setOpen(true);
          }}
        />
      }
    >
      <BoardMemoGrid memos={memos} exiting={exiting} reorderKey={dayKey} />
    </BoardSection>
  );
}

type BoardTraySectionProps = SectionProps & {
  trays: readonly Tray[];
  onAdd: () => void;
  /** Keys the grid, so that another day closes the expanded tray. */
  dayKey: string;
  /** The trays and items fading out, from the view's tray bulk handlers. */
  fading: ReadonlySet<string>;
};

export function BoardTraySection({ page, trays, onAdd, dayKey, fading }: BoardTraySectionProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useIntegratedBoardSectionOpen(page, "tray");
  return (
    <BoardSection
      sectionKey="tray"
      title={t.integratedBoardSidebarGroupTrays}
      open={open}
      onToggle={() => setOpen(!open)}
      action={
        <SectionAddButton
          label={t.widgetGhostTrayCta}
          onClick={() => {
            onAdd();
            setOpen(true);
          }}
        />
      }
    >
      <BoardTrayGrid key={dayKey} trays={trays} sortKey={dayKey} fading={fading} recordsOpening />
    </BoardSection>
  );
}
