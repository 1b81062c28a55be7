"use client";

import { memo, useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { Plus } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { requestFrame } from "@/core/frames";
import { useExternalContentDrop } from "@/controls/contentDrop/useExternalContentDrop";
import { getDateKey } from "@/data/dateKeys";
import { getTodosForDateView } from "@/todos/todoDateViews";
import { useAddTaskDraft } from "@/todos/addTaskDraft";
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

// The add input keeps one draft per day shown, so another day shows that day's own draft and
// Enter adds to the day shown. "panel" alone holds a draft an older version kept for whatever day
// was shown: the input takes it over for the day it shows when that day holds none.
const panelDayDraftSlot = (day: string) => `panel:${day}`;
const UNDATED_PANEL_DRAFT = "panel";

/** The panel's todo section: its header with the add-task entry, and the day's todo list. */
function TodoSection(props: TodoSectionProps) {
  const { t } = useTranslation();
  const reordering = useBoardSectionReorderDrag();
  const [open, setOpen] = useIntegratedBoardSectionOpen("ombrelute", "todo", true);
  const day = getDateKey(props.currentDate);
  const draft = useAddTaskDraft(panelDayDraftSlot(day), UNDATED_PANEL_DRAFT);
  const { setText } = draft;
  // The day the input was opened for and holds the focus for; a day's draft alone shows it too.
  const [addingFor, setAddingFor] = useState<string | null>(null);
  const adding = addingFor === day || draft.text !== "";
  const inputRef = useRef<HTMLInputElement>(null);
  // Opened by a click, the input takes the focus; a draft kept from before shows it open without.
  const focusOnOpen = useRef(false);

  useEffect(() => {
    if (!adding || !focusOnOpen.current) return;
    return requestFrame(() => {
      focusOnOpen.current = false;
      inputRef.current?.focus({ preventScroll: true });
    });
  }, [adding]);

  // Tasks go straight to the store, so the section's list need not be drawn (it is not while the
  // section is collapsed).
  const latest = useRef(props);
  latest.current = props;
  const add = useCallback(
    (value: string) => {
      if (!value.trim()) return;
      if (!open) setOpen(true);
      addTaskToDate(latest.current.setTodos, latest.current.currentDate, value, "ombrelute");
    },
    [open, setOpen],
  );

  // Only Enter adds what was typed, to the day shown then. A blur, the panel closing, another day
  // or the section going away keep it as the day's draft (in storage too, for a reload, a quit or
  // a crash); Escape throws it away and closes the input.
  const discard = () => {
    draft.clear();
    setAddingFor(null);
  };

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

  return (
    <section data-widget="todo" data-board-section="todo" aria-label={t.widgetToggleTodoLabel} className="flex flex-col">
      <div className="flex items-center gap-1" {...headerDrop.dropZoneProps}>
        <SectionDragHandleButton handle={props.dragHandle} />
        {adding ? (
          <input
            ref={inputRef}
            data-todo-add-input=""
            value={draft.text}
            placeholder={t.addTaskPlaceholder}
            aria-label={t.addTaskPlaceholder}
            onFocus={() => setAddingFor(day)}
            onChange={(event) => setText(event.target.value)}
            onDragOver={(event) => {
              if (hasReadableExternalDropTypes(event.dataTransfer)) event.dataTransfer.dropEffect = "copy";
            }}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.nativeEvent.isComposing) {
                event.preventDefault();
                draft.submit(add);
                setAddingFor(day);
              } else if (event.key === "Escape") {
                // One Escape closes one thing: not the pinned panel too. One that ends a
                // composition of the input method keeps what was typed.
                event.stopPropagation();
                if (event.nativeEvent.isComposing) return;
                event.preventDefault();
                discard();
              }
            }}
            onBlur={(event) => {
              setAddingFor(null);
              if (!event.currentTarget.value.trim()) discard();
            }}
            className={`h-8 min-w-0 flex-1 rounded-md border px-2 text-[14px] outline-none focus:border-blue-400 dark:bg-zinc-900 dark:text-zinc-100 ${
              headerDrop.isExternalDragOver ? "border-blue-400" : "border-zinc-200 dark:border-zinc-700"
            }`}
          />
        ) : (
          <button
            type="button"
            data-todo-add=""
            onClick={() => {
              focusOnOpen.current = true;
              setAddingFor(day);
            }}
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
