"use client";

import { ChevronDown } from "lucide-react";

/** The completed todos under a line with their count, folded away until opened. */
export function CompletedGroup(props: { count: number; open: boolean; toggle?: () => void; label: string; children: React.ReactNode }) {
  return (
    <div className="mt-2">
      <div className="flex items-center gap-2">
        <div className="h-px flex-1 bg-zinc-200 dark:bg-zinc-700" />
        <button
          type="button"
          aria-expanded={props.open}
          onClick={props.toggle}
          className="flex items-center gap-1 rounded-md px-1.5 py-0.5 text-[12px] text-zinc-500 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-800"
        >
          {props.label}
          <ChevronDown size={13} className="transition-transform duration-200" style={{ transform: props.open ? "none" : "rotate(-90deg)" }} />
        </button>
      </div>
      <div className="overflow-hidden transition-[max-height] duration-200" style={{ maxHeight: props.open ? 2000 : 0 }}>
        {props.children}
      </div>
    </div>
  );
}
