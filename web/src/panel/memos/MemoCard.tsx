"use client";

import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Check } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useExternalContentDrop } from "@/controls/contentDrop/useExternalContentDrop";
import { MEMO_COLORS, getMemoChipClass, getMemoDarkBorderClass, getMemoGradientClasses, getMemoSurfaceClasses, normalizeMemoColor } from "@/data/memoColors";
import { isMemoDeleting } from "@/data/memoDeletes";
import { registerPendingEdit } from "@/data/pendingEdits";
import { PinMenu, PinnedIndicator } from "@/controls/selection/PinMenu";
import SelectionToggle from "@/controls/selection/SelectionToggle";
import { useBoardSectionReorderDrag } from "@/controls/sortable/BoardSectionReorderDrag";
import type { MemoColor, PostItWidget } from "@/data/widgetTypes";
import { keepPanelStill } from "@/panel/keepPanelStill";
import { externalPayloadToNoteContent, hasReadableExternalDropTypes, insertMemoDropChunk } from "@/controls/contentDrop/externalDrop";

/** Typing saves once it pauses this long. */
export const MEMO_SAVE_DEBOUNCE_MS = 150;
const NORMAL_MIN_HEIGHT = 80;
const CLAMPED_MIN_HEIGHT = 144;

export type MemoCardProps = {
  memo: PostItWidget;
  onUpdate: (id: string, content: string) => void;
  onDelete?: (id: string) => void;
  onTogglePin?: (id: string) => void;
  onColorChange?: (id: string, color: MemoColor) => void;
  selected?: boolean;
  onToggleSelect?: (id: string) => void;
  /** Read-only copy, shown while a board section is dragged. */
  preview?: boolean;
  dragging?: boolean;
  /** The board's click-to-edit form showing this many lines (4, 5 or 6; others count as 5). */
  lineClamp?: number;
};

function clampLines(value: number | undefined): number | null {
  if (value === undefined) return null;
  return value === 4 || value === 5 || value === 6 ? value : 5;
}


/**
 * One memo: a coloured card whose text saves as the user types. An edit that arrives from the
 * other window with a newer time wins over what is typed here but not yet saved.
 */
function MemoCard(props: MemoCardProps) {
  const { t } = useTranslation();
  const { memo, selected = false } = props;
  const reordering = useBoardSectionReorderDrag();
  const lines = clampLines(props.lineClamp);
  const [draft, setDraftState] = useState(memo.content);
  const [clampEditing, setClampEditing] = useState(false);
  const textRef = useRef<HTMLTextAreaElement>(null);

  // The card's own record of the memo, kept in refs so timers and unmounts see the latest.
  const draftRef = useRef(memo.content);
  const lastSaved = useRef(memo.content);
  const acceptedAt = useRef(memo.updated_at);
  const delivered = useRef(memo);
  const saveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onUpdateRef = useRef(props.onUpdate);
  onUpdateRef.current = props.onUpdate;
  delivered.current = memo;

  const setDraft = useCallback((text: string) => {
    draftRef.current = text;
    setDraftState(text);
  }, []);

  const cancelSave = () => {
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = null;
  };

  const save = useCallback(() => {
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = null;
    const current = delivered.current;
    if (isMemoDeleting(current.id)) return;
    if (current.updated_at > acceptedAt.current) {
      // The other window edited it meanwhile: its text wins.
      acceptedAt.current = current.updated_at;
      lastSaved.current = current.content;
      setDraft(current.content);
      return;
    }
    if (draftRef.current === lastSaved.current) return;
    lastSaved.current = draftRef.current;
    acceptedAt.current = new Date().toISOString();
    onUpdateRef.current(current.id, draftRef.current);
  }, [setDraft]);

  // A different memo starts over.
  const shownId = useRef(memo.id);
  useEffect(() => {
    if (shownId.current === memo.id) return;
    shownId.current = memo.id;
    cancelSave();
    lastSaved.current = memo.content;
    acceptedAt.current = memo.updated_at;
    setDraft(memo.content);
  }, [memo.id, memo.content, memo.updated_at, setDraft]);

  // What the parent delivers: a newer edit replaces the draft, keeping the caret where it was.
  useEffect(() => {
    if (memo.updated_at > acceptedAt.current) {
      acceptedAt.current = memo.updated_at;
      if (memo.content === draftRef.current) return;
      cancelSave();
      lastSaved.current = memo.content;
      const editor = textRef.current;
      const focused = editor !== null && document.activeElement === editor;
      const start = editor?.selectionStart ?? 0;
      const end = editor?.selectionEnd ?? 0;
      setDraft(memo.content);
      if (editor && focused) {
        requestAnimationFrame(() => {
          const length = editor.value.length;
          editor.setSelectionRange(Math.min(start, length), Math.min(end, length));
        });
      }
      return;
    }
    if (document.activeElement !== textRef.current && memo.content !== draftRef.current && !saveTimer.current) {
      lastSaved.current = memo.content;
      setDraft(memo.content);
    }
  }, [memo.content, memo.updated_at, setDraft]);

  // Leaving the page or the list saves what was typed, and so does every way out that leaves no
  // time for the typing timer (the panel closing, a quit, the window hidden).
  useEffect(() => {
    const unregister = registerPendingEdit(save);
    return () => {
      unregister();
      save();
    };
  }, [save]);

  // The text area grows with its content.
  useLayoutEffect(() => {
    const editor = textRef.current;
    if (!editor) return;
    const min = lines ? CLAMPED_MIN_HEIGHT : NORMAL_MIN_HEIGHT;
    editor.style.height = "0px";
    editor.style.height = `${Math.max(min, editor.scrollHeight)}px`;
  }, [draft, lines, clampEditing]);

  const onChange = (text: string) => {
    setDraft(text);
    cancelSave();
    saveTimer.current = setTimeout(save, MEMO_SAVE_DEBOUNCE_MS);
  };

  const focusAt = (caret: number) => {
    const editor = textRef.current;
    if (!editor) return;
    keepPanelStill(editor);
    editor.focus({ preventScroll: true });
    editor.setSelectionRange(caret, caret);
  };

  const drop = useExternalContentDrop({
    enabled: !props.preview && !reordering,
    onCapture: (payload) => {
      const chunk = externalPayloadToNoteContent(payload);
      if (!chunk.trim()) return;
      const editor = textRef.current;
      const focused = editor !== null && document.activeElement === editor;
      const caret = focused ? editor.selectionStart : null;
      const before = draftRef.current;
      const next = insertMemoDropChunk(before, chunk, caret, focused);
      if (next === before) return;
      const after = caret !== null ? next.length - (before.length - caret) : next.length;
      if (lines) setClampEditing(true);
      setDraft(next);
      save();
      requestAnimationFrame(() => focusAt(after));
    },
  });

  const color = normalizeMemoColor(memo.color);
  const surface = getMemoSurfaceClasses(color, { selectionSelected: selected, boardReorder: reordering || props.dragging, isExternalDragOver: drop.isExternalDragOver });
  const pinned = memo.pinned === true;

  const colourChips = props.onColorChange ? (
    <div className="flex items-center gap-2 px-2 py-1.5">
      {MEMO_COLORS.map((option) => {
        const name = option === "yellow" ? t.memoColorYellow : option === "pink" ? t.memoColorPink : t.memoColorBlue;
        return (
          <button
            key={option}
            type="button"
            aria-label={name}
            title={name}
            aria-pressed={option === color}
            data-memo-color={option}
            onClick={() => {
              if (option !== color) props.onColorChange?.(memo.id, option);
            }}
            className={`flex h-[22px] w-[22px] items-center justify-center rounded-full border border-black/10 dark:border-white/10 ${getMemoChipClass(option)}`}
          >
            {option === color ? <Check size={12} className="text-zinc-700 dark:text-zinc-900" /> : null}
          </button>
        );
      })}
    </div>
  ) : undefined;

  const showEditor = !lines || clampEditing;
  return (
    <div
      data-memo-card={memo.id}
      data-today-memo-card={lines ? "" : undefined}
      data-memo-color={color}
      className={`group relative rounded-xl transition-colors dark:border-l-4 ${surface} ${getMemoDarkBorderClass(color)}`}
      {...(props.preview ? {} : drop.dropZoneProps)}
    >
      {selected ? <div className="pointer-events-none absolute inset-0 rounded-xl bg-black/[0.07] dark:bg-transparent" /> : null}
      {showEditor ? (
        <textarea
          ref={textRef}
          data-memo-editor=""
          value={draft}
          readOnly={props.preview}
          tabIndex={props.preview ? -1 : undefined}
          placeholder={t.memoPlaceholder}
          aria-label={t.memoPlaceholder}
          rows={3}
          onChange={(event) => onChange(event.target.value)}
          onBlur={() => {
            save();
            if (lines) setClampEditing(false);
          }}
          onDragOver={(event) => {
            if (hasReadableExternalDropTypes(event.dataTransfer)) event.dataTransfer.dropEffect = "copy";
          }}
          onPointerDown={(event) => event.stopPropagation()}
          className="relative block w-full resize-none overflow-hidden bg-transparent px-3.5 pb-3 pr-[78px] pt-3 text-[14px] leading-[21px] text-zinc-800 outline-none placeholder:text-zinc-400 dark:text-zinc-100 dark:placeholder:text-zinc-500"
          style={{ minHeight: lines ? CLAMPED_MIN_HEIGHT : NORMAL_MIN_HEIGHT }}
        />
      ) : (
        <div
          role="button"
          tabIndex={0}
          onClick={() => {
            setClampEditing(true);
            requestAnimationFrame(() => focusAt(draftRef.current.length));
          }}
          onFocus={() => {
            setClampEditing(true);
            requestAnimationFrame(() => focusAt(draftRef.current.length));
          }}
          className="relative overflow-hidden px-3.5 pb-3 pr-[78px] pt-3 text-[14px] leading-[21px] text-zinc-800 dark:text-zinc-100"
          style={{ minHeight: CLAMPED_MIN_HEIGHT }}
        >
          <div className="whitespace-pre-wrap break-words" style={{ display: "-webkit-box", WebkitLineClamp: lines ?? 5, WebkitBoxOrient: "vertical", overflow: "hidden" }}>
            {draft || <span className="text-zinc-400">{t.memoPlaceholder}</span>}
          </div>
          <div className={`pointer-events-none absolute inset-x-0 bottom-0 h-[30px] bg-gradient-to-t ${getMemoGradientClasses(color)}`} />
        </div>
      )}
      {props.preview ? null : (
        <>
          {props.onTogglePin ? (
            <div className="absolute right-[41px] top-[6px] z-[2] opacity-0 transition-opacity focus-within:opacity-100 group-hover:opacity-100">
              <PinMenu pinned={pinned} onTogglePin={() => props.onTogglePin?.(memo.id)} footer={colourChips} />
            </div>
          ) : null}
          {pinned && props.onTogglePin && !selected ? (
            <div className="pointer-events-none absolute right-[9px] top-[6px] transition-opacity group-hover:opacity-0">
              <PinnedIndicator />
            </div>
          ) : null}
          {props.onToggleSelect ? <SelectionToggle selected={selected} toggle={() => props.onToggleSelect?.(memo.id)} /> : null}
        </>
      )}
    </div>
  );
}

// A card draws again only when its own memo or state changes, not whenever its list does.
export default memo(MemoCard);
