"use client";

import { useCallback, useEffect, useRef, useState, type DragEvent } from "react";
import { Plus } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { usePendingEdit } from "@/data/pendingEdits";
import { PinMenu, PinnedIndicator } from "@/controls/selection/PinMenu";
import SelectionToggle from "@/controls/selection/SelectionToggle";
import { TrayLeafPaperCard } from "./TrayLeafPaperCard";
import { hasTrayExternalDropTypes } from "@/controls/contentDrop/externalDrop";
import { useDragInside } from "@/controls/contentDrop/useDragInside";
import { ingestTrayExternalDrop, type TrayAddItem } from "./trayDropIntake";
import { trayDropReaders } from "./trayDropReaders";
import { normalizeTrayCaption } from "./trayListActions";
import { countTrayLeafNodes } from "./trayRecords";
import {
  getTrayStackRenderableChildren,
  getTrayStackSpreadPlacements,
  getTrayStackVisibleChildren,
  trayNodeFaceLeaf,
} from "./trayStackLayout";
import type { Tray, TrayNode } from "./trayTypes";

export type TrayContainerProps = {
  tray: Tray;
  onAddItem?: TrayAddItem;
  onUpdateTray?: (trayId: string, nodes: TrayNode[]) => void;
  onUpdateTrayCaption?: (trayId: string, text: string) => void;
  selectionSelected?: boolean;
  onToggleSelection?: () => void;
  onTogglePin?: () => void;
  hideTileShadow?: boolean;
};

/** Takes drags of anything a tray accepts and hands drops to the intake. */
export function useTrayExternalDrop(tray: Tray, onAddItem: TrayAddItem | undefined) {
  const drag = useDragInside();
  const latest = useRef({ tray, onAddItem });
  latest.current = { tray, onAddItem };
  // Accepted on enter as on over: the web view sends no drag-over to a target that let the enter pass.
  const accept = (event: DragEvent<HTMLElement>) => {
    if (!hasTrayExternalDropTypes(event.dataTransfer)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    drag.enter(event);
  };
  return {
    over: drag.inside,
    handlers: {
      onDragEnter: accept,
      onDragOver: accept,
      onDrop: (event: DragEvent<HTMLElement>) => {
        drag.leave();
        if (!hasTrayExternalDropTypes(event.dataTransfer)) return;
        const add = latest.current.onAddItem;
        // Taken only when it adds something: its source is told so.
        if (!add || !ingestTrayExternalDrop(event.nativeEvent, latest.current.tray, add, trayDropReaders)) return;
        event.preventDefault();
        event.stopPropagation();
      },
    },
  };
}

function TrayCaption({ tray, onUpdateTrayCaption }: Pick<TrayContainerProps, "tray" | "onUpdateTrayCaption">) {
  const { t } = useTranslation();
  const [text, setText] = useState(tray.caption ?? "");
  // The caption being typed, kept beside the render so that every way out saves it once to its own
  // tray: the tile going away (a day change, a collapsed section), and the ways out that leave the
  // field focused and mounted (the panel closing, the board closed or hidden, a quit).
  const draft = useRef<string | null>(null);
  const saved = useRef({ trayId: tray.id, caption: tray.caption ?? "", onUpdateTrayCaption });
  saved.current = { trayId: tray.id, caption: tray.caption ?? "", onUpdateTrayCaption };
  const commit = useCallback((): string | undefined => {
    const typed = draft.current;
    draft.current = null;
    if (typed === null) return undefined;
    const caption = normalizeTrayCaption(typed) ?? "";
    const current = saved.current;
    if (caption !== current.caption) current.onUpdateTrayCaption?.(current.trayId, caption);
    return caption;
  }, []);
  usePendingEdit(commit);
  // A caption changed elsewhere shows here, unless the user is typing over it.
  useEffect(() => {
    if (draft.current === null) setText(tray.caption ?? "");
  }, [tray.caption]);
  const save = () => {
    const caption = commit();
    if (caption !== undefined) setText(caption);
  };
  return (
    <input
      type="text"
      data-tray-caption=""
      aria-label={t.trayCaptionLabel}
      value={text}
      readOnly={!onUpdateTrayCaption}
      onChange={(event) => {
        draft.current = event.target.value;
        setText(event.target.value);
      }}
      onBlur={save}
      onKeyDown={(event) => {
        // Escape may close the panel or the tray around this field: the caption is saved first.
        if (event.key === "Enter" || event.key === "Escape") save();
        if (event.key === "Enter") event.currentTarget.blur();
      }}
      onClick={(event) => event.stopPropagation()}
      className="absolute bottom-2 left-1/2 w-[66%] max-w-[220px] -translate-x-1/2 truncate rounded bg-transparent text-center text-[12px] text-zinc-600 outline-none focus:bg-white/70 dark:text-zinc-300 dark:focus:bg-white/10"
    />
  );
}

/** A tray as a square tile with its items as a small pile of paper cards. */
export function TrayContainer(props: TrayContainerProps) {
  const { tray, onAddItem, selectionSelected = false, onToggleSelection, onTogglePin, hideTileShadow } = props;
  const { t } = useTranslation();
  const drop = useTrayExternalDrop(tray, onAddItem);
  const renderable = getTrayStackRenderableChildren(tray.items);
  const { visible } = getTrayStackVisibleChildren(renderable);
  const placements = getTrayStackSpreadPlacements(visible);
  const leafCount = countTrayLeafNodes(tray.items);
  const top = visible[visible.length - 1];
  // In dark mode the top card gets a thin ring while the tile is hovered, dragged over or selected.
  const topRing =
    drop.over || selectionSelected
      ? "dark:[&>*]:ring-1 dark:[&>*]:ring-white/40"
      : "dark:group-hover:[&>*]:ring-1 dark:group-hover:[&>*]:ring-white/40";

  // No backdrop blur: the tile stands on a plain face, where a blur shows nothing, and it cost a
  // read-back of the page on every paint and, without a GPU, a shader compile that held the frames.
  return (
    <div
      data-tray-tile=""
      data-tray-id={tray.id}
      data-drag-over={drop.over ? "" : undefined}
      {...drop.handlers}
      className={`group relative aspect-square w-full overflow-hidden rounded-xl border bg-zinc-100/80 transition-colors hover:bg-zinc-200/70 dark:bg-white/[0.04] dark:hover:bg-white/[0.07] ${
        drop.over ? "border-[#1D4ED8] bg-zinc-200/70" : "border-transparent"
      } ${hideTileShadow ? "" : "shadow-sm"}`}
      style={{ backgroundImage: "radial-gradient(rgba(120,120,120,0.13) 1px, transparent 1px)", backgroundSize: "10px 10px" }}
    >
      <div className="absolute inset-0 p-5">
        {leafCount === 0 ? (
          <div className="flex h-full flex-col items-center justify-center gap-1 text-zinc-400 dark:text-zinc-500">
            <Plus size={20} />
            <span className="text-[12px]">{t.trayDropHere}</span>
          </div>
        ) : (
          <div className="relative h-full w-full">
            {visible.map((node, index) => {
              const face = trayNodeFaceLeaf(node);
              const placement = placements[index];
              if (!face) return null;
              return (
                <div
                  key={node.id}
                  data-tray-pile-card={face.id}
                  className={`absolute inset-0 flex items-center justify-center ${node === top ? topRing : ""}`}
                  style={{ transform: `translate(${placement.x}px, ${placement.y}px) rotate(${placement.rotation}deg)`, zIndex: index + 1 }}
                >
                  <TrayLeafPaperCard leaf={face} />
                </div>
              );
            })}
          </div>
        )}
      </div>
      {leafCount > 0 ? (
        <span
          data-tray-count-badge=""
          className="absolute bottom-2 right-2 z-[6] min-w-[20px] rounded-full bg-zinc-800/80 px-1.5 text-center text-[11px] font-semibold leading-5 text-white dark:bg-white/80 dark:text-zinc-900"
        >
          {leafCount}
        </span>
      ) : null}
      <TrayCaption tray={tray} onUpdateTrayCaption={props.onUpdateTrayCaption} />
      <div className="absolute right-[44px] top-[6px] z-[3] flex items-center" onClick={(event) => event.stopPropagation()}>
        {tray.pinned === true && onTogglePin ? <PinnedIndicator /> : null}
        {onTogglePin ? <PinMenu pinned={tray.pinned === true} onTogglePin={onTogglePin} /> : null}
      </div>
      {onToggleSelection ? <SelectionToggle selected={selectionSelected} toggle={onToggleSelection} /> : null}
      {selectionSelected ? <div className="pointer-events-none absolute inset-0 z-[4] bg-zinc-500/20" /> : null}
    </div>
  );
}
