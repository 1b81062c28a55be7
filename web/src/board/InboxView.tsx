"use client";

import { useMemo } from "react";
import { INBOX_DATE_KEY } from "@/data/dateKeys";
import { mergePinnedFirst } from "@/data/dateViews";
import { boardTodoActions } from "./boardTodoActions";
import { useBoardTraysState } from "./boardTrays";
import { MemoSection, TodoSection, TraySection } from "./WidgetSections";
import { useWidgetSync } from "./WidgetSyncProvider";

const isPinned = (item: { pinned?: boolean }) => item.pinned === true;

/** Everything without a date: the inbox's todos, memos and trays, pinned ones first. */
export function InboxView() {
  const { todosByDate, setTodosByDate, inboxPostIts, addInboxTodo, addPostItToInbox } = useWidgetSync();
  const { trays, addTray } = useBoardTraysState();

  const todos = useMemo(
    () => mergePinnedFirst((todosByDate[INBOX_DATE_KEY] ?? []).filter((todo) => !todo.completed), [], isPinned),
    [todosByDate],
  );
  const memos = useMemo(() => mergePinnedFirst(inboxPostIts, [], isPinned), [inboxPostIts]);
  const inboxTrays = useMemo(() => mergePinnedFirst(trays.filter((tray) => tray.dateKey === INBOX_DATE_KEY), [], isPinned), [trays]);
  const actions = useMemo(() => boardTodoActions(setTodosByDate, { viewKey: INBOX_DATE_KEY, toggleInOwnKey: true }), [setTodosByDate]);

  return (
    <div data-board-inbox className="space-y-8 px-12 py-6">
      <TodoSection page="inbox" todos={todos} actions={actions} onAdd={(text) => addInboxTodo(text)} />
      <MemoSection page="inbox" memos={memos} onAdd={() => addPostItToInbox()} />
      <TraySection page="inbox" dayKey={INBOX_DATE_KEY} trays={inboxTrays} onAdd={() => addTray(INBOX_DATE_KEY)} />
    </div>
  );
}
