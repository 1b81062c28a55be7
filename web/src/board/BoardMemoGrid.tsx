"use client";

import { Pin, Trash2 } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { getMemoDarkBorderClass, getMemoSurfaceClasses } from "@/data/memoColors";
import type { PostItWidget } from "@/data/widgetTypes";
import { useWidgetSync } from "./WidgetSyncProvider";

const ICON_BUTTON =
  "flex h-6 w-6 items-center justify-center rounded text-zinc-500/80 hover:bg-black/5 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-white/10 dark:hover:text-zinc-100";

const TEXT_BOX = "block h-[9.5rem] w-full text-[13px] leading-[1.45rem] text-zinc-800 dark:text-zinc-100";

function MemoCard({ memo, footer }: { memo: PostItWidget; footer?: ReactNode }) {
  const { t } = useTranslation();
  const { updatePostItContent, togglePostItPinned, deletePostIt } = useWidgetSync();
  const [text, setText] = useState(memo.content);
  const [editing, setEditing] = useState(false);
  // Another window's edit shows unless this card is being typed in.
  useEffect(() => {
    if (!editing) setText(memo.content);
  }, [memo.content, editing]);

  return (
    <div data-board-memo={memo.id}>
      <div
        className={`group relative rounded-xl border border-transparent p-3 shadow-sm transition-[transform,box-shadow] duration-150 hover:-translate-y-0.5 hover:shadow-md ${getMemoSurfaceClasses(memo.color)} ${getMemoDarkBorderClass(memo.color)}`}
      >
        {editing ? (
          <textarea
            autoFocus
            value={text}
            rows={6}
            placeholder={t.memoPlaceholder}
            aria-label={t.memoPlaceholder}
            onChange={(event) => setText(event.target.value)}
            onBlur={() => {
              setEditing(false);
              if (text !== memo.content) updatePostItContent(memo.id, text);
            }}
            className={`${TEXT_BOX} resize-none bg-transparent outline-none placeholder:text-zinc-500/60`}
          />
        ) : (
          // A plain block until clicked: a view of hundreds of memos stays light.
          <div
            role="textbox"
            tabIndex={0}
            aria-label={t.memoPlaceholder}
            onClick={() => setEditing(true)}
            onFocus={() => setEditing(true)}
            className={`${TEXT_BOX} line-clamp-6 cursor-text overflow-hidden whitespace-pre-wrap break-words`}
          >
            {text || <span className="text-zinc-500/60">{t.memoPlaceholder}</span>}
          </div>
        )}
        <div className="absolute top-1.5 right-1.5 flex gap-0.5 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
          <button type="button" aria-label={memo.pinned ? t.unpinAction : t.pinAction} title={memo.pinned ? t.unpinAction : t.pinAction} className={ICON_BUTTON} onClick={() => togglePostItPinned(memo.id)}>
            <Pin size={13} />
          </button>
          <button type="button" aria-label={t.delete} title={t.delete} className={ICON_BUTTON} onClick={() => deletePostIt(memo.id)}>
            <Trash2 size={13} />
          </button>
        </div>
        {memo.pinned ? <Pin size={12} aria-hidden className="absolute right-2 bottom-2 text-blue-500 group-hover:opacity-0" /> : null}
      </div>
      {footer ? <div className="mt-1.5 text-right text-[12px] text-zinc-400 dark:text-zinc-500">{footer}</div> : null}
    </div>
  );
}

/** Memo cards in 2 to 5 columns by the window's width, 24 px apart. */
export function BoardMemoGrid({ memos, footerOf }: { memos: readonly PostItWidget[]; footerOf?: (memo: PostItWidget) => ReactNode }) {
  if (memos.length === 0) return null;
  return (
    <div className="grid grid-cols-2 gap-6 lg:grid-cols-3 xl:grid-cols-4 2xl:grid-cols-5">
      {memos.map((memo) => (
        <MemoCard key={memo.id} memo={memo} footer={footerOf?.(memo)} />
      ))}
    </div>
  );
}
