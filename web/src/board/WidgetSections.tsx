"use client";

// The three sections the inbox and the planner share: todos with their add field, memos and
// trays with their add buttons. Each opens itself when something is added to it.

import { useTranslation } from "@/core/i18n/I18nProvider";
import type { Todo } from "@/data/todoRecords";
import type { PostItWidget } from "@/data/widgetTypes";
import type { Tray } from "@/trays/trayTypes";
import { AddTaskControl } from "./AddTaskControl";
import { BoardMemoGrid } from "./BoardMemoGrid";
import { BoardSection, SectionAddButton } from "./BoardSection";
import { BoardTodoList, type BoardTodoActions } from "./BoardTodoList";
import { BoardTrayGrid } from "./BoardTrayGrid";
import { useIntegratedBoardSectionOpen } from "./sectionCollapseStore";

type SectionProps = { page: "inbox" | "today" };

export function TodoSection({ page, todos, actions, onAdd }: SectionProps & { todos: readonly Todo[]; actions: BoardTodoActions; onAdd: (text: string) => void }) {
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
          onAdd={(text) => {
            onAdd(text);
            setOpen(true);
          }}
        />
      }
    >
      <BoardTodoList todos={todos} actions={actions} />
    </BoardSection>
  );
}

export function MemoSection({ page, memos, onAdd }: SectionProps & { memos: readonly PostItWidget[]; onAdd: () => void }) {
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
      <BoardMemoGrid memos={memos} />
    </BoardSection>
  );
}

/** `dayKey` keys the grid, so that another day closes the expanded tray. */
export function TraySection({ page, trays, onAdd, dayKey }: SectionProps & { trays: readonly Tray[]; onAdd: () => void; dayKey: string }) {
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
      <BoardTrayGrid key={dayKey} trays={trays} recordsOpening />
    </BoardSection>
  );
}
