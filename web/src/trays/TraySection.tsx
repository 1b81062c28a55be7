"use client";

import { Fragment, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { DndContext, type DragEndEvent, type UniqueIdentifier } from "@dnd-kit/core";
import { SortableContext, arrayMove, rectSortingStrategy, useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { Plus } from "lucide-react";
import { openIntegratedBoardWindow } from "@/controls/integratedBoardSession";
import { requestSecondFrame } from "@/core/frames";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { addDaysToDateKey, isCalendarDateKey } from "@/data/dateKeys";
import { useIntegratedBoardSectionOpen } from "@/data/sectionCollapse";
import { useMultiSelect, useRegisterBulkHandlers } from "@/controls/selection/MultiSelectProvider";
import { fixedDayMoves, type BulkHandlers } from "@/controls/selection/bulkHandlers";
import { createRestrictToTrayGridHorizontalBounds } from "@/controls/sortable/sortableDrag";
import { useSortableListDrag } from "@/controls/sortable/useSortableListDrag";
import { BULK_DELETE_EXIT_MS, BULK_MOVE_FADE_MS } from "@/controls/bulkAnimations";
import { trackTrayOpenIntegratedBoard } from "@/diagnostics/analytics/analyticsEvents";
import { SectionBody, SectionCollapseButton, SectionDragHandleButton, SectionPreviewHeader, type SectionDragHandle } from "@/controls/BoardSectionFrame";
import { OMBRELUTE_SCROLL_SELECTOR, pinOmbreluteScrollTop } from "@/controls/scrollPreservation";
import { TrayContainer } from "./TrayContainer";
import { TrayExpansionPanel } from "./TrayExpansionPanel";
import type { SourceDateGroups } from "./TraySyncProvider";
import type { TrayAddItem } from "./trayDropIntake";
import { beginTrayBulkDeleteFade } from "./trayDeletes";
import { buildTrayItemParentMap, collectTrayLeafNodes } from "./trayRecords";
import { useTrayPanelClosing } from "./trayPanelClosing";
import { trayLeafEdits } from "./trayLeafEdits";
import type { Tray, TrayNode } from "./trayTypes";
import { TrayLinkTitleSurfaceProvider, type TrayLinkTitleSurface } from "./trayViewContexts";

const TRAY_DELETE_FADE_MS = 150;
const COLUMN_GAP_PX = 20;
const ROW_GAP_PX = 24;
const SCROLL_MARGIN_PX = 16;
const DRAG_PREVIEW_TILES = 6;

export type TraySectionProps = {
  trays: readonly Tray[];
  dateKey: string;
  onAddTray: (dateKey: string) => string;
  onAddItem: TrayAddItem;
  onUpdateTrayItems: (trayId: string, nodes: TrayNode[]) => void;
  onUpdateTrayCaption: (trayId: string, text: string) => void;
  onReorderTrays: (dateKey: string, orderedIds: readonly string[]) => void;
  onMoveTraysToDate: (trayIds: readonly string[], dateKey: string) => void;
  onRemoveTrays: (trayIds: readonly string[]) => void;
  onRemoveTrayItems: (itemIds: readonly string[], keptTrayIds?: readonly string[]) => void;
  onMoveTrayItemsToDate: (itemIds: readonly string[], dateKey: string, keptTrayIds?: readonly string[]) => void;
  onMoveTrayItemsPlusOneBySourceGroups?: (groups: SourceDateGroups, keptTrayIds?: readonly string[]) => void;
  onTogglePin: (trayId: string) => void;
  dragHandle?: SectionDragHandle;
  linkTitleSurface?: TrayLinkTitleSurface;
};

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function SortableTray(props: {
  tray: Tray;
  fading: boolean;
  children: React.ReactNode;
  onClick: (event: MouseEvent<HTMLDivElement>) => void;
  tileRef: (element: HTMLElement | null) => void;
}) {
  const sortable = useSortable({ id: props.tray.id });
  return (
    <div
      ref={(element) => {
        sortable.setNodeRef(element);
        props.tileRef(element);
      }}
      data-tray-grid-item={props.tray.id}
      {...sortable.attributes}
      {...sortable.listeners}
      onClick={props.onClick}
      style={{
        transform: CSS.Translate.toString(sortable.transform),
        transition: [sortable.transition, `opacity ${TRAY_DELETE_FADE_MS}ms ease-out`].filter(Boolean).join(", "),
        opacity: props.fading ? 0 : sortable.isDragging ? 0.9 : 1,
        zIndex: sortable.isDragging ? 10 : undefined,
        position: "relative",
      }}
    >
      {props.children}
    </div>
  );
}

const isInteractiveTarget = (target: EventTarget | null) =>
  target instanceof Element && !!target.closest("button, input, textarea, select, a, [contenteditable='true']");

/** The main panel's tray section: its header and the date view's trays in a two-column grid. */
export default function TraySection(props: TraySectionProps) {
  const { t } = useTranslation();
  const { trays, dateKey } = props;
  const selection = useMultiSelect();
  const [open, setOpen] = useIntegratedBoardSectionOpen("ombrelute", "tray", true);
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const [fading, setFading] = useState<ReadonlySet<string>>(new Set());
  const latest = useRef(props);
  latest.current = props;

  // ---- Grid drag ----
  const gridRef = useRef<HTMLDivElement>(null);
  const tileElements = useRef(new Map<string, HTMLElement>());
  const lastDragEnd = useRef(0);
  const restrict = useMemo(
    () =>
      createRestrictToTrayGridHorizontalBounds({
        itemRect: (id: UniqueIdentifier) => tileElements.current.get(String(id))?.getBoundingClientRect(),
        containerRect: () => gridRef.current?.getBoundingClientRect(),
      }),
    [],
  );
  const onDragEnd = useCallback((event: DragEndEvent) => {
    lastDragEnd.current = performance.now();
    const { active, over } = event;
    if (!over || active.id === over.id) return;
    const ids = latest.current.trays.filter((tray) => tray.dateKey === latest.current.dateKey).map((tray) => tray.id);
    const from = ids.indexOf(String(active.id));
    const to = ids.indexOf(String(over.id));
    if (from < 0 || to < 0) return;
    latest.current.onReorderTrays(latest.current.dateKey, arrayMove(ids, from, to));
  }, []);
  const { dndContextProps } = useSortableListDrag({ window: "panel", modifier: restrict, onDragEnd, widthOnly: true });

  // ---- Expansion ----
  const expanded = trays.find((tray) => tray.id === expandedId) ?? null;
  // An empty tray's panel opens (showing the empty-tray text); it closes when its tray loses its last item.
  useTrayPanelClosing("panel", expandedId, expanded, () => setExpandedId(null));
  const panelRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!expandedId) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (!target) return;
      if (tileElements.current.get(expandedId)?.contains(target) || panelRef.current?.contains(target)) return;
      if (target.closest("[data-panel-handle], [data-multiselect-no-dismiss], [data-multi-select-bar]")) return;
      setExpandedId(null);
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    return () => document.removeEventListener("pointerdown", onPointerDown, true);
  }, [expandedId]);
  useEffect(() => {
    if (!expandedId) return;
    // Bring the opened panel into view once it has its height.
    return requestSecondFrame(() => {
      const panel = panelRef.current;
      const area = panel?.closest(".ombrelute-scroll");
      if (!panel || !area) return;
      const overflow = panel.getBoundingClientRect().bottom - area.getBoundingClientRect().bottom;
      if (overflow > 0) area.scrollBy({ top: overflow + SCROLL_MARGIN_PX, behavior: "smooth" });
    });
  }, [expandedId]);
  const onTileClick = (trayId: string) => (event: MouseEvent<HTMLDivElement>) => {
    // A click that ends a drag is not a click on the tile.
    if (performance.now() - lastDragEnd.current < 20 || isInteractiveTarget(event.target)) return;
    setExpandedId((current) => (current === trayId ? null : trayId));
  };

  // ---- Selection and bulk actions ----
  const selectTray = (tray: Tray) => {
    selection.clearTrayItemSelections(collectTrayLeafNodes(tray.items).map((leaf) => leaf.id));
    selection.toggleTray(tray.id);
  };
  const selectedTrays = useRef(selection.selectedTrayIds);
  selectedTrays.current = selection.selectedTrayIds;
  const selectedItems = useRef(selection.selectedTrayItemIds);
  selectedItems.current = selection.selectedTrayItemIds;
  const setFade = useCallback((ids: readonly string[], on: boolean) => {
    setFading((current) => {
      const next = new Set(current);
      for (const id of ids) {
        if (on) next.add(id);
        else next.delete(id);
      }
      return next;
    });
  }, []);
  const trayHandlers = useMemo<BulkHandlers>(() => {
    const shown = () => latest.current.trays.filter((tray) => selectedTrays.current.has(tray.id)).map((tray) => tray.id);
    const moveTo = (target: () => string | null) => async () => {
      const key = target();
      const ids = shown();
      if (key === null || ids.length === 0) return;
      setFade(ids, true);
      await wait(BULK_MOVE_FADE_MS);
      latest.current.onMoveTraysToDate(ids, key);
      setFade(ids, false);
    };
    return {
      runDeleteFade: async (ids) => {
        beginTrayBulkDeleteFade(ids, []);
        setFade(ids, true);
        await wait(TRAY_DELETE_FADE_MS);
        latest.current.onRemoveTrays(ids);
        setFade(ids, false);
      },
      ...fixedDayMoves(moveTo),
      runMoveFadePlusOne: moveTo(() => (isCalendarDateKey(latest.current.dateKey) ? addDaysToDateKey(latest.current.dateKey, 1) : null)),
      getMoveMenuSelectionItems: () => shown().map(() => ({ dateKey: latest.current.dateKey })),
    };
  }, [setFade]);
  useRegisterBulkHandlers("tray", trayHandlers);

  const itemHandlers = useMemo<BulkHandlers>(() => {
    // Items of a selected tray go with their tray, not on their own.
    const effective = () => {
      const parents = buildTrayItemParentMap(latest.current.trays);
      return [...selectedItems.current].filter((id) => parents.has(id) && !selectedTrays.current.has(parents.get(id)!));
    };
    const keptTrays = () => [...selectedTrays.current];
    const moveTo = (target: () => string | null) => async () => {
      const key = target();
      const ids = effective();
      if (key === null || ids.length === 0) return;
      setFade(ids, true);
      await wait(BULK_MOVE_FADE_MS);
      latest.current.onMoveTrayItemsToDate(ids, key, keptTrays());
      setFade(ids, false);
    };
    return {
      runDeleteFade: async (ids) => {
        beginTrayBulkDeleteFade([], ids);
        setFade(ids, true);
        await wait(BULK_DELETE_EXIT_MS);
        latest.current.onRemoveTrayItems(ids, keptTrays());
        setFade(ids, false);
      },
      ...fixedDayMoves(moveTo),
      runMoveFadePlusOne: async () => {
        const ids = effective();
        if (ids.length === 0) return;
        const parents = buildTrayItemParentMap(latest.current.trays);
        const groups = new Map<string, string[]>();
        for (const id of ids) {
          const tray = latest.current.trays.find((candidate) => candidate.id === parents.get(id));
          if (!tray || !isCalendarDateKey(tray.dateKey)) continue;
          groups.set(tray.dateKey, [...(groups.get(tray.dateKey) ?? []), id]);
        }
        setFade(ids, true);
        await wait(BULK_MOVE_FADE_MS);
        if (latest.current.onMoveTrayItemsPlusOneBySourceGroups) latest.current.onMoveTrayItemsPlusOneBySourceGroups(groups, keptTrays());
        else for (const [key, group] of groups) latest.current.onMoveTrayItemsToDate(group, addDaysToDateKey(key, 1), keptTrays());
        setFade(ids, false);
      },
      getMoveMenuSelectionItems: () => effective().map(() => ({ dateKey: latest.current.dateKey })),
      getEffectiveSelectedItemIds: effective,
    };
  }, [setFade]);
  useRegisterBulkHandlers("trayItem", itemHandlers);

  // ---- Rendering ----
  const addTray = () => {
    setOpen(true);
    // The new tray pushes the content down; the panel keeps showing what it showed.
    const panel = document.querySelector(OMBRELUTE_SCROLL_SELECTOR);
    if (panel) pinOmbreluteScrollTop(panel.scrollTop);
    props.onAddTray(dateKey);
  };
  const [arrowLeft, setArrowLeft] = useState(0);
  useEffect(() => {
    if (!expandedId) return;
    const tile = tileElements.current.get(expandedId);
    const grid = gridRef.current;
    if (tile && grid) setArrowLeft(tile.getBoundingClientRect().left - grid.getBoundingClientRect().left + tile.offsetWidth / 2);
  }, [expandedId, trays]);

  const rows: Tray[][] = [];
  trays.forEach((tray, index) => {
    if (index % 2 === 0) rows.push([tray]);
    else rows[rows.length - 1].push(tray);
  });
  const leafEdits = trayLeafEdits(
    (trayId) => latest.current.trays.find((candidate) => candidate.id === trayId),
    (trayId, items) => latest.current.onUpdateTrayItems(trayId, items),
  );

  return (
    <TrayLinkTitleSurfaceProvider surface={props.linkTitleSurface ?? "ombrelute"}>
      <section data-widget="tray" data-board-section="tray" aria-label={t.widgetToggleTrayLabel} className="flex flex-col">
        <div className="flex items-center gap-1">
          <SectionDragHandleButton handle={props.dragHandle} />
          <button
            type="button"
            data-tray-add=""
            onClick={addTray}
            className="flex h-8 min-w-0 flex-1 items-center gap-1.5 rounded-md px-1.5 text-left text-[14px] font-medium text-zinc-500 hover:bg-zinc-100 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
          >
            <Plus size={16} />
            {t.addTrayAction}
          </button>
          <SectionCollapseButton open={open} toggle={() => setOpen(!open)} collapseLabel={t.collapseTraySection} expandLabel={t.expandTraySection} />
        </div>
        <SectionBody open={open}>
          <DndContext {...dndContextProps}>
            <SortableContext items={trays.map((tray) => tray.id)} strategy={rectSortingStrategy}>
              <div ref={gridRef} data-tray-grid="" className="mt-2 grid grid-cols-2" style={{ columnGap: COLUMN_GAP_PX, rowGap: ROW_GAP_PX }}>
                {rows.map((row) => (
                  <Fragment key={row.map((tray) => tray.id).join("|")}>
                    {row.map((tray) => (
                      <SortableTray
                        key={tray.id}
                        tray={tray}
                        fading={fading.has(tray.id)}
                        onClick={onTileClick(tray.id)}
                        tileRef={(element) => {
                          if (element) tileElements.current.set(tray.id, element);
                          else tileElements.current.delete(tray.id);
                        }}
                      >
                        <TrayContainer
                          tray={tray}
                          onAddItem={props.onAddItem}
                          onUpdateTray={props.onUpdateTrayItems}
                          onUpdateTrayCaption={props.onUpdateTrayCaption}
                          selectionSelected={selection.selectedTrayIds.has(tray.id)}
                          onToggleSelection={() => selectTray(tray)}
                          onTogglePin={() => props.onTogglePin(tray.id)}
                        />
                      </SortableTray>
                    ))}
                    {expanded && row.some((tray) => tray.id === expanded.id) ? (
                      <div ref={panelRef} className="col-span-2 -mt-3">
                        <TrayExpansionPanel
                          tray={expanded}
                          arrowLeft={arrowLeft}
                          onAddItem={props.onAddItem}
                          {...leafEdits}
                          fadingIds={fading}
                          selectedIds={selection.selectedTrayItemIds}
                          traySelected={selection.selectedTrayIds.has(expanded.id)}
                          onToggleItemSelection={(id) => {
                            if (!selection.selectedTrayIds.has(expanded.id)) selection.toggleTrayItem(id);
                          }}
                          onClose={() => setExpandedId(null)}
                          footerHint={
                            <button
                              type="button"
                              data-tray-open-board=""
                              onClick={() => {
                                trackTrayOpenIntegratedBoard();
                                void openIntegratedBoardWindow("tray_widget");
                              }}
                              className="mt-3 block w-full text-center text-[12px] text-[#1D4ED8] hover:underline dark:text-blue-300"
                            >
                              {t.trayOpenInIntegratedBoardHint}
                            </button>
                          }
                        />
                      </div>
                    ) : null}
                  </Fragment>
                ))}
              </div>
            </SortableContext>
          </DndContext>
        </SectionBody>
      </section>
    </TrayLinkTitleSurfaceProvider>
  );
}

/** The section as a still picture while it is dragged as a block: its header and first tiles. */
export function TraySectionDragPreview({ trays }: { trays: readonly Tray[] }) {
  const { t } = useTranslation();
  return (
    <section data-board-section-preview="tray" className="flex flex-col">
      <SectionPreviewHeader addLabel={t.addTrayAction} collapseLabel={t.collapseTraySection} expandLabel={t.expandTraySection} />
      <div className="mt-2 grid grid-cols-2" style={{ columnGap: COLUMN_GAP_PX, rowGap: ROW_GAP_PX }}>
        {trays.slice(0, DRAG_PREVIEW_TILES).map((tray) => (
          <TrayContainer key={tray.id} tray={tray} hideTileShadow />
        ))}
      </div>
    </section>
  );
}
