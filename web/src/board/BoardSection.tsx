"use client";

import { ChevronRight, Plus } from "lucide-react";
import type { ReactNode } from "react";

export type BoardSectionProps = {
  title?: ReactNode;
  open: boolean;
  onToggle: () => void;
  /** Beside the title: an add control or a count. */
  action?: ReactNode;
  icon?: ReactNode;
  /** Drawn in place of the default toggle (a day's own collapse header); it toggles the section itself. */
  header?: ReactNode;
  sectionKey: string;
  children: ReactNode;
};

/** A collapsible block of a board view: a header with a chevron, then its body while open. */
export function BoardSection({ title, open, onToggle, action, icon, header, sectionKey, children }: BoardSectionProps) {
  return (
    <section data-board-section={sectionKey} data-open={open ? "true" : "false"}>
      <div className="mb-3 flex min-h-8 items-center gap-2">
        {header ?? (
          <button
            type="button"
            aria-expanded={open}
            onClick={onToggle}
            className="flex items-center gap-1.5 rounded-md py-1 pr-2 text-left text-[15px] font-semibold text-zinc-800 hover:text-zinc-950 dark:text-zinc-100 dark:hover:text-white"
          >
            <ChevronRight size={16} className={`shrink-0 text-zinc-400 transition-transform duration-150 ${open ? "rotate-90" : ""}`} />
            {icon}
            {title}
          </button>
        )}
        {action}
      </div>
      {open ? children : null}
    </section>
  );
}

/** The small "Add …" button in a section header. */
export function SectionAddButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex items-center gap-1 rounded-md px-2 py-1 text-[12px] font-medium text-zinc-500 transition-colors hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
    >
      <Plus size={13} />
      {label}
    </button>
  );
}

/** The dashed box of a section with nothing in it. */
export function EmptyBox({ text }: { text: string }) {
  return (
    <div className="rounded-lg border border-dashed border-zinc-300 px-4 py-5 text-center text-[13px] text-zinc-400 dark:border-zinc-700 dark:text-zinc-500">
      {text}
    </div>
  );
}

/** The centred text of a whole view with nothing to list. */
export function CentredNote({ text }: { text: string }) {
  return <div className="flex min-h-[50vh] items-center justify-center text-[14px] text-zinc-400 dark:text-zinc-500">{text}</div>;
}
