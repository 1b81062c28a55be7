"use client";

// The three sections the inbox and the planner share: todos with their add field, memos and
// trays with their add buttons. Each opens itself when something is added to it.

import type { ReactNode } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import type { PostItWidget } from "@/data/widgetTypes";
import type { Tray } from "@/trays/trayTypes";
import { AddTaskControl } from "./AddTaskControl";
import { useBoardMemoBulkHandlers } from "./boardMemoBulk";
import { BoardMemoGrid } from "./BoardMemoGrid";
import { BoardSection, SectionAddButton } from "./BoardSection";
import { BoardTrayGrid } from "./BoardTrayGrid";
import { useIntegratedBoardSectionOpen } from "@/data/sectionCollapse";

type SectionProps = { page: "inbox" | "today" };

/** The todo section's frame; the list inside is the view's (the inbox's list, the planner day's widget). */
export function TodoSection({ page, onAdd, children }: SectionProps & { onAdd: (text: string) => void; children: ReactNode }) {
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
      {children}
    </BoardSection>
  );
}

/** `dayKey`: the inbox or the planner's day, whose memo order a drop changes. */
export function MemoSection({ page, memos, onAdd, dayKey }: SectionProps & { memos: readonly PostItWidget[]; onAdd: () => void; dayKey: string }) {
  const { t } = useTranslation();
  const [open, setOpen] = useIntegratedBoardSectionOpen(page, "memo");
  const exiting = useBoardMemoBulkHandlers(memos, page === "inbox" ? { kind: "inbox" } : { kind: "day", key: dayKey });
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
      <BoardTrayGrid key={dayKey} trays={trays} sortKey={dayKey} recordsOpening />
    </BoardSection>
  );
}
