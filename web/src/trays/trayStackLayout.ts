// How a tray tile lays out its pile: which nodes it draws (the last five by order), the hidden
// count, and a spread of small offsets and turns that depends only on the node ids, so a pile
// looks the same on every redraw and in both windows.

import { fnv1a32 } from "@/core/text/fnv1a32";
import type { TrayLeafNode, TrayNode } from "./trayTypes";

export const TRAY_STACK_VISIBLE_MAX = 5;

const byOrder = (nodes: readonly TrayNode[]): TrayNode[] => [...nodes].sort((a, b) => a.order - b.order);

/** A lone stack shows its children; otherwise the tray's own nodes; always by order. */
export function getTrayStackRenderableChildren(nodes: readonly TrayNode[]): TrayNode[] {
  if (nodes.length === 1 && nodes[0].kind === "stack") return byOrder(nodes[0].children);
  return byOrder(nodes);
}

export type TrayStackVisible = { visible: TrayNode[]; hiddenCount: number; top: TrayNode | undefined };

export function getTrayStackVisibleChildren(nodes: readonly TrayNode[]): TrayStackVisible {
  const sorted = byOrder(nodes);
  const visible = sorted.slice(Math.max(0, sorted.length - TRAY_STACK_VISIBLE_MAX));
  return { visible, hiddenCount: Math.max(0, sorted.length - TRAY_STACK_VISIBLE_MAX), top: visible[visible.length - 1] };
}

/** The leaf a node shows as: itself, or a stack's top visible child when that is a leaf. */
export function trayNodeFaceLeaf(node: TrayNode): TrayLeafNode | undefined {
  if (node.kind === "leaf") return node;
  const { top } = getTrayStackVisibleChildren(node.children);
  return top?.kind === "leaf" ? top : undefined;
}

export function getNextTrayRootOrder(nodes: readonly TrayNode[]): number {
  if (nodes.length === 0) return 0;
  return Math.max(...nodes.map((node) => node.order)) + 1;
}

/** A number in [0, 1) from the id and a salt. */
function spreadUnit(id: string, salt: number): number {
  return (fnv1a32(`${id}:${salt}`) % 10_000) / 10_000;
}

export type TraySpreadPlacement = { id: string; x: number; y: number; rotation: number };

/** Offsets (px) and turns (degrees) of the visible nodes, lowest order first; the pile stays centred. */
export function getTrayStackSpreadPlacements(visible: readonly TrayNode[]): TraySpreadPlacement[] {
  const sorted = byOrder(visible);
  const raw = sorted.map((node, index) => ({
    id: node.id,
    x: index === 0 ? 0 : 8 * spreadUnit(node.id, 0) - 4,
    y: index === 0 ? 0 : 8 * spreadUnit(node.id, 1) - 4,
    rotation: node.rotation + 6 * spreadUnit(node.id, 2) - 3,
  }));
  const others = raw.slice(1);
  const meanX = others.length ? others.reduce((sum, p) => sum + p.x, 0) / others.length : 0;
  const meanY = others.length ? others.reduce((sum, p) => sum + p.y, 0) / others.length : 0;
  return raw.map((placement, index) =>
    index === 0 ? placement : { ...placement, x: placement.x - meanX, y: placement.y - meanY },
  );
}
