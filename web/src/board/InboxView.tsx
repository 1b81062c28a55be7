"use client";

import { useMemo } from "react";
import type { BulkScope } from "@/controls/selection/bulkHandlers";
import { useTodoBulkHandlers } from "@/todos/useTodoBulkHandlers";
import { INBOX_DATE_KEY } from "@/data/dateKeys";
import { mergePinnedFirst } from "@/data/dateViews";
import { useTraySync } from "@/trays/TraySyncProvider";
import { useTrayBulkHandlers } from "@/trays/useTrayBulkHandlers";
import { BoardTodoList } from "./BoardTodoList";
import { BoardMemoSection, BoardTodoSection, BoardTraySection } from "./WidgetSections";
import { useBoardMemoBulkHandlers, useWidgetSync } from "./WidgetSyncProvider";

const isPinned = (item: { pinned?: boolean }) => item.pinned === true;
const INBOX: BulkScope = { kind: "inbox" };

/** Everything without a date: the inbox's todos, memos and trays, pinned ones first. */
export function InboxView() {
  const { todosByDate, setTodosByDate, inboxPostIts, addInboxTodo, addPostItToInbox } = useWidgetSync();
  // The view, not its lists, answers the bulk bar: a collapsed section draws none.
  const todoFades = useTodoBulkHandlers(todosByDate, setTodosByDate);
  const memoExits = useBoardMemoBulkHandlers(INBOX);
  const trayFading = useTrayBulkHandlers(INBOX);
  const { trays, addTrayToInbox } = useTraySync();

  const todos = useMemo(
    () => mergePinnedFirst((todosByDate[INBOX_DATE_KEY] ?? []).filter((todo) => !todo.completed), [], isPinned),
    [todosByDate],
  );
  const memos = useMemo(() => mergePinnedFirst(inboxPostIts, [], isPinned), [inboxPostIts]);
  const inboxTrays = useMemo(() => mergePinnedFirst(trays.filter((tray) => tray.dateKey === INBOX_DATE_KEY), [], isPinned), [trays]);

  return (
    <div data-board-inbox className="space-y-8 px-12 py-6">
      <BoardTodoSection page="inbox" draftSlot="board-inbox" onAdd={(text) => addInboxTodo(text)}>
        <BoardTodoList listKey={INBOX_DATE_KEY} viewKey={INBOX_DATE_KEY} toggleInOwnKey todos={todos} fades={todoFades} />
      </BoardTodoSection>
      <BoardMemoSection page="inbox" dayKey={INBOX_DATE_KEY} memos={memos} exiting={memoExits} onAdd={() => addPostItToInbox()} />
      <BoardTraySection page="inbox" dayKey={INBOX_DATE_KEY} trays={inboxTrays} fading={trayFading} onAdd={() => addTrayToInbox()} />
    </div>
  );
}
