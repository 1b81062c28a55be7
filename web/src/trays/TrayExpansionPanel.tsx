"use client";

import type { CSSProperties, ReactNode } from "react";
import { useMemo } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { TrayFocusViewer } from "./TrayFocusViewer";
import { useTrayExternalDrop } from "./TrayContainer";
import { EXPANSION_GAP_PX, TrayExpansionGrid } from "./TrayExpansionGrid";
import { EXPANSION_TILE_PX } from "./TrayExpansionTile";
import type { ExternalDropPayload } from "@/controls/contentDrop/externalDrop";
import type { TrayAddItem } from "./trayDropIntake";
import { canShowInFocusViewer } from "./trayFocusItems";
import { collectTrayLeafNodes } from "./trayRecords";
import type { Tray } from "./trayTypes";
import { TrayItemInteractionContext } from "./trayViewContexts";
import { useFocusedRowShift, useTrayFocusMode } from "./useTrayFocusMode";

export const TRAY_EXPANSION_EXIT_MS = 150;
const ROW_PX = EXPANSION_TILE_PX + EXPANSION_GAP_PX;

export type TrayExpansionPanelProps = {
  tray: Tray;
  arrowLeft: number;
  gridRowStyle?: CSSProperties;
  focusViewerEnabled?: boolean;
  focusedItemId?: string | null;
  onFocusedItemIdChange?: (id: string | null) => void;
  onUpdateTextItem?: (trayId: string, itemId: string, text: string) => void;
  onAppendToTextItem?: (trayId: string, itemId: string, payload: ExternalDropPayload) => void;
  onAddItem?: TrayAddItem;
  onReorderItems?: (trayId: string, orderedIds: string[]) => void;
  fadingIds?: ReadonlySet<string>;
  selectedIds?: ReadonlySet<string>;
  traySelected?: boolean;
  onToggleItemSelection?: (itemId: string) => void;
  onClose?: () => void;
  footerHint?: ReactNode;
  /** The window the panel stands in: the main panel unless the board says so. */
  dragWindow?: "panel" | "board";
};

/**
 * A tray's items under its tile: 120 px tiles that can be reordered, selected and dropped onto,
 * and, where enabled, a focus viewer of one item with previous and next.
 */
export function TrayExpansionPanel(props: TrayExpansionPanelProps) {
  const { tray, focusViewerEnabled = false } = props;
  const { t } = useTranslation();
  const items = useMemo(() => collectTrayLeafNodes(tray.items), [tray.items]);
  const focusable = useMemo(() => items.filter(canShowInFocusViewer), [items]);
  const { focused, mode, onTileClick, position, stepping, step, onStripWheel } = useTrayFocusMode(focusable, {
    trayId: tray.id,
    focusViewerEnabled,
    focusedItemId: props.focusedItemId,
    onFocusedItemIdChange: props.onFocusedItemIdChange,
    onClose: props.onClose,
  });
  const { gridRef, shift } = useFocusedRowShift(focused, ROW_PX);
  const panelDrop = useTrayExternalDrop(tray, props.onAddItem);

  return (
    <div
      data-today-tray-expansion=""
      data-tray-id={tray.id}
      data-tray-panel-mode={mode}
      data-drag-over={panelDrop.over ? "" : undefined}
      {...panelDrop.handlers}
      className={`relative mt-3 rounded-xl border bg-zinc-100/85 p-4 dark:bg-zinc-800/70 ${
        panelDrop.over ? "border-[#1D4ED8]" : "border-zinc-200/70 dark:border-white/10"
      }`}
      style={props.gridRowStyle}
    >
      <span
        aria-hidden
        className="absolute -top-[7px] h-3 w-3 rotate-45 border-l border-t border-inherit bg-inherit"
        style={{ left: props.arrowLeft - 6, transition: "left 150ms ease" }}
      />
      {items.length === 0 ? (
        <p className="py-6 text-center text-[13px] text-zinc-500">{t.trayExpansionEmpty}</p>
      ) : (
        <TrayItemInteractionContext.Provider value={focusViewerEnabled ? "expansionFocus" : "expansion"}>
          <div className={focused ? "sticky top-0 z-[2]" : undefined}>
            <div
              data-tray-focus-strip={focused ? "" : undefined}
              className={focused ? `overflow-hidden ${stepping ? "px-9" : ""}` : undefined}
              style={focused ? { height: EXPANSION_TILE_PX } : undefined}
              onWheel={onStripWheel}
            >
              <TrayExpansionGrid
                trayId={tray.id}
                dragWindow={props.dragWindow ?? "panel"}
                items={items}
                focusedId={focused?.id ?? null}
                gridRef={gridRef}
                shift={shift}
                fadingIds={props.fadingIds}
                selectedIds={props.selectedIds}
                traySelected={props.traySelected}
                onToggleItemSelection={props.onToggleItemSelection}
                onTileClick={onTileClick}
                onAppendToTextItem={props.onAppendToTextItem}
                onReorderItems={props.onReorderItems}
              />
            </div>
            {stepping ? (
              <>
                <StepButton side="left" label={t.trayPreviousItem} disabled={position <= 0} onClick={() => step(-1)} />
                <StepButton side="right" label={t.trayNextItem} disabled={position >= focusable.length - 1} onClick={() => step(1)} />
              </>
            ) : null}
          </div>
        </TrayItemInteractionContext.Provider>
      )}
      {focused ? (
        <div className="mt-3 flex flex-col items-center gap-2">
          <span data-tray-focus-counter="" className="text-[12px] text-zinc-500 dark:text-zinc-400">{`${position + 1} / ${focusable.length}`}</span>
          <TrayFocusViewer item={focused} onSaveText={(text) => props.onUpdateTextItem?.(tray.id, focused.id, text)} />
        </div>
      ) : (
        props.footerHint ?? null
      )}
    </div>
  );
}

/** Previous or next, standing at one edge of the focus strip. */
function StepButton({ side, label, disabled, onClick }: { side: "left" | "right"; label: string; disabled: boolean; onClick: () => void }) {
  const Icon = side === "left" ? ChevronLeft : ChevronRight;
  return (
    <button
      type="button"
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      className={`absolute top-1/2 -translate-y-1/2 rounded-full bg-white/80 p-1 text-zinc-600 shadow-sm hover:bg-white disabled:opacity-30 dark:bg-zinc-700/80 dark:text-zinc-200 ${
        side === "left" ? "left-0" : "right-0"
      }`}
    >
      <Icon size={18} />
    </button>
  );
}
