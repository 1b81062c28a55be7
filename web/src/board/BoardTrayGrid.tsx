"use client";

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, arrayMove, rectSortingStrategy, useSortable } from "@dnd-kit/sortable";
import { useTheme } from "next-themes";
import { useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import {
  SORTABLE_DRAG_SHADOW_TRAY,
  createRestrictToTrayGridHorizontalBounds,
  sortableDragItemStyle,
  trayGridRectRegistry,
} from "@/controls/sortable/sortableDrag";
import { useSortableListDrag } from "@/controls/sortable/useSortableListDrag";
import { mergeSortableDragLockStyle, sortableDragLockWidthFor } from "@/controls/sortable/useSortableDragLock";
import { trackTrayViewModeOpen } from "@/diagnostics/analytics/analyticsEvents";
import { TRAY_DELETE_FADE_MS } from "@/trays/SortableTrayTile";
import { TrayContainer } from "@/trays/TrayContainer";
import { TRAY_EXPANSION_EXIT_MS, TrayExpansionPanel } from "@/trays/TrayExpansionPanel";
import { useTraySync } from "@/trays/TraySyncProvider";
import { trayLeafEdits } from "@/trays/trayLeafEdits";
import { trayPanelMayOpen, useTrayPanelClosing } from "@/trays/trayPanelClosing";
import { collectTrayLeafNodes, countTrayLeafNodes } from "@/trays/trayRecords";
import type { Tray } from "@/trays/trayTypes";
import { TrayLinkTitleSurfaceProvider } from "@/trays/trayViewContexts";
import { TRAY_GRID_GAP_PX, TRAY_GRID_RESIZE_SETTLE_MS, trayGridColumnCount, trayGridPlacement } from "./trayGrid";

/** Elements whose press never closes an open tray panel. */
const KEEPS_PANEL_OPEN =
  "[data-today-tray-expansion], [data-integrated-board-chrome], [data-multiselect-no-dismiss], [role='menu'], [role='dialog']";

const isInteractiveTarget = (target: EventTarget | null) =>
  target instanceof Element && !!target.closest("button, input, textarea, select, a, [contenteditable='true']");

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

/**
 * Keeps the pressed tile where it stood while its panel opens or closes, and when a panel closes
 * lets the scroll area keep the panel's height as bottom padding that shrinks to nothing over the
 * panel's exit, so the page does not jump.
 */
function useTileAnchoring(expandedId: string | null, panelRef: React.RefObject<HTMLDivElement | null>) {
  const anchor = useRef<{ tile: HTMLElement; top: number } | null>(null);
  const panelHeight = useRef(0);
  const before = (tile: HTMLElement | null) => {
    anchor.current = tile ? { tile, top: tile.getBoundingClientRect().top } : null;
    panelHeight.current = panelRef.current?.offsetHeight ?? 0;
  };
  useLayoutEffect(() => {
    const held = anchor.current;
    anchor.current = null;
    if (!held) return;
    const area = held.tile.closest<HTMLElement>(".ombrelute-scroll");
    if (!area) return;
    if (expandedId === null && panelHeight.current > 0) {
      const padding = panelHeight.current;
      area.style.transition = "none";
      area.style.paddingBottom = `${padding}px`;
      requestAnimationFrame(() => {
        area.style.transition = `padding-bottom ${TRAY_EXPANSION_EXIT_MS}ms ease-out`;
        area.style.paddingBottom = "0px";
      });
    }
    const drift = held.tile.getBoundingClientRect().top - held.top;
    if (drift !== 0) area.scrollTop += drift;
  }, [expandedId]);
  return before;
}

function SortableTrayTile(props: {
  tray: Tray;
  sortable: boolean;
  /** The width the tile keeps while it is dragged. */
  lockWidth: number | undefined;
  fading: boolean;
  expanded: boolean;
  gridRow: number | undefined;
  tileRef: (element: HTMLElement | null) => void;
  onClick: (event: MouseEvent<HTMLDivElement>) => void;
  footer: ReactNode;
  children: ReactNode;
}) {
  const sortable = useSortable({ id: props.tray.id, disabled: !props.sortable });
  const dark = useTheme().resolvedTheme === "dark";
  const dragStyle = sortableDragItemStyle({
    transform: sortable.transform,
    transition: sortable.transition,
    isDragging: sortable.isDragging,
    shadow: SORTABLE_DRAG_SHADOW_TRAY,
    dark,
  });
  return (
    <div
      ref={(element) => {
        sortable.setNodeRef(element);
        props.tileRef(element);
      }}
      data-board-tray={props.tray.id}
      data-expanded={props.expanded ? "" : undefined}
      {...sortable.attributes}
      {...sortable.listeners}
      role="button"
      aria-expanded={props.expanded}
      onClick={props.onClick}
      style={mergeSortableDragLockStyle(
        {
          ...dragStyle,
          transition: [dragStyle.transition, `opacity ${TRAY_DELETE_FADE_MS}ms ease-out`].join(", "),
          opacity: props.fading ? 0 : dragStyle.opacity,
          gridRow: props.gridRow,
          position: "relative",
        },
        undefined,
        props.lockWidth,
        sortable.isDragging,
      )}
    >
      {/* The hover lift sits inside, so a dragged tile (moved by its own transform) has none. */}
      <div className={`rounded-xl transition-[transform,box-shadow] duration-150 ${sortable.isDragging ? "" : "hover:-translate-y-0.5 hover:shadow-md"}`}>
        {props.children}
      </div>
      {props.footer}
    </div>
  );
}

export type BoardTrayGridProps = {
  trays: readonly Tray[];
  footerOf?: (tray: Tray) => ReactNode;
  /** The inbox and the planner record each opening; the list views do not. */
  recordsOpening?: boolean;
  /**
   * The date key whose trays this grid holds and reorders by dragging (the inbox, or the
   * planner's day). The list views' grids have none: their tiles are not sortable.
   */
  sortKey?: string;
  /** The trays and items fading out, from the view's tray bulk handlers. */
  fading: ReadonlySet<string>;
};

/**
 * Square tray tiles in columns at least 148 px wide. A click opens the tray's expansion panel,
 * with the focus viewer, in the row right below the tile, later rows moved down. Files, links and
 * text dropped on a tile go to its tray; tiles can be selected, pinned and captioned.
 */
export function BoardTrayGrid({ trays, footerOf, recordsOpening = false, sortKey, fading }: BoardTrayGridProps) {
  const state = useTraySync();
  const selection = useMultiSelect();
  const latest = useRef({ state, trays, sortKey });
  latest.current = { state, trays, sortKey };
  const [gridRef, columns] = useTrayGridColumns();
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const [focusedByTray, setFocusedByTray] = useState<Record<string, string | null>>({});
  const [arrowLeft, setArrowLeft] = useState(0);
  const tileElements = useRef(new Map<string, HTMLElement>());
  const panelRef = useRef<HTMLDivElement>(null);
  const lastDragEnd = useRef(0);
  const anchorBeforeToggle = useTileAnchoring(expandedId, panelRef);

  const expandedIndex = expandedId === null ? null : trays.findIndex((tray) => tray.id === expandedId);
  const expandedTray = expandedIndex !== null && expandedIndex >= 0 ? trays[expandedIndex] : null;
  const placement = trayGridPlacement(trays.length, columns, expandedIndex);

  // The board shows a tray's panel only while the tray has items.
  useTrayPanelClosing("board", expandedId, expandedTray, () => setExpandedId(null));

  // The pointer arrow follows the expanded tile's centre.
  useEffect(() => {
    const grid = gridRef.current;
    const tile = expandedId ? tileElements.current.get(expandedId) : undefined;
    if (!grid || !tile) return;
    setArrowLeft(tile.getBoundingClientRect().left - grid.getBoundingClientRect().left + tile.offsetWidth / 2);
  }, [expandedId, columns, gridRef, trays]);

  // A press outside the expanded tile and its panel (and outside what never dismisses) closes it.
  useEffect(() => {
    if (!expandedId) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (!target || tileElements.current.get(expandedId)?.contains(target) || target.closest(KEEPS_PANEL_OPEN)) return;
      anchorBeforeToggle(tileElements.current.get(expandedId) ?? null);
      setExpandedId(null);
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    return () => document.removeEventListener("pointerdown", onPointerDown, true);
  }, [expandedId, anchorBeforeToggle]);

  const onTileClick = (trayId: string) => (event: MouseEvent<HTMLDivElement>) => {
    // A click that ends a drag is not a click on the tile.
    if (performance.now() - lastDragEnd.current < 20 || isInteractiveTarget(event.target)) return;
    const opening = expandedId !== trayId;
    const tray = trays.find((candidate) => candidate.id === trayId);
    if (opening && !(tray && trayPanelMayOpen("board", countTrayLeafNodes(tray.items)))) return;
    anchorBeforeToggle(tileElements.current.get(trayId) ?? null);
    setExpandedId(opening ? trayId : null);
    if (opening && recordsOpening) trackTrayViewModeOpen("expand_panel");
  };

  // ---- Dragging tiles into a new order ----
  const restrict = useMemo(() => createRestrictToTrayGridHorizontalBounds(trayGridRectRegistry(tileElements, gridRef)), [gridRef]);
  const onDragEnd = useCallback((event: DragEndEvent) => {
    lastDragEnd.current = performance.now();
    const { active, over } = event;
    const key = latest.current.sortKey;
    if (!over || active.id === over.id || key === undefined) return;
    // Pinned trays of other days stand among the planner's own; only the day's own are reordered.
    const ids = latest.current.trays.filter((tray) => tray.dateKey === key).map((tray) => tray.id);
    const from = ids.indexOf(String(active.id));
    const to = ids.indexOf(String(over.id));
    if (from < 0 || to < 0) return;
    latest.current.state.reorderTraysForDate(key, arrayMove(ids, from, to));
  }, []);
  const { dragLock, dndContextProps } = useSortableListDrag({ window: "board", modifier: restrict, onDragEnd, widthOnly: true });

  // ---- Items of the open tray ----
  const leafEdits = trayLeafEdits(
    (trayId) => latest.current.state.trays.find((candidate) => candidate.id === trayId),
    (trayId, items) => latest.current.state.updateTrayItems(trayId, items),
  );
  const selectTray = (tray: Tray) => {
    selection.clearTrayItemSelections(collectTrayLeafNodes(tray.items).map((leaf) => leaf.id));
    selection.toggleTray(tray.id);
  };

  // The grid is the same element with or without trays: its column count watches it from mount.
  return (
    <TrayLinkTitleSurfaceProvider surface="integrated">
      <DndContext {...dndContextProps}>
        <SortableContext items={trays.map((tray) => tray.id)} strategy={rectSortingStrategy}>
          <div ref={gridRef} data-board-tray-grid="" data-widget="tray" className="grid" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, gap: TRAY_GRID_GAP_PX }}>
            {trays.map((tray, index) => (
              <SortableTrayTile
                key={tray.id}
                tray={tray}
                sortable={sortKey !== undefined}
                lockWidth={sortableDragLockWidthFor(dragLock, tray.id)}
                fading={fading.has(tray.id)}
                expanded={tray.id === expandedId}
                gridRow={placement?.tileRows[index]}
                tileRef={(element) => {
                  if (element) tileElements.current.set(tray.id, element);
                  else tileElements.current.delete(tray.id);
                }}
                onClick={onTileClick(tray.id)}
                footer={footerOf ? <div className="mt-1.5 text-right text-[12px] text-zinc-400 dark:text-zinc-500">{footerOf(tray)}</div> : null}
              >
                <TrayContainer
                  tray={tray}
                  onAddItem={state.addTrayItem}
                  onUpdateTray={state.updateTrayItems}
                  onUpdateTrayCaption={state.updateTrayCaption}
                  selectionSelected={selection.selectedTrayIds.has(tray.id)}
                  onToggleSelection={() => selectTray(tray)}
                  onTogglePin={() => state.toggleTrayPinned(tray.id)}
                />
              </SortableTrayTile>
            ))}
            {placement && expandedTray ? (
              <div ref={panelRef} data-board-tray-panel={expandedTray.id} style={{ gridRow: placement.panelRow, gridColumn: "1 / -1" }}>
                <TrayExpansionPanel
                  tray={expandedTray}
                  dragWindow="board"
                  arrowLeft={arrowLeft}
                  focusViewerEnabled
                  focusedItemId={focusedByTray[expandedTray.id] ?? null}
                  onFocusedItemIdChange={(id) => setFocusedByTray((current) => ({ ...current, [expandedTray.id]: id }))}
                  onAddItem={state.addTrayItem}
                  {...leafEdits}
                  fadingIds={fading}
                  selectedIds={selection.selectedTrayItemIds}
                  traySelected={selection.selectedTrayIds.has(expandedTray.id)}
                  onToggleItemSelection={(id) => {
                    if (!selection.selectedTrayIds.has(expandedTray.id)) selection.toggleTrayItem(id);
                  }}
                  onClose={() => {
                    anchorBeforeToggle(tileElements.current.get(expandedTray.id) ?? null);
                    setExpandedId(null);
                  }}
                />
              </div>
            ) : null}
          </div>
        </SortableContext>
      </DndContext>
    </TrayLinkTitleSurfaceProvider>
  );
}
