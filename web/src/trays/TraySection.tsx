"use client";

import { Fragment, useRef } from "react";
import { DndContext } from "@dnd-kit/core";
import { SortableContext, rectSortingStrategy } from "@dnd-kit/sortable";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useIntegratedBoardSectionOpen } from "@/data/sectionCollapse";
import { useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import { SectionBody, SectionPreviewHeader, type SectionDragHandle } from "@/controls/BoardSectionFrame";
import { OMBRELUTE_SCROLL_SELECTOR, pinOmbreluteScrollTop } from "@/controls/scrollPreservation";
import { sortableDragLockWidthFor } from "@/controls/sortable/useSortableDragLock";
import { PanelTrayExpansion } from "./PanelTrayExpansion";
import { SortableTrayTile } from "./SortableTrayTile";
import { TrayContainer } from "./TrayContainer";
import { TraySectionHeader } from "./TraySectionHeader";
import type { TrayAddItem } from "./trayDropIntake";
import { collectTrayLeafNodes } from "./trayRecords";
import { trayLeafEdits } from "./trayLeafEdits";
import type { Tray, TrayNode } from "./trayTypes";
import { TrayLinkTitleSurfaceProvider, type TrayLinkTitleSurface } from "./trayViewContexts";
import { useTrayGridDrag } from "./useTrayGridDrag";
import { useExpansionArrowLeft, useTraySectionExpansion } from "./useTraySectionExpansion";

const COLUMN_GAP_PX = 20;
const ROW_GAP_PX = 24;
const DRAG_PREVIEW_TILES = 6;

export type TraySectionProps = {
  trays: readonly Tray[];
  dateKey: string;
  onAddTray: (dateKey: string) => string;
  onAddItem: TrayAddItem;
  onUpdateTrayItems: (trayId: string, nodes: TrayNode[]) => void;
  onUpdateTrayCaption: (trayId: string, text: string) => void;
  onReorderTrays: (dateKey: string, orderedIds: readonly string[]) => void;
  onTogglePin: (trayId: string) => void;
  /** The trays and items fading out, from the page's tray bulk handlers. */
  fading: ReadonlySet<string>;
  dragHandle?: SectionDragHandle;
  linkTitleSurface?: TrayLinkTitleSurface;
};

/** The trays two to a row; an open tray's panel goes under its row. */
function pairTrays(trays: readonly Tray[]): Tray[][] {
  const rows: Tray[][] = [];
  trays.forEach((tray, index) => {
    if (index % 2 === 0) rows.push([tray]);
    else rows[rows.length - 1].push(tray);
  });
  return rows;
}

/** The main panel's tray section: its header and the date view's trays in a two-column grid. */
export default function TraySection(props: TraySectionProps) {
  const { t } = useTranslation();
  const { trays, dateKey, fading } = props;
  const selection = useMultiSelect();
  const [open, setOpen] = useIntegratedBoardSectionOpen("ombrelute", "tray", true);
  const latest = useRef(props);
  latest.current = props;
  const grid = useTrayGridDrag(latest);
  const { expandedId, expanded, close, panelRef, onTileClick } = useTraySectionExpansion(trays, grid);
  const arrowLeft = useExpansionArrowLeft(expandedId, trays, grid);

  const selectTray = (tray: Tray) => {
    selection.clearTrayItemSelections(collectTrayLeafNodes(tray.items).map((leaf) => leaf.id));
    selection.toggleTray(tray.id);
  };
  const addTray = () => {
    setOpen(true);
    // The new tray pushes the content down; the panel keeps showing what it showed.
    const panel = document.querySelector(OMBRELUTE_SCROLL_SELECTOR);
    if (panel) pinOmbreluteScrollTop(panel.scrollTop);
    props.onAddTray(dateKey);
  };
  const leafEdits = trayLeafEdits(
    (trayId) => latest.current.trays.find((candidate) => candidate.id === trayId),
    (trayId, items) => latest.current.onUpdateTrayItems(trayId, items),
  );

  return (
    <TrayLinkTitleSurfaceProvider surface={props.linkTitleSurface ?? "ombrelute"}>
      <section data-widget="tray" data-board-section="tray" aria-label={t.widgetToggleTrayLabel} className="flex flex-col">
        <TraySectionHeader dragHandle={props.dragHandle} open={open} onToggleOpen={() => setOpen(!open)} onAddTray={addTray} />
        <SectionBody open={open}>
          <DndContext {...grid.dndContextProps}>
            <SortableContext items={trays.map((tray) => tray.id)} strategy={rectSortingStrategy}>
              <div ref={grid.gridRef} data-tray-grid="" className="mt-2 grid grid-cols-2" style={{ columnGap: COLUMN_GAP_PX, rowGap: ROW_GAP_PX }}>
                {pairTrays(trays).map((row) => (
                  <Fragment key={row.map((tray) => tray.id).join("|")}>
                    {row.map((tray) => (
                      <SortableTrayTile
                        key={tray.id}
                        tray={tray}
                        fading={fading.has(tray.id)}
                        lockWidth={sortableDragLockWidthFor(grid.dragLock, tray.id)}
                        onClick={onTileClick(tray.id)}
                        tileRef={(element) => {
                          if (element) grid.tileElements.current.set(tray.id, element);
                          else grid.tileElements.current.delete(tray.id);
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
                      </SortableTrayTile>
                    ))}
                    {expanded && row.some((tray) => tray.id === expanded.id) ? (
                      <PanelTrayExpansion
                        panelRef={panelRef}
                        tray={expanded}
                        arrowLeft={arrowLeft}
                        onAddItem={props.onAddItem}
                        leafEdits={leafEdits}
                        fadingIds={fading}
                        selectedTrayIds={selection.selectedTrayIds}
                        selectedTrayItemIds={selection.selectedTrayItemIds}
                        onToggleTrayItem={selection.toggleTrayItem}
                        onClose={close}
                      />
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
