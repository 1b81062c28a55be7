"use client";

import { useMemo } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { INBOX_DATE_KEY } from "@/data/dateKeys";
import { mergePinnedFirst } from "@/data/dateViews";
import { AddTaskControl } from "./AddTaskControl";
import { BoardMemoGrid } from "./BoardMemoGrid";
import { BoardSection, SectionAddButton } from "./BoardSection";
import { BoardTodoList } from "./BoardTodoList";
import { BoardTrayGrid } from "./BoardTrayGrid";
import { boardTodoActions } from "./boardTodoActions";
import { useBoardTraysState } from "./boardTrays";
import { useIntegratedBoardSectionOpen } from "./sectionCollapseStore";
import { useWidgetSync } from "./WidgetSyncProvider";

const isPinned = (item: { pinned?: boolean }) => item.pinned === true;

/** Everything without a date: the inbox's todos, memos and trays, pinned ones first. */
export function InboxView() {
  const { t } = useTranslation();
  const { todosByDate, setTodosByDate, inboxPostIts, addInboxTodo, addPostItToInbox } = useWidgetSync();
  const { trays, addTray } = useBoardTraysState();
  const [todoOpen, setTodoOpen] = useIntegratedBoardSectionOpen("inbox", "todo");
  const [memoOpen, setMemoOpen] = useIntegratedBoardSectionOpen("inbox", "memo");
  const [trayOpen, setTrayOpen] = useIntegratedBoardSectionOpen("inbox", "tray");

  const todos = useMemo(
    () => mergePinnedFirst((todosByDate[INBOX_DATE_KEY] ?? []).filter((todo) => !todo.completed), [], (todo) => Boolean(todo.pinned)),
    [todosByDate],
  );
  const memos = useMemo(() => mergePinnedFirst(inboxPostIts, [], isPinned), [inboxPostIts]);
  const inboxTrays = useMemo(() => mergePinnedFirst(trays.filter((tray) => tray.dateKey === INBOX_DATE_KEY), [], isPinned), [trays]);
  const actions = useMemo(() => boardTodoActions(setTodosByDate, { viewKey: INBOX_DATE_KEY, toggleInOwnKey: true }), [setTodosByDate]);

  return (
    <div data-board-inbox className="space-y-8 px-12 py-6">
      <BoardSection
        sectionKey="todo"
        title={t.integratedBoardSidebarGroupTodos}
        open={todoOpen}
        onToggle={() => setTodoOpen(!todoOpen)}
        action={
          <AddTaskControl
            onAdd={(text) => {
              addInboxTodo(text);
              setTodoOpen(true);
            }}
          />
        }
      >
        <BoardTodoList todos={todos} actions={actions} />
      </BoardSection>
      <BoardSection
        sectionKey="memo"
        title={t.integratedBoardSidebarGroupNotes}
        open={memoOpen}
        onToggle={() => setMemoOpen(!memoOpen)}
        action={
          <SectionAddButton
            label={t.widgetGhostMemoCta}
            onClick={() => {
              addPostItToInbox();
              setMemoOpen(true);
            }}
          />
        }
      >
        <BoardMemoGrid memos={memos} />
      </BoardSection>
      <BoardSection
        sectionKey="tray"
        title={t.integratedBoardSidebarGroupTrays}
        open={trayOpen}
        onToggle={() => setTrayOpen(!trayOpen)}
        action={
          <SectionAddButton
            label={t.widgetGhostTrayCta}
            onClick={() => {
              addTray(INBOX_DATE_KEY);
              setTrayOpen(true);
            }}
          />
        }
      >
        <BoardTrayGrid trays={inboxTrays} recordsOpening />
      </BoardSection>
    </div>
  );
}
