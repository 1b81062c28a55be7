// One feel for every sortable list: the dragged item keeps its size and one look, never drags
// the panel sideways, and leaves no horizontal scroll behind.

import type { CSSProperties, RefObject } from "react";
import { PointerSensor, closestCenter, getClientRect, useSensor, useSensors, type Modifier, type UniqueIdentifier } from "@dnd-kit/core";
import { CSS, type Transform } from "@dnd-kit/utilities";
import { requestFrame } from "@/core/frames";
import {
  INTEGRATED_BOARD_SCROLL_SELECTOR,
  OMBRELUTE_SCROLL_SELECTOR,
  captureScrollableAncestors,
} from "../scrollPreservation";

export const SORTABLE_DRAG_ITEM_OPACITY = 0.9;

type Shadow = { light: string; dark: string };
export const SORTABLE_DRAG_SHADOW_TODO: Shadow = {
  light: "0 6px 14px -4px rgba(0, 0, 0, 0.11)",
  dark: "0 6px 14px -4px rgba(0, 0, 0, 0.34)",
};
export const SORTABLE_DRAG_SHADOW_MEMO: Shadow = {
  light: "0 6px 14px -4px rgba(0, 0, 0, 0.14)",
  dark: "0 6px 14px -4px rgba(0, 0, 0, 0.42)",
};
/** For memo cards whose shape is clipped: a filter follows the clip where a box shadow would not. */
export const SORTABLE_DRAG_DROP_SHADOW_MEMO: Shadow = {
  light: "drop-shadow(0 6px 14px rgba(0, 0, 0, 0.14))",
  dark: "drop-shadow(0 6px 14px rgba(0, 0, 0, 0.42))",
};
export const SORTABLE_DRAG_SHADOW_TRAY: Shadow = {
  light: "0 8px 20px -4px rgba(0, 0, 0, 0.16)",
  dark: "0 8px 20px -4px rgba(0, 0, 0, 0.48)",
};

/** Lists do not scroll by themselves while an item is dragged. */
export const sortableItemAutoScroll = false;
/** A press that moves less than this is a click. */
export const SORTABLE_ACTIVATION_DISTANCE_PX = 8;
export const sortableCollisionDetection = closestCenter;

const DRAG_LOOK_TRANSITION = "box-shadow 200ms ease-out, filter 200ms ease-out, opacity 200ms ease-out";

export function mergeSortableDragCssTransition(transition: string | null | undefined): string {
  return transition ? `${transition}, ${DRAG_LOOK_TRANSITION}` : DRAG_LOOK_TRANSITION;
}

// One options object for every render: a new one would make new sensors, and dnd-kit then hands
// every draggable in the context new activators, so each row of a long list would draw again.
const POINTER_SENSOR_OPTIONS = { activationConstraint: { distance: SORTABLE_ACTIVATION_DISTANCE_PX } };

/** The pointer sensor every sortable list (and the board's section order) uses. */
export function useSortableItemSensors() {
  return useSensors(useSensor(PointerSensor, POINTER_SENSOR_OPTIONS));
}

export const restrictToVerticalAxis: Modifier = ({ transform }) => ({ ...transform, x: 0 });

/** For grids whose items move in both directions. */
export const anyDirection: Modifier = ({ transform }) => transform;

type HorizontalRect = { left: number; right: number };

/** The x shift that keeps the item between the container's left and right edges. */
export function clampTransformXToHorizontalBounds(x: number, item: HorizontalRect, container: HorizontalRect): number {
  const min = container.left - item.left;
  const max = container.right - item.right;
  return Math.max(min, Math.min(x, max));
}

/** Where a tray grid's items and the grid itself are on screen. */
export type TrayGridRectRegistry = {
  itemRect(id: UniqueIdentifier): HorizontalRect | null | undefined;
  containerRect(): HorizontalRect | null | undefined;
};

/**
 * The registry of a grid whose tiles are kept by id. A tile is measured where it stands without
 * its drag transform: measured with it, the clamp would follow the moving tile and stop it halfway
 * to the grid's edge.
 */
export function trayGridRectRegistry(
  tiles: RefObject<Map<string, HTMLElement>>,
  grid: RefObject<HTMLElement | null>,
): TrayGridRectRegistry {
  return {
    itemRect: (id) => {
      const tile = tiles.current.get(String(id));
      return tile ? getClientRect(tile, { ignoreTransform: true }) : null;
    },
    containerRect: () => grid.current?.getBoundingClientRect(),
  };
}

export function createRestrictToTrayGridHorizontalBounds(registry: TrayGridRectRegistry): Modifier {
  return ({ transform, active }) => {
    if (!active) return transform;
    const item = registry.itemRect(active.id);
    const container = registry.containerRect();
    if (!item || !container) return transform;
    return { ...transform, x: clampTransformXToHorizontalBounds(transform.x, item, container) };
  };
}

/** The dragged item's look: its transform, the drag opacity and its kind's shadow. */
export function sortableDragItemStyle(args: {
  transform: Transform | null;
  transition: string | undefined;
  isDragging: boolean;
  shadow: Shadow;
  dark: boolean;
}): CSSProperties {
  const { transform, transition, isDragging, shadow, dark } = args;
  const look = dark ? shadow.dark : shadow.light;
  const isFilter = look.startsWith("drop-shadow");
  return {
    transform: CSS.Translate.toString(transform),
    transition: mergeSortableDragCssTransition(transition),
    opacity: isDragging ? SORTABLE_DRAG_ITEM_OPACITY : undefined,
    ...(isDragging ? (isFilter ? { filter: look } : { boxShadow: look }) : {}),
    zIndex: isDragging ? 10 : undefined,
  };
}

function resetScrollLeft(selector: string): void {
  const container = document.querySelector(selector);
  if (!container) return;
  for (const { element } of captureScrollableAncestors(container)) {
    if (element.scrollLeft === 0) continue;
    const style = (element as HTMLElement).style;
    const behaviour = style?.scrollBehavior ?? "";
    if (style) style.scrollBehavior = "auto";
    element.scrollLeft = 0;
    if (style) style.scrollBehavior = behaviour;
  }
}

export function resetOmbreluteScrollLeft(): void {
  resetScrollLeft(OMBRELUTE_SCROLL_SELECTOR);
}

export function resetIntegratedBoardScrollLeft(): void {
  resetScrollLeft(INTEGRATED_BOARD_SCROLL_SELECTOR);
}

/** After a drop the layout settles over a frame: reset now and again then. */
export function finalizeSortableItemDragScroll(): void {
  resetOmbreluteScrollLeft();
  requestFrame(resetOmbreluteScrollLeft);
}

export function finalizeIntegratedBoardItemDragScroll(): void {
  resetIntegratedBoardScrollLeft();
  requestFrame(resetIntegratedBoardScrollLeft);
}
