"use client";

import { memo, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type MouseEvent, type RefObject } from "react";
import { useSortable } from "@dnd-kit/sortable";
import { Check } from "lucide-react";
import { useTheme } from "next-themes";
import { caretOffsetInTextElement } from "@/controls/contentDrop/caretOffset";
import { useExternalContentDrop } from "@/controls/contentDrop/useExternalContentDrop";
import { HoverPinMenu, HoverPinnedIndicator } from "@/controls/selection/PinMenu";
import SelectionToggle from "@/controls/selection/SelectionToggle";
import { useBoardSectionReorderDrag } from "@/controls/sortable/BoardSectionReorderDrag";
import { SORTABLE_DRAG_SHADOW_TODO, sortableDragItemStyle } from "@/controls/sortable/sortableDrag";
import { mergeSortableDragLockStyle } from "@/controls/sortable/useSortableDragLock";
import {
  BULK_DELETE_EXIT_MS,
  BULK_DELETE_SCALE,
  BULK_MOVE_FADE_MS,
  BULK_MOVE_SLIDE_PX,
} from "@/controls/bulkAnimations";
import { isPinnedDailyLog, isRecurringPinnedTemplate, type Todo } from "@/todos/todoRecords";
import { externalPayloadTextForTodo, type ExternalDropPayload } from "@/controls/contentDrop/externalDrop";

const ROW_MIN_HEIGHT = 29;
const EDITOR_MIN_HEIGHT = 21;

/** How a row leaves: sliding right for a move, shrinking for a delete. */
export type RowExit = "none" | "moving" | "deleting";

export type TodoRowProps = {
  todo: Todo;
  sortable: boolean;
  selected: boolean;
  settled: boolean;
  ticking: boolean;
  exit: RowExit;
  editing: boolean;
  draft: string;
  lockHeight?: number;
  scheduledLabel?: string;
  onCheck: (id: string) => void;
  onToggleSelect: (id: string) => void;
  onTogglePin?: (id: string) => void;
  onStartEdit: (id: string, caret: number | null, row: HTMLElement | null) => void;
  onDraftChange: (text: string) => void;
  onEditKey: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
  onEditBlur: () => void;
  onEditFocus: () => void;
  onDropText: (id: string, text: string, editor: HTMLTextAreaElement | null) => void;
};

function exitStyle(exit: RowExit): CSSProperties {
  if (exit === "moving") {
    return { opacity: 0, transform: `translateX(${BULK_MOVE_SLIDE_PX}px)`, transition: `opacity ${BULK_MOVE_FADE_MS}ms ease-out, transform ${BULK_MOVE_FADE_MS}ms ease-out` };
  }
  if (exit === "deleting") {
    return {
      opacity: 0,
      transform: `scale(${BULK_DELETE_SCALE})`,
      maxHeight: 0,
      minHeight: 0,
      overflow: "hidden",
      transition: `opacity ${BULK_DELETE_EXIT_MS}ms ease-out, transform ${BULK_DELETE_EXIT_MS}ms ease-out, max-height ${BULK_DELETE_EXIT_MS}ms ease-out`,
    };
  }
  return {};
}

/**
 * One todo: checkbox, text (edited in place), and on hover its pin menu and selection toggle. The
 * sortable shell draws again whenever the list's drag state changes (a row added to the list is
 * enough); the content inside draws again only when its own todo or state changes.
 */
export const TodoRow = memo(function TodoRow(props: TodoRowProps) {
  const { todo, editing, exit, selected } = props;
  const reordering = useBoardSectionReorderDrag();
  const dark = useTheme().resolvedTheme === "dark";
  const dailyLog = isPinnedDailyLog(todo);
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const rowRef = useRef<HTMLElement | null>(null);
  // The pin menu comes in when the row is first pointed at or focused: a day of a thousand rows
  // then draws a thousand rows, not a thousand menus.
  const [engaged, setEngaged] = useState(false);
  const engage = () => {
    if (!engaged) setEngaged(true);
  };
  const sortable = useSortable({ id: todo.id, disabled: !props.sortable || editing || reordering });

  const drop = useExternalContentDrop({
    enabled: !reordering && !dailyLog,
    onCapture: (payload: ExternalDropPayload) => {
      const text = externalPayloadTextForTodo(payload);
      if (text) props.onDropText(todo.id, text, editorRef.current);
    },
  });

  const minHeight = useRef(ROW_MIN_HEIGHT);
  useEffect(() => {
    if (!editing && rowRef.current) minHeight.current = Math.max(ROW_MIN_HEIGHT, rowRef.current.offsetHeight);
  }, [editing]);

  const dragStyle = sortable.isDragging || sortable.transform
    ? sortableDragItemStyle({ transform: sortable.transform, transition: sortable.transition, isDragging: sortable.isDragging, shadow: SORTABLE_DRAG_SHADOW_TODO, dark })
    : {};
  const style = mergeSortableDragLockStyle(
    { ...dragStyle, ...exitStyle(exit), minHeight: editing ? minHeight.current : ROW_MIN_HEIGHT },
    props.lockHeight,
    undefined,
    sortable.isDragging,
  );
  const tinted = selected || drop.isExternalDragOver;
  const face = editing
    ? "bg-white dark:bg-zinc-800"
    : tinted
      ? "bg-zinc-100 dark:bg-zinc-800"
      : reordering
        ? ""
        : "hover:bg-zinc-50 dark:hover:bg-zinc-800/60";

  return (
    <li
      ref={(node) => {
        rowRef.current = node;
        sortable.setNodeRef(node);
      }}
      data-todo-row={todo.id}
      data-completed={todo.completed ? "" : undefined}
      style={style}
      className={`group relative flex list-none items-start gap-2 rounded-lg py-1 pl-1.5 pr-[78px] ${face}`}
      {...(props.sortable && !editing ? sortable.attributes : {})}
      {...(props.sortable && !editing ? sortable.listeners : {})}
      {...drop.dropZoneProps}
      onMouseEnter={engage}
      onFocusCapture={engage}
    >
      <TodoRowContent
        todo={todo}
        checked={todo.completed || props.ticking}
        muted={props.settled}
        selected={selected}
        editing={editing}
        draft={props.draft}
        engaged={engaged}
        scheduledLabel={props.scheduledLabel}
        rowRef={rowRef}
        editorRef={editorRef}
        onCheck={props.onCheck}
        onToggleSelect={props.onToggleSelect}
        onTogglePin={props.onTogglePin}
        onStartEdit={props.onStartEdit}
        onDraftChange={props.onDraftChange}
        onEditKey={props.onEditKey}
        onEditBlur={props.onEditBlur}
        onEditFocus={props.onEditFocus}
      />
    </li>
  );
});

type TodoRowContentProps = Pick<
  TodoRowProps,
  | "todo"
  | "selected"
  | "editing"
  | "draft"
  | "scheduledLabel"
  | "onCheck"
  | "onToggleSelect"
  | "onTogglePin"
  | "onStartEdit"
  | "onDraftChange"
  | "onEditKey"
  | "onEditBlur"
  | "onEditFocus"
> & {
  checked: boolean;
  muted: boolean;
  engaged: boolean;
  rowRef: RefObject<HTMLElement | null>;
  editorRef: RefObject<HTMLTextAreaElement | null>;
};

const TodoRowContent = memo(function TodoRowContent(props: TodoRowContentProps) {
  const { todo, editing, selected, checked, muted, editorRef } = props;
  const dailyLog = isPinnedDailyLog(todo);
  const template = isRecurringPinnedTemplate(todo);
  const textRef = useRef<HTMLSpanElement>(null);

  // The editor grows with its text and never shrinks the row below the height it had.
  useLayoutEffect(() => {
    const editor = editorRef.current;
    if (!editor) return;
    editor.style.height = "0px";
    editor.style.height = `${Math.max(EDITOR_MIN_HEIGHT, editor.scrollHeight)}px`;
  }, [editing, props.draft, editorRef]);

  const startEdit = (event: MouseEvent | null) => {
    if (dailyLog || editing) return;
    const caret = event && textRef.current ? caretOffsetInTextElement(textRef.current, event.clientX, event.clientY) : null;
    props.onStartEdit(todo.id, caret, props.rowRef.current);
  };

  return (
    <>
      <button
        type="button"
        role="checkbox"
        aria-checked={checked}
        aria-label={todo.text}
        onPointerDown={(event) => event.stopPropagation()}
        onClick={() => props.onCheck(todo.id)}
        className={`mt-[3px] flex h-[17px] w-[17px] shrink-0 items-center justify-center rounded-full border transition-colors ${
          checked
            ? muted
              ? "border-zinc-300 bg-zinc-300 text-white dark:border-zinc-600 dark:bg-zinc-600"
              : "border-[#1D4ED8] bg-[#1D4ED8] text-white"
            : "border-zinc-400 hover:border-zinc-600 dark:border-zinc-500"
        }`}
      >
        {checked ? <Check size={11} strokeWidth={3} /> : null}
      </button>
      <div className="min-w-0 flex-1" style={{ opacity: muted ? 0.45 : 1 }}>
        {editing ? (
          <textarea
            ref={editorRef}
            data-todo-editor=""
            value={props.draft}
            rows={1}
            onChange={(event) => props.onDraftChange(event.target.value)}
            onKeyDown={props.onEditKey}
            onBlur={props.onEditBlur}
            onFocus={props.onEditFocus}
            onPointerDown={(event) => event.stopPropagation()}
            className="block w-full resize-none overflow-hidden bg-transparent text-[14px] leading-[21px] text-zinc-900 outline-none dark:text-zinc-100"
          />
        ) : (
          <span
            ref={textRef}
            role={dailyLog ? undefined : "button"}
            tabIndex={dailyLog ? undefined : 0}
            title={props.scheduledLabel}
            onClick={(event) => startEdit(event)}
            onKeyDown={(event) => {
              if (event.key === "Enter" || event.key === " ") {
                event.preventDefault();
                startEdit(null);
              }
            }}
            className={`block whitespace-pre-wrap break-words text-[14px] leading-[21px] outline-none focus-visible:ring-2 focus-visible:ring-blue-400 ${
              todo.completed ? "text-zinc-400 line-through dark:text-zinc-500" : muted ? "text-zinc-400" : "text-zinc-900 dark:text-zinc-100"
            } ${dailyLog ? "cursor-default" : "cursor-text"}`}
          >
            {todo.text}
          </span>
        )}
      </div>
      {editing ? null : (
        <>
          {props.engaged && props.onTogglePin && !todo.completed && !dailyLog ? (
            <HoverPinMenu pinned={template} onTogglePin={() => props.onTogglePin?.(todo.id)} />
          ) : null}
          {template && !selected ? (
            <HoverPinnedIndicator />
          ) : null}
          <SelectionToggle selected={selected} toggle={() => props.onToggleSelect(todo.id)} />
        </>
      )}
    </>
  );
});
