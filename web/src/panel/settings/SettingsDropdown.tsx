"use client";

import { ChevronDown } from "lucide-react";
import { useRef, useState } from "react";
import { useCloseOnOutsidePressOrEscape } from "@/core/dismiss/useCloseOnOutsidePressOrEscape";

export type DropdownEntry = { value: string; label: string } | "separator";

type SettingsDropdownProps = {
  /** The text on the button; it need not be one of the options' labels. */
  label: string;
  entries: readonly DropdownEntry[];
  selected: string | null;
  onChoose: (value: string) => void;
  ariaLabel: string;
  /** The button's element id; the list is then labelled by the button. */
  id?: string;
  /** While the pointer is over no row, the selected row stays highlighted (the language picker). */
  highlightSelectedAtRest?: boolean;
};

/**
 * A 120-pixel dropdown of the settings view. The list opens below the button, as wide as it and
 * aligned to its right edge; a press outside or Escape closes it before any other handler sees them
 * (an Escape let through would also reach the panel, which unpins and closes on it). The row under
 * the pointer is highlighted; leaving it (between rows, or out of the list) or closing forgets it.
 */
export function SettingsDropdown({ label, entries, selected, onChoose, ariaLabel, id, highlightSelectedAtRest = false }: SettingsDropdownProps) {
  const [open, setOpen] = useState(false);
  const [pointerRow, setPointerRow] = useState<string | null>(null);
  const highlighted = pointerRow ?? (highlightSelectedAtRest ? selected : null);
  const root = useRef<HTMLDivElement>(null);

  const close = () => {
    setOpen(false);
    setPointerRow(null);
  };
  useCloseOnOutsidePressOrEscape(open, [root], close);

  return (
    <div ref={root} className="relative w-[120px]">
      <button
        type="button"
        id={id}
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        className="flex h-8 w-full items-center justify-between rounded-md border border-zinc-200 bg-white px-2.5 text-sm text-zinc-800 hover:bg-zinc-50 dark:border-zinc-700 dark:bg-[#1E1E1E] dark:text-zinc-100 dark:hover:bg-zinc-800"
        onClick={() => (open ? close() : setOpen(true))}
      >
        <span className="truncate">{label}</span>
        <ChevronDown
          size={14}
          aria-hidden
          className="shrink-0 text-zinc-400 transition-transform duration-200"
          style={{ transform: open ? "rotate(180deg)" : "none" }}
        />
      </button>
      {open ? (
        <ul
          role="listbox"
          aria-label={id ? undefined : ariaLabel}
          aria-labelledby={id}
          className="absolute right-0 top-full z-20 mt-1 w-full overflow-hidden rounded-md border border-zinc-200 bg-white py-1 shadow-[0_8px_24px_rgba(0,0,0,0.12)] dark:border-zinc-700 dark:bg-[#1E1E1E] dark:shadow-[0_8px_24px_rgba(0,0,0,0.4)]"
        >
          {entries.map((entry, index) =>
            entry === "separator" ? (
              <li key={`separator-${index}`} role="separator" className="my-1 h-px bg-zinc-200 dark:bg-zinc-700" />
            ) : (
              <li
                key={entry.value}
                role="option"
                aria-selected={entry.value === selected}
                data-highlighted={highlighted === entry.value ? "" : undefined}
                className={`cursor-pointer truncate px-2.5 py-1.5 text-sm text-zinc-800 dark:text-zinc-100 ${
                  highlighted === entry.value ? "bg-zinc-100 dark:bg-zinc-800" : ""
                } ${entry.value === selected ? "font-semibold" : ""}`}
                onMouseEnter={() => setPointerRow(entry.value)}
                onMouseLeave={() => setPointerRow((row) => (row === entry.value ? null : row))}
                onClick={() => {
                  close();
                  onChoose(entry.value);
                }}
              >
                {entry.label}
              </li>
            ),
          )}
        </ul>
      ) : null}
    </div>
  );
}
