"use client";

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, arrayMove, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import { restrictToVerticalAxis } from "@/controls/sortable/sortableDrag";
import { sortableDragLockHeightFor } from "@/controls/sortable/useSortableDragLock";
import { useSortableListDrag } from "@/controls/sortable/useSortableListDrag";
import { isRecurringPinnedTemplate, type Todo } from "@/todos/todoRecords";
import { CompletedGroup } from "./CompletedGroup";
import { loadCompletedExpanded, saveCompletedExpanded } from "./completedGroupState";
import { formatTodoDayDate } from "./todoDayLabels";
import { TodoRow } from "./TodoRow";
import { usePinnedSettledMarks } from "./usePinnedSettledMarks";
import { useTodoEditor } from "./useTodoEditor";
import { useTodoTicks } from "./useTodoTicks";

export { CompletedGroup } from "./CompletedGroup";

export type TodoListProps = {
  /** The list's own key: a calendar key or the inbox. */
  dateKey: string;
  /** The view's todos, pinned ones of other days included. */
  todos: readonly Todo[];
  viewDateKey?: string;
  doneTemplateIds?: ReadonlySet<string>;
  hideCompleted?: boolean;
  showScheduledDate?: boolean;
  /** Rows leaving by a bulk move or delete, from the page's todo bulk handlers. */
  movingIds?: ReadonlySet<string>;
  deletingIds?: ReadonlySet<string>;
  onToggle: (id: string) => void;
  onPostpone: (id: string) => void;
  onDelete: (id: string) => void;
  onUpdate: (id: string, text: string) => void;
  onReorderActive: (ids: string[]) => void;
  onTogglePin?: (id: string) => void;
  /** The window whose scroll box a drag resets: the panel (default) or the integrated board. */
  dragWindow?: "panel" | "board";
};

/** The todos of one date view: open rows (sortable), then the collapsible completed group. */
export default function TodoList(props: TodoListProps) {
  const { t, locale } = useTranslation();
  const { dateKey, todos } = props;
  const viewKey = props.viewDateKey ?? dateKey;
  const selection = useMultiSelect();

  const doneTemplateIds = useMemo(() => {
    if (props.doneTemplateIds) return props.doneTemplateIds;
    const done = new Set<string>();
    for (const todo of todos) if (todo.completed && todo.pinnedTemplateId) done.add(todo.pinnedTemplateId);
    return done;
  }, [props.doneTemplateIds, todos]);

  const [completedOpen, setCompletedOpen] = useState(false);
  useEffect(() => setCompletedOpen(loadCompletedExpanded()), []);

  // The latest props, for timers that outlive a render, and for the rows'
  // handlers, which stay the same while the todos change so unchanged rows are not drawn again.
  const latest = useRef(props);
  latest.current = props;
  const latestDoneTemplateIds = useRef(doneTemplateIds);
  latestDoneTemplateIds.current = doneTemplateIds;

  const editor = useTodoEditor(latest, dateKey, viewKey);
  const { settled, showSettled } = usePinnedSettledMarks(todos, doneTemplateIds, viewKey);
  const { ticking, onCheck } = useTodoTicks(latest, latestDoneTemplateIds, viewKey, showSettled);

  const open = useMemo(() => todos.filter((todo) => !todo.completed), [todos]);
  const completed = useMemo(() => todos.filter((todo) => todo.completed), [todos]);
  const openIds = useMemo(() => open.map((todo) => todo.id), [open]);

  const onDragEnd = useCallback((event: DragEndEvent) => {
    const { active, over } = event;
    if (!over || active.id === over.id) return;
    const ids = latest.current.todos.filter((todo) => !todo.completed).map((todo) => todo.id);
    const from = ids.indexOf(String(active.id));
    const to = ids.indexOf(String(over.id));
    if (from < 0 || to < 0) return;
    latest.current.onReorderActive(arrayMove(ids, from, to));
  }, []);
  const { dragLock, dndContextProps } = useSortableListDrag({ window: props.dragWindow ?? "panel", modifier: restrictToVerticalAxis, onDragEnd });

  const scheduledLabel = props.showScheduledDate ? `${t.todoScheduledDateLabel}: ${formatTodoDayDate(dateKey, locale)}` : undefined;
  const { editing } = editor;

  const row = (todo: Todo, sortable: boolean) => {
    const exit = props.deletingIds?.has(todo.id) ? "deleting" : props.movingIds?.has(todo.id) ? "moving" : "none";
    return (
      <TodoRow
        key={todo.id}
        todo={todo}
        sortable={sortable}
        selected={selection.selectedTodoIds.has(todo.id)}
        settled={isRecurringPinnedTemplate(todo) && doneTemplateIds.has(todo.id) && settled.has(todo.id)}
        ticking={ticking.has(todo.id)}
        exit={exit}
        editing={editing?.id === todo.id}
        draft={editing?.id === todo.id ? editing.draft : ""}
        lockHeight={sortableDragLockHeightFor(dragLock, todo.id)}
        scheduledLabel={scheduledLabel}
        onCheck={onCheck}
        onToggleSelect={selection.toggleTodo}
        onTogglePin={props.onTogglePin}
        onStartEdit={editor.startEdit}
        onDraftChange={editor.onDraftChange}
        onEditKey={editor.onEditKey}
        onEditBlur={editor.onEditBlur}
        onEditFocus={editor.onEditFocus}
        onDropText={editor.onDropText}
      />
    );
  };

  const toggleCompleted = () => {
    const next = !completedOpen;
    setCompletedOpen(next);
    saveCompletedExpanded(next);
  };

  return (
    <div data-todo-list={dateKey} className="flex flex-col">
      <DndContext {...dndContextProps}>
        <SortableContext items={openIds} strategy={verticalListSortingStrategy}>
          <ul className="flex flex-col gap-0.5">{open.map((todo) => row(todo, true))}</ul>
        </SortableContext>
      </DndContext>
      {!props.hideCompleted && completed.length > 0 ? (
        <CompletedGroup count={completed.length} open={completedOpen} toggle={toggleCompleted} label={t.completedCount(completed.length)}>
          <ul className="flex flex-col gap-0.5">{completed.map((todo) => row(todo, false))}</ul>
        </CompletedGroup>
      ) : null}
    </div>
  );
}
