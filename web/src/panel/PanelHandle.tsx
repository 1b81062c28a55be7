"use client";

import { ChevronLeft, ChevronRight, Pin } from "lucide-react";
import { useState, type DragEvent } from "react";
import { HANDLE_HIT_HEIGHT, HANDLE_HIT_WIDTH } from "./handleHitRect";

type PanelHandleProps = {
  isOpen: boolean;
  pinned: boolean;
  label: string;
  /** The handle's middle in page pixels; null centres it. */
  middle: number | null;
  onOpenByHover: () => void;
  onClick: () => void;
  onDragEnter: (event: DragEvent) => void;
  onDragCancel: () => void;
};

/** The tab at the screen edge inside its larger hit area: hover opens, a click pins or unpins. */
export function PanelHandle({ isOpen, pinned, label, middle, onOpenByHover, onClick, onDragEnter, onDragCancel }: PanelHandleProps) {
  const [hovered, setHovered] = useState(false);
  return (
    <div
      data-ombrelute-handle-hit=""
      className="pointer-events-auto fixed right-0 z-[10005] flex items-center justify-end"
      style={{
        width: HANDLE_HIT_WIDTH,
        height: HANDLE_HIT_HEIGHT,
        top: middle === null ? `calc(50% - ${HANDLE_HIT_HEIGHT / 2}px)` : middle - HANDLE_HIT_HEIGHT / 2,
      }}
      onMouseEnter={() => {
        if (!isOpen) onOpenByHover();
      }}
      onDragEnter={onDragEnter}
      onDragOver={onDragEnter}
      // A drop here ends the drag's hover but takes nothing, so its source hears it was refused.
      onDrop={onDragCancel}
    >
      <button
        type="button"
        data-ombrelute-handle=""
        aria-label={label}
        className={`flex h-[100px] w-4 flex-col items-center justify-center gap-1 rounded-l-lg border border-r-0 border-black/10 bg-white shadow-[-2px_0_8px_rgba(0,0,0,0.12)] transition-transform duration-200 dark:border-white/10 dark:bg-[#121212] ${
          hovered ? "-translate-x-0.5" : ""
        } ${pinned ? "handle-ring-active" : ""}`}
        onMouseEnter={() => {
          setHovered(true);
          onOpenByHover();
        }}
        onMouseLeave={() => setHovered(false)}
        onClick={onClick}
      >
        {isOpen ? (
          <ChevronRight className={`h-3 w-3 ${pinned ? "text-[#1D4ED8]" : "text-zinc-500"}`} />
        ) : (
          <ChevronLeft className="h-3 w-3 text-zinc-500" />
        )}
        {pinned ? <Pin className="h-2.5 w-2.5 text-[#1D4ED8]" /> : null}
      </button>
    </div>
  );
}
