"use client";

import { memo, useLayoutEffect, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useExternalContentDrop } from "@/controls/contentDrop/useExternalContentDrop";
import { getMemoDarkBorderClass, getMemoSurfaceClasses, normalizeMemoColor } from "@/memos/memoColors";
import { useBoardSectionReorderDrag } from "@/controls/sortable/BoardSectionReorderDrag";
import type { MemoColor, PostItWidget } from "@/data/widgetTypes";
import { keepPanelStill } from "@/controls/keepPanelStill";
import { externalPayloadToNoteContent, hasReadableExternalDropTypes, insertMemoDropChunk } from "@/controls/contentDrop/externalDrop";
import { ClampedMemoText, MemoCardControls, MemoColourChips } from "./MemoCardParts";
import { useMemoDraft } from "./useMemoDraft";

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

/** One memo: a coloured card whose text saves as the user types (see `useMemoDraft`). */
function MemoCard(props: MemoCardProps) {
  const { t } = useTranslation();
  const { memo, selected = false } = props;
  const reordering = useBoardSectionReorderDrag();
  const lines = clampLines(props.lineClamp);
  const [clampEditing, setClampEditing] = useState(false);
  const { draft, draftRef, textRef, setDraft, save, onChange } = useMemoDraft(memo, props.onUpdate);

  // The text area grows with its content.
  useLayoutEffect(() => {
    const editor = textRef.current;
    if (!editor) return;
    const min = lines ? CLAMPED_MIN_HEIGHT : NORMAL_MIN_HEIGHT;
    editor.style.height = "0px";
    editor.style.height = `${Math.max(min, editor.scrollHeight)}px`;
  }, [draft, lines, clampEditing, textRef]);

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
  const { onColorChange, onTogglePin, onToggleSelect } = props;
  const colourChips = onColorChange ? <MemoColourChips color={color} onChoose={(option) => onColorChange(memo.id, option)} /> : undefined;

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
        <ClampedMemoText
          draft={draft}
          lines={lines ?? 5}
          color={color}
          minHeight={CLAMPED_MIN_HEIGHT}
          onOpen={() => {
            setClampEditing(true);
            requestAnimationFrame(() => focusAt(draftRef.current.length));
          }}
        />
      )}
      {props.preview ? null : (
        <MemoCardControls
          pinned={memo.pinned === true}
          selected={selected}
          colourChips={colourChips}
          onTogglePin={onTogglePin ? () => onTogglePin(memo.id) : undefined}
          onToggleSelect={onToggleSelect ? () => onToggleSelect(memo.id) : undefined}
        />
      )}
    </div>
  );
}

// A card draws again only when its own memo or state changes, not whenever its list does.
export default memo(MemoCard);
