"use client";

import { useMemo } from "react";
import { INBOX_DATE_KEY } from "@/data/dateKeys";
import { mergePinnedFirst } from "@/data/dateViews";
import { useTraySync } from "@/trays/TraySyncProvider";
import { BoardTodoList } from "./BoardTodoList";
import { useViewTodoBulkHandlers } from "./useViewTodoBulkHandlers";
import { MemoSection, TodoSection, TraySection } from "./WidgetSections";
import { useWidgetSync } from "./WidgetSyncProvider";

const isPinned = (item: { pinned?: boolean }) => item.pinned === true;

/** Everything without a date: the inbox's todos, memos and trays, pinned ones first. */
export function InboxView() {
  const { todosByDate, setTodosByDate, inboxPostIts, addInboxTodo, addPostItToInbox } = useWidgetSync();
  // The view, not the list, answers the bulk bar: a collapsed todo section draws no list.
  const todoFades = useViewTodoBulkHandlers(todosByDate, setTodosByDate);
  const { trays, addTrayToInbox } = useTraySync();

  const todos = useMemo(
    () => mergePinnedFirst((todosByDate[INBOX_DATE_KEY] ?? []).filter((todo) => !todo.completed), [], isPinned),
    [todosByDate],
  );
  const memos = useMemo(() => mergePinnedFirst(inboxPostIts, [], isPinned), [inboxPostIts]);
  const inboxTrays = useMemo(() => mergePinnedFirst(trays.filter((tray) => tray.dateKey === INBOX_DATE_KEY), [], isPinned), [trays]);

  return (
    <div data-board-inbox className="space-y-8 px-12 py-6">
      <TodoSection page="inbox" onAdd={(text) => addInboxTodo(text)}>
        <BoardTodoList listKey={INBOX_DATE_KEY} viewKey={INBOX_DATE_KEY} toggleInOwnKey todos={todos} viewFades={todoFades} />
      </TodoSection>
      <MemoSection page="inbox" dayKey={INBOX_DATE_KEY} memos={memos} onAdd={() => addPostItToInbox()} />
      <TraySection page="inbox" dayKey={INBOX_DATE_KEY} trays={inboxTrays} onAdd={() => addTrayToInbox()} />
    </div>
  );
}
