"use client";

import { Check } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { MEMO_COLORS, getMemoChipClass, getMemoGradientClasses } from "@/memos/memoColors";
import { HoverPinMenu, HoverPinnedIndicator } from "@/controls/selection/PinMenu";
import SelectionToggle from "@/controls/selection/SelectionToggle";
import type { MemoColor } from "@/data/widgetTypes";

/** The colour chips in the pin menu's footer; the current colour carries a tick. */
export function MemoColourChips({ color, onChoose }: { color: MemoColor; onChoose: (color: MemoColor) => void }) {
  const { t } = useTranslation();
  return (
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
              if (option !== color) onChoose(option);
            }}
            className={`flex h-[22px] w-[22px] items-center justify-center rounded-full border border-black/10 dark:border-white/10 ${getMemoChipClass(option)}`}
          >
            {option === color ? <Check size={12} className="text-zinc-700 dark:text-zinc-900" /> : null}
          </button>
        );
      })}
    </div>
  );
}

/** The board's click-to-edit form: the first lines of the text, fading out at the bottom. */
export function ClampedMemoText(props: { draft: string; lines: number; color: MemoColor; minHeight: number; onOpen: () => void }) {
  const { t } = useTranslation();
  return (
    <div
      role="button"
      tabIndex={0}
      onClick={props.onOpen}
      onFocus={props.onOpen}
      className="relative overflow-hidden px-3.5 pb-3 pr-[78px] pt-3 text-[14px] leading-[21px] text-zinc-800 dark:text-zinc-100"
      style={{ minHeight: props.minHeight }}
    >
      <div className="whitespace-pre-wrap break-words" style={{ display: "-webkit-box", WebkitLineClamp: props.lines, WebkitBoxOrient: "vertical", overflow: "hidden" }}>
        {props.draft || <span className="text-zinc-400">{t.memoPlaceholder}</span>}
      </div>
      <div className={`pointer-events-none absolute inset-x-0 bottom-0 h-[30px] bg-gradient-to-t ${getMemoGradientClasses(props.color)}`} />
    </div>
  );
}

/** The card's corner controls: the pin menu (with the colour chips), the pinned mark and the selection toggle. */
export function MemoCardControls(props: {
  pinned: boolean;
  selected: boolean;
  colourChips: ReactNode;
  onTogglePin?: () => void;
  onToggleSelect?: () => void;
}) {
  return (
    <>
      {props.onTogglePin ? (
        <HoverPinMenu pinned={props.pinned} onTogglePin={props.onTogglePin} footer={props.colourChips} />
      ) : null}
      {props.pinned && props.onTogglePin && !props.selected ? (
        <HoverPinnedIndicator />
      ) : null}
      {props.onToggleSelect ? <SelectionToggle selected={props.selected} toggle={props.onToggleSelect} /> : null}
    </>
  );
}
