"use client";

import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type ReactNode } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, arrayMove, rectSortingStrategy, useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import SelectionToggle from "@/controls/selection/SelectionToggle";
import { sortableCollisionDetection, useSortableItemSensors } from "@/controls/sortable/sortableDrag";
import { trackTrayViewModeOpen } from "@/diagnostics/analytics/analyticsEvents";
import { TrayFocusViewer } from "./TrayFocusViewer";
import { TrayLeafPaperCard } from "./TrayLeafPaperCard";
import { useTrayExternalDrop } from "./TrayContainer";
import { parseExternalDrop, type ExternalDropPayload } from "@/controls/contentDrop/externalDrop";
import type { TrayAddItem } from "./trayDropIntake";
import { isLinkOnlyExternalPayload } from "./trayDropItems";
import { canShowInFocusViewer, resolveTrayAutoFocusItemId } from "./trayFocusItems";
import { collectTrayLeafNodes } from "./trayRecords";
import type { Tray, TrayLeafNode } from "./trayTypes";
import { TrayItemInteractionContext } from "./trayViewContexts";

export const TRAY_EXPANSION_EXIT_MS = 150;
const TILE_PX = 120;
const GAP_PX = 16;
const ROW_PX = TILE_PX + GAP_PX;

export type TrayExpansionPanelProps = {
  tray: Tray;
  arrowLeft: number;
  gridRowStyle?: React.CSSProperties;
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
};

/** Plain text dragged onto a note tile is appended to that note; a bare link is not. */
function useNoteAppendDrop(leaf: TrayLeafNode, onAppend: ((payload: ExternalDropPayload) => void) | undefined) {
  const [over, setOver] = useState(false);
  const accepts = (event: DragEvent) =>
    Boolean(onAppend) && leaf.type === "text" && [...(event.dataTransfer?.types ?? [])].includes("text/plain") && !(event.dataTransfer?.types ?? []).includes("Files");
  return {
    over,
    handlers: {
      onDragOver: (event: DragEvent<HTMLElement>) => {
        if (!accepts(event)) return;
        event.preventDefault();
        event.stopPropagation();
        setOver(true);
      },
      onDragLeave: () => setOver(false),
      onDrop: (event: DragEvent<HTMLElement>) => {
        setOver(false);
        if (!accepts(event)) return;
        const payload = parseExternalDrop(event.dataTransfer);
        if (!payload || isLinkOnlyExternalPayload(payload)) return;
        event.preventDefault();
        event.stopPropagation();
        onAppend?.(payload);
      },
    },
  };
}

function ExpansionTile(props: {
  leaf: TrayLeafNode;
  focused: boolean;
  fading: boolean;
  selected: boolean;
  selectionDisabled: boolean;
  onToggleSelection?: () => void;
  onClick: () => void;
  onAppend?: (payload: ExternalDropPayload) => void;
}) {
  const { leaf } = props;
  const sortable = useSortable({ id: leaf.id });
  const append = useNoteAppendDrop(leaf, props.onAppend);
  return (
    <div
      ref={sortable.setNodeRef}
      data-tray-expansion-item={leaf.id}
      data-focused={props.focused ? "" : undefined}
      {...sortable.attributes}
      {...sortable.listeners}
      {...append.handlers}
      onClick={props.onClick}
      className={`group relative flex items-center justify-center rounded-lg transition-[opacity,transform,box-shadow] hover:bg-black/5 dark:hover:bg-white/5 ${
        props.focused ? "ring-2 ring-[#1D4ED8]" : ""
      } ${append.over ? "-translate-y-0.5 shadow-[0_0_0_3px_rgba(29,78,216,0.45)]" : ""}`}
      style={{
        width: TILE_PX,
        height: TILE_PX,
        transform: CSS.Transform.toString(sortable.transform),
        transition: sortable.transition,
        opacity: props.fading ? 0 : 1,
      }}
    >
      <TrayLeafPaperCard leaf={leaf} />
      {props.onToggleSelection && !props.selectionDisabled ? <SelectionToggle selected={props.selected} toggle={props.onToggleSelection} /> : null}
    </div>
  );
}

/**
 * A tray's items under its tile: 120 px tiles that can be reordered, selected and dropped onto,
 * and, where enabled, a focus viewer of one item with previous and next.
 */
export function TrayExpansionPanel(props: TrayExpansionPanelProps) {
  const { tray, focusViewerEnabled = false } = props;
  const { t } = useTranslation();
  const items = useMemo(() => collectTrayLeafNodes(tray.items), [tray.items]);
  const focusable = useMemo(() => items.filter(canShowInFocusViewer), [items]);

  // The panel keeps its own focused item unless the caller holds it; it resets with the tray.
  const [ownFocus, setOwnFocus] = useState<string | null>(null);
  useEffect(() => setOwnFocus(null), [tray.id]);
  const focusedId = props.onFocusedItemIdChange ? (props.focusedItemId ?? null) : ownFocus;
  const setFocused = useCallback(
    (id: string | null) => (props.onFocusedItemIdChange ? props.onFocusedItemIdChange(id) : setOwnFocus(id)),
    [props],
  );
  const focused = focusViewerEnabled && focusedId ? (focusable.find((item) => item.id === focusedId) ?? null) : null;
  useEffect(() => {
    // The focused item went away: back to browse mode.
    if (focusedId && !focusable.some((item) => item.id === focusedId)) setFocused(null);
  }, [focusedId, focusable, setFocused]);
  const mode = focused ? "focus" : "browse";

  const { onClose } = props;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = event.target as HTMLElement | null;
      const typing = !!target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.isContentEditable);
      if (mode === "focus") {
        if (event.key === "Escape") setFocused(null);
        else if (!typing && (event.key === "ArrowLeft" || event.key === "ArrowRight")) {
          const index = focusable.findIndex((item) => item.id === focused?.id);
          const next = focusable[index + (event.key === "ArrowRight" ? 1 : -1)];
          if (next) setFocused(next.id);
        }
      } else if (event.key === "Escape" && onClose) onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [mode, focusable, focused, setFocused, onClose]);

  const onTileClick = (leaf: TrayLeafNode) => {
    if (!focusViewerEnabled || !canShowInFocusViewer(leaf)) return;
    if (focused?.id === leaf.id) {
      setFocused(null);
      return;
    }
    if (!focused) trackTrayViewModeOpen("focus_mode");
    setFocused(resolveTrayAutoFocusItemId(focusable, leaf.id));
  };

  const sensors = useSortableItemSensors();
  const onDragEnd = (event: DragEndEvent) => {
    const { active, over } = event;
    if (!over || active.id === over.id) return;
    const ids = items.map((item) => item.id);
    const moved = arrayMove(ids, ids.indexOf(String(active.id)), ids.indexOf(String(over.id)));
    props.onReorderItems?.(tray.id, moved);
  };

  // In focus mode the grid shows one row: the focused tile's row is shifted into view.
  const gridRef = useRef<HTMLDivElement>(null);
  const [shift, setShift] = useState(0);
  useEffect(() => {
    if (!focused) {
      setShift(0);
      return;
    }
    const measure = () => {
      const grid = gridRef.current;
      const first = grid?.querySelector<HTMLElement>("[data-tray-expansion-item]");
      const tile = grid?.querySelector<HTMLElement>(`[data-tray-expansion-item="${window.CSS.escape(focused.id)}"]`);
      if (!first || !tile) return;
      setShift(Math.round((tile.offsetTop - first.offsetTop) / ROW_PX) * ROW_PX);
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [focused]);

  const panelDrop = useTrayExternalDrop(tray, props.onAddItem);
  const position = focused ? focusable.findIndex((item) => item.id === focused.id) : -1;
  const stepping = focused !== null && focusable.length > 1;
  const step = (by: number) => {
    const next = focusable[position + by];
    if (next) setFocused(next.id);
  };
  // A vertical wheel over the strip steps through the items (down: next), unless the user types.
  const onStripWheel = (event: React.WheelEvent) => {
    if (!focused) return;
    const active = document.activeElement as HTMLElement | null;
    if (active && (active.tagName === "INPUT" || active.tagName === "TEXTAREA" || active.isContentEditable)) return;
    if (Math.abs(event.deltaX) >= Math.abs(event.deltaY) || event.deltaY === 0) return;
    step(event.deltaY > 0 ? 1 : -1);
  };

  return (
    <div
      data-today-tray-expansion=""
      data-tray-id={tray.id}
      data-tray-panel-mode={mode}
      {...panelDrop.handlers}
      className={`relative mt-3 rounded-xl border bg-zinc-100/85 p-4 backdrop-blur-md dark:bg-zinc-800/70 ${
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
              style={focused ? { height: TILE_PX } : undefined}
              onWheel={onStripWheel}
            >
              <DndContext sensors={sensors} collisionDetection={sortableCollisionDetection} onDragEnd={onDragEnd}>
                <SortableContext items={items.map((item) => item.id)} strategy={rectSortingStrategy}>
                  <div
                    ref={gridRef}
                    className="grid justify-center"
                    style={{
                      gridTemplateColumns: `repeat(auto-fill, ${TILE_PX}px)`,
                      gap: GAP_PX,
                      transform: `translateY(${-shift}px)`,
                      transition: "transform 200ms ease",
                    }}
                  >
                    {items.map((leaf) => (
                      <ExpansionTile
                        key={leaf.id}
                        leaf={leaf}
                        focused={focused?.id === leaf.id}
                        fading={props.fadingIds?.has(leaf.id) ?? false}
                        selected={props.selectedIds?.has(leaf.id) ?? false}
                        selectionDisabled={props.traySelected ?? false}
                        onToggleSelection={props.onToggleItemSelection ? () => props.onToggleItemSelection?.(leaf.id) : undefined}
                        onClick={() => onTileClick(leaf)}
                        onAppend={props.onAppendToTextItem ? (payload) => props.onAppendToTextItem?.(tray.id, leaf.id, payload) : undefined}
                      />
                    ))}
                  </div>
                </SortableContext>
              </DndContext>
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
