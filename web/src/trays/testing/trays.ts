// Trays and leaves as a load gives them (every field present), for the tray tests.

import type { TraySectionProps } from "../TraySection";
import type { Tray, TrayLeafNode, TrayNode, TrayStackNode } from "../trayTypes";

export const TRAY_TIME = 1_772_400_000_000;

/** A text leaf whose content is its id unless `fields` say otherwise. */
export function leaf(id: string, fields: Partial<TrayLeafNode> = {}): TrayLeafNode {
  return {
    kind: "leaf",
    order: 0,
    offset: { x: 0, y: 0 },
    rotation: 0,
    id,
    type: "text",
    content: id,
    timestamp: TRAY_TIME,
    createdAt: TRAY_TIME,
    ...fields,
  };
}

export function stack(id: string, children: TrayNode[], fields: Partial<TrayStackNode> = {}): TrayStackNode {
  return {
    kind: "stack",
    id,
    children,
    order: 0,
    offset: { x: 0, y: 0 },
    rotation: 0,
    createdAt: TRAY_TIME,
    updatedAt: TRAY_TIME,
    ...fields,
  };
}

/** A tray of 2026-03-02 holding `items`, their orders set to their positions. */
export function tray(id: string, items: TrayNode[], fields: Partial<Tray> = {}): Tray {
  return {
    id,
    items: items.map((node, order) => ({ ...node, order })),
    createdAt: TRAY_TIME,
    updatedAt: TRAY_TIME,
    dateKey: "2026-03-02",
    ...fields,
  };
}

/** The leaf ids of each tray, stacks opened, for short expectations. */
export function leafIdsByTray(trays: readonly Tray[]): Record<string, string[]> {
  const ids = (nodes: readonly TrayNode[]): string[] =>
    nodes.flatMap((node) => (node.kind === "stack" ? ids(node.children) : [node.id]));
  return Object.fromEntries(trays.map((item) => [item.id, ids(item.items)]));
}

/** The panel's tray section of 2026-03-02 showing `trays`, every callback doing nothing. */
export function traySectionProps(trays: readonly Tray[]): TraySectionProps {
  const nothing = () => undefined;
  return {
    trays,
    dateKey: "2026-03-02",
    onAddTray: () => "new",
    onAddItem: nothing,
    onUpdateTrayItems: nothing,
    onUpdateTrayCaption: nothing,
    onReorderTrays: nothing,
    onTogglePin: nothing,
    fading: new Set(),
  };
}
