"use client";

import { FileText, Image as ImageIcon, Link2, Pin } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { trackTrayViewModeOpen } from "@/diagnostics/analytics/analyticsEvents";
import { trayImageSrc } from "@/trays/trayAssetClient";
import { collectTrayLeafNodes } from "@/trays/trayRecords";
import type { Tray, TrayLeafNode } from "@/trays/trayTypes";
import { TRAY_GRID_GAP_PX, TRAY_GRID_RESIZE_SETTLE_MS, trayGridColumnCount, trayGridPlacement } from "./trayGrid";

/** The grid's column count, read 150 ms after it is resized and when the sidebar's width settles. */
function useTrayGridColumns(): [React.RefObject<HTMLDivElement | null>, number] {
  const ref = useRef<HTMLDivElement>(null);
  const [columns, setColumns] = useState(1);
  useEffect(() => {
    const grid = ref.current;
    if (!grid) return;
    const read = () => setColumns(trayGridColumnCount(grid.clientWidth));
    read();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => {
      clearTimeout(timer);
      timer = setTimeout(read, TRAY_GRID_RESIZE_SETTLE_MS);
    });
    observer?.observe(grid);
    const onTransitionEnd = (event: TransitionEvent) => {
      if ((event.target as HTMLElement | null)?.hasAttribute?.("data-integrated-board-sidebar")) read();
    };
    document.addEventListener("transitionend", onTransitionEnd);
    return () => {
      clearTimeout(timer);
      observer?.disconnect();
      document.removeEventListener("transitionend", onTransitionEnd);
    };
  }, []);
  return [ref, columns];
}

function leafIcon(leaf: TrayLeafNode) {
  if (leaf.type === "image") return <ImageIcon size={13} />;
  if (leaf.type === "link") return <Link2 size={13} />;
  return <FileText size={13} />;
}

function leafLabel(leaf: TrayLeafNode): string {
  if (leaf.type === "link") return leaf.linkTitle || leaf.content;
  if (leaf.type === "file" || leaf.type === "image") return leaf.fileName || leaf.type;
  return leaf.content;
}

function TrayTile({ tray, expanded, onToggle }: { tray: Tray; expanded: boolean; onToggle: () => void }) {
  const leaves = collectTrayLeafNodes(tray.items);
  const first = leaves[0];
  const image = leaves.find((leaf) => leaf.type === "image");
  return (
    <div
      role="button"
      tabIndex={0}
      aria-expanded={expanded}
      data-board-tray={tray.id}
      onClick={(event) => {
        if ((event.target as HTMLElement).closest("button, input, textarea, [contenteditable='true']")) return;
        onToggle();
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          onToggle();
        }
      }}
      className={`relative flex aspect-square cursor-pointer flex-col overflow-hidden rounded-xl border bg-zinc-50 p-3 text-left transition-[transform,box-shadow] duration-150 hover:-translate-y-0.5 hover:shadow-md dark:bg-zinc-800 ${
        expanded ? "border-blue-500 ring-1 ring-blue-500" : "border-zinc-200 dark:border-zinc-700"
      }`}
    >
      {image ? (
        // eslint-disable-next-line @next/next/no-img-element
        <img src={trayImageSrc(image, "thumb")} alt="" className="absolute inset-0 h-full w-full object-cover opacity-90" />
      ) : first ? (
        <p className="line-clamp-6 text-[12px] leading-snug break-words text-zinc-700 dark:text-zinc-200">{leafLabel(first)}</p>
      ) : null}
      <span className="absolute bottom-2 left-2 rounded-full bg-white/90 px-1.5 text-[11px] font-medium tabular-nums text-zinc-600 shadow-sm dark:bg-zinc-900/90 dark:text-zinc-300">
        {leaves.length}
      </span>
      {tray.pinned ? <Pin size={12} aria-hidden className="absolute right-2 bottom-2 text-blue-500" /> : null}
    </div>
  );
}

function TrayPanel({ tray, arrowLeft }: { tray: Tray; arrowLeft: number | null }) {
  const { t } = useTranslation();
  const leaves = collectTrayLeafNodes(tray.items);
  return (
    <div data-board-tray-panel={tray.id} className="relative rounded-xl border border-zinc-200 bg-white p-4 shadow-sm dark:border-zinc-700 dark:bg-zinc-800/80">
      {arrowLeft !== null ? (
        <span
          aria-hidden
          className="absolute -top-[7px] h-3 w-3 rotate-45 border-t border-l border-zinc-200 bg-white dark:border-zinc-700 dark:bg-zinc-800"
          style={{ left: arrowLeft - 6 }}
        />
      ) : null}
      {leaves.length === 0 ? (
        <p className="text-[13px] text-zinc-400">{t.trayDropHere}</p>
      ) : (
        <ul className="space-y-1.5">
          {leaves.map((leaf) => (
            <li key={leaf.id} className="flex items-start gap-2 text-[13px] text-zinc-700 dark:text-zinc-200">
              <span className="mt-0.5 text-zinc-400">{leafIcon(leaf)}</span>
              <span className="min-w-0 flex-1 break-words whitespace-pre-wrap">{leafLabel(leaf)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/**
 * Square tray tiles in columns at least 148 px wide; a click opens the tray's items in a panel
 * that takes the row right below the tile, with later rows moved down.
 */
export function BoardTrayGrid({
  trays,
  footerOf,
  recordsOpening = false,
}: {
  trays: readonly Tray[];
  footerOf?: (tray: Tray) => ReactNode;
  /** The inbox and the planner record each opening; the list views do not. */
  recordsOpening?: boolean;
}) {
  const [gridRef, columns] = useTrayGridColumns();
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const [arrowLeft, setArrowLeft] = useState<number | null>(null);
  const expandedIndex = expandedId === null ? null : trays.findIndex((tray) => tray.id === expandedId);
  const expandedTray = expandedIndex !== null && expandedIndex >= 0 ? trays[expandedIndex] : null;
  const placement = trayGridPlacement(trays.length, columns, expandedIndex);

  // A tray that is gone, or whose last item went, closes its panel.
  const expandedCount = expandedTray ? collectTrayLeafNodes(expandedTray.items).length : 0;
  const previous = useRef({ id: expandedId, count: expandedCount });
  useEffect(() => {
    const hadItems = previous.current.id === expandedId && previous.current.count > 0;
    previous.current = { id: expandedId, count: expandedCount };
    if (expandedId !== null && (!expandedTray || (hadItems && expandedCount === 0))) setExpandedId(null);
  }, [expandedId, expandedTray, expandedCount]);

  // The pointer arrow follows the expanded tile's centre.
  useEffect(() => {
    const grid = gridRef.current;
    if (!grid || !expandedId) return;
    const tile = grid.querySelector<HTMLElement>(`[data-board-tray="${CSS.escape(expandedId)}"]`);
    if (!tile) return;
    setArrowLeft(tile.offsetLeft + tile.offsetWidth / 2);
  }, [expandedId, columns, gridRef, trays]);

  // A press outside the grid's tiles and panel (and outside the board's chrome) closes the panel.
  useEffect(() => {
    if (!expandedId) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as HTMLElement | null;
      if (target?.closest("[data-board-tray], [data-board-tray-panel], [data-integrated-board-chrome], [data-multiselect-no-dismiss]")) return;
      setExpandedId(null);
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [expandedId]);

  const toggle = (id: string) => {
    const opening = expandedId !== id;
    setExpandedId(opening ? id : null);
    if (opening && recordsOpening) trackTrayViewModeOpen("expand_panel");
  };

  if (trays.length === 0) return <div ref={gridRef} />;
  return (
    <div ref={gridRef} className="grid" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, gap: TRAY_GRID_GAP_PX }}>
      {trays.map((tray, index) => (
        <div key={tray.id} style={placement ? { gridRow: placement.tileRows[index] } : undefined}>
          <TrayTile tray={tray} expanded={tray.id === expandedId} onToggle={() => toggle(tray.id)} />
          {footerOf ? <div className="mt-1.5 text-right text-[12px] text-zinc-400 dark:text-zinc-500">{footerOf(tray)}</div> : null}
        </div>
      ))}
      {placement && expandedTray ? (
        <div style={{ gridRow: placement.panelRow, gridColumn: "1 / -1" }}>
          <TrayPanel tray={expandedTray} arrowLeft={arrowLeft} />
        </div>
      ) : null}
    </div>
  );
}
