"use client";

import { memo, useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { Plus } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { requestFrame } from "@/core/frames";
import { useExternalContentDrop } from "@/controls/contentDrop/useExternalContentDrop";
import { getDateKey } from "@/data/dateKeys";
import { getTodosForDateView } from "@/todos/todoDateViews";
import { holdPendingAdd } from "@/todos/pendingAdds";
import { usePendingEdit } from "@/data/pendingEdits";
import { newTodoId } from "@/todos/todoRecords";
import type { TodoFades } from "@/todos/useTodoBulkHandlers";
import { useIntegratedBoardSectionOpen } from "@/data/sectionCollapse";
import type { TodosByDate } from "@/todos/todoRecords";
import { useBoardSectionReorderDrag } from "@/controls/sortable/BoardSectionReorderDrag";
import { externalPayloadTextForTodo, hasReadableExternalDropTypes, insertTodoDropText } from "@/controls/contentDrop/externalDrop";
import { SectionBody, SectionCollapseButton, SectionDragHandleButton, SectionPreviewHeader, type SectionDragHandle } from "@/controls/BoardSectionFrame";
import TodoListBoardDragPreview from "./TodoListBoardDragPreview";
import TodoWidget, { addTaskToDate } from "./TodoWidget";

export type TodoSectionProps = {
  currentDate: Date;
  setCurrentDate: (date: Date) => void;
  todos: TodosByDate;
  setTodos: Dispatch<SetStateAction<TodosByDate>>;
  dragHandle?: SectionDragHandle;
  /** The page's todo bulk handlers' fades: the page answers the bulk bar for this section. */
  fades?: TodoFades;
};

/** The panel's todo section: its header with the add-task entry, and the day's todo list. */
function TodoSection(props: TodoSectionProps) {
  const { t } = useTranslation();
  const reordering = useBoardSectionReorderDrag();
  const [open, setOpen] = useIntegratedBoardSectionOpen("ombrelute", "todo", true);
  const [adding, setAdding] = useState(false);
  const [text, setTextState] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!adding) return;
    return requestFrame(() => inputRef.current?.focus({ preventScroll: true }));
  }, [adding]);

  // Tasks go straight to the store, so the section's list need not be drawn (it is not while the
  // section is collapsed).
  const latest = useRef(props);
  latest.current = props;
  const add = useCallback(
    (value: string, date: Date = latest.current.currentDate, id?: string) => {
      if (!value.trim()) return;
      if (!open) setOpen(true);
      addTaskToDate(latest.current.setTodos, date, value, "ombrelute", id);
    },
    [open, setOpen],
  );

  // The typed text, read by the ways out that run between renders. Whatever way the input is
  // left (Enter, blur, another day, the page leaving, the panel closing) adds it once; Escape
  // throws it away. It is also held in storage with the id the task will have, for a way out the
  // page never sees (the tray menu's quit); the next start adds it unless it was stored.
  const textRef = useRef("");
  const draft = useRef({ id: newTodoId(), createdAt: Date.now() });
  const setText = useCallback((value: string | ((current: string) => string)) => {
    const next = typeof value === "function" ? value(textRef.current) : value;
    if (!textRef.current.trim()) draft.current = { id: newTodoId(), createdAt: Date.now() };
    textRef.current = next;
    setTextState(next);
    holdPendingAdd("panel", { ...draft.current, text: next, dateKey: getDateKey(latest.current.currentDate) });
  }, []);
  const commit = useCallback(
    (date?: Date) => {
      const value = textRef.current;
      if (!value.trim()) return;
      textRef.current = "";
      setTextState("");
      add(value, date, draft.current.id);
      draft.current = { id: newTodoId(), createdAt: Date.now() };
      holdPendingAdd("panel", null);
    },
    [add],
  );
  // Escape: the typed text is dropped, also from storage, and the input closes.
  const discard = useCallback(() => {
    textRef.current = "";
    setTextState("");
    draft.current = { id: newTodoId(), createdAt: Date.now() };
    holdPendingAdd("panel", null);
    setAdding(false);
  }, []);
  const commitRef = useRef(commit);
  commitRef.current = commit;
  // A new day, or the section going away, adds what was typed to the day it was typed on.
  const dateKey = getDateKey(props.currentDate);
  useEffect(() => {
    const date = latest.current.currentDate;
    return () => commitRef.current(date);
  }, [dateKey]);
  // After the dated add above, so a section going away has added to its own day already.
  usePendingEdit(() => commit());

  const headerDrop = useExternalContentDrop({
    enabled: !reordering,
    onCapture: (payload) => {
      const chunk = externalPayloadTextForTodo(payload);
      if (!chunk) return;
      const input = inputRef.current;
      if (input && document.activeElement === input) {
        const caret = input.selectionStart;
        setText((current) => insertTodoDropText(current, chunk, caret, caret !== null));
        return;
      }
      add(chunk);
    },
  });

  const submit = () => commit();

  return (
    <section data-widget="todo" data-board-section="todo" aria-label={t.widgetToggleTodoLabel} className="flex flex-col">
      <div className="flex items-center gap-1" {...headerDrop.dropZoneProps}>
        <SectionDragHandleButton handle={props.dragHandle} />
        {adding ? (
          <input
            ref={inputRef}
            data-todo-add-input=""
            value={text}
            placeholder={t.addTaskPlaceholder}
            aria-label={t.addTaskPlaceholder}
            onChange={(event) => setText(event.target.value)}
            onDragOver={(event) => {
              if (hasReadableExternalDropTypes(event.dataTransfer)) event.dataTransfer.dropEffect = "copy";
            }}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.nativeEvent.isComposing) {
                event.preventDefault();
                submit();
              } else if (event.key === "Escape") {
                // One Escape closes one thing: not the pinned panel too. One that ends a
                // composition of the input method keeps what was typed.
                event.stopPropagation();
                if (event.nativeEvent.isComposing) return;
                event.preventDefault();
                discard();
              }
            }}
            onBlur={() => {
              commit();
              setAdding(false);
            }}
            className={`h-8 min-w-0 flex-1 rounded-md border px-2 text-[14px] outline-none focus:border-blue-400 dark:bg-zinc-900 dark:text-zinc-100 ${
              headerDrop.isExternalDragOver ? "border-blue-400" : "border-zinc-200 dark:border-zinc-700"
            }`}
          />
        ) : (
          <button
            type="button"
            data-todo-add=""
            onClick={() => setAdding(true)}
            className={`flex h-8 min-w-0 flex-1 items-center gap-1.5 rounded-md px-1.5 text-left text-[14px] font-medium text-zinc-500 hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100 ${
              headerDrop.isExternalDragOver ? "bg-zinc-100 dark:bg-zinc-800" : ""
            }`}
          >
            <Plus size={16} />
            {t.widgetGhostTaskCta}
          </button>
        )}
        <SectionCollapseButton open={open} toggle={() => setOpen(!open)} collapseLabel={t.collapseTodoSection} expandLabel={t.expandTodoSection} />
      </div>
      <SectionBody open={open}>
        <div className="pt-1">
          <TodoWidget
            currentDate={props.currentDate}
            setCurrentDate={props.setCurrentDate}
            todos={props.todos}
            setTodos={props.setTodos}
            hideDateController
            noPadding
            fades={props.fades}
          />
        </div>
      </SectionBody>
    </section>
  );
}

export default memo(TodoSection);

/** The section as shown while it is dragged as a whole: a still copy of its header and list. */
export function TodoSectionDragPreview({ todos, currentDate }: { todos: TodosByDate; currentDate: Date }) {
  const { t } = useTranslation();
  const key = getDateKey(currentDate);
  return (
    <div className="pointer-events-none flex flex-col">
      <SectionPreviewHeader addLabel={t.widgetGhostTaskCta} collapseLabel={t.collapseTodoSection} expandLabel={t.expandTodoSection} />
      <TodoListBoardDragPreview todos={getTodosForDateView(todos, key)} dateKey={key} />
    </div>
  );
}
