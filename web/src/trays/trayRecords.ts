// The trays domain's records made sound, and the pure operations on trays and their item trees
// that every tray view, the store and the drop intake share. Nothing here touches storage.

import { fnv1a32Hex } from "@/core/text/fnv1a32";
import { isTrayStoredAssetRef, normalizeTrayAssetMeta } from "./trayAssetRefs";
import { parseTrayTextSegmentsRaw } from "./trayTextSegments";
import type { Tray, TrayLeafNode, TrayLeafType, TrayNode, TrayNodePlacement, TrayStackNode } from "./trayTypes";

const CAPTION_MAX = 80;
const LINK_TITLE_MAX = 200;
const TRAY_DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;
const LEAF_TYPES: readonly TrayLeafType[] = ["image", "link", "file"];

type Raw = Record<string, unknown>;
type IdSet = ReadonlySet<string> | readonly string[];

function asRecord(value: unknown): Raw {
  return typeof value === "object" && value !== null ? (value as Raw) : {};
}

function toSet(ids: IdSet | undefined): ReadonlySet<string> {
  if (!ids) return new Set();
  return ids instanceof Set ? ids : new Set(ids as readonly string[]);
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

/** A finite number above 0, rounded down; else undefined. */
function positiveMs(value: unknown): number | undefined {
  return isFiniteNumber(value) && value > 0 ? Math.floor(value) : undefined;
}

function trimmedId(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  return value.trim() || undefined;
}

function randomBase36(length: number): string {
  let text = "";
  while (text.length < length) text += Math.random().toString(36).slice(2);
  return text.slice(0, length);
}

/** A random UUID when the page offers one, else "tray-<ms>-<9 base-36 characters>". */
export function newTrayNodeId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `tray-${Date.now()}-${randomBase36(9)}`;
}

/** A random UUID; built from random bytes when the page offers no maker of them. */
export function newTrayId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = Array.from({ length: 16 }, () => Math.floor(Math.random() * 256));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = bytes.map((byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// ---- Normalisation -------------------------------------------------------------------------

function placementOf(raw: Raw, defaultOrder: number): TrayNodePlacement {
  const offset = asRecord(raw.offset);
  return {
    order: isFiniteNumber(raw.order) ? Math.floor(raw.order) : defaultOrder,
    offset: { x: isFiniteNumber(offset.x) ? offset.x : 0, y: isFiniteNumber(offset.y) ? offset.y : 0 },
    rotation: isFiniteNumber(raw.rotation) ? raw.rotation : 0,
  };
}

function leafTimestamp(raw: Raw, now: number): number {
  const given = positiveMs(raw.timestamp) ?? positiveMs(raw.createdAt);
  if (given !== undefined) return given;
  if (typeof raw.createdAt === "string" && raw.createdAt) {
    const parsed = Date.parse(raw.createdAt);
    if (Number.isFinite(parsed)) return parsed;
  }
  return now;
}

function leafContent(raw: Raw, type: TrayLeafType): string {
  if (typeof raw.content === "string") return raw.content;
  const legacy = type === "image" ? raw.imageUrl : type === "link" ? raw.linkUrl : raw.text;
  return typeof legacy === "string" ? legacy : "";
}

function leafLinkTitle(raw: Raw, type: TrayLeafType, content: string): string {
  const candidates = [raw.linkTitle, raw.pageTitle, ...(type === "link" ? [raw.title] : [])];
  const given = candidates.find((value): value is string => typeof value === "string");
  const title = (given ?? "").trim().slice(0, LINK_TITLE_MAX);
  if (title || type !== "link") return title;
  // A link whose content is a name rather than an address shows that name as its title.
  const text = content.trim();
  if (!text || /^https?:\/\//i.test(text) || text.startsWith("data:")) return "";
  return text.slice(0, LINK_TITLE_MAX);
}

/** A stored item as a leaf; every field made sound, keys in their stored order. */
export function normalizeTrayLeaf(value: unknown, defaultOrder: number, now: number = Date.now()): TrayLeafNode {
  const raw = asRecord(value);
  const type: TrayLeafType = LEAF_TYPES.includes(raw.type as TrayLeafType) ? (raw.type as TrayLeafType) : "text";
  const timestamp = leafTimestamp(raw, now);
  const content = leafContent(raw, type);
  // Keys in their stored order; optional ones only when they hold something.
  const leaf: TrayLeafNode = {
    kind: "leaf",
    ...placementOf(raw, defaultOrder),
    id: trimmedId(raw.id) ?? newTrayNodeId(),
    type,
    content,
  } as TrayLeafNode;
  if ((type === "image" || type === "file") && isTrayStoredAssetRef(content)) {
    const asset = normalizeTrayAssetMeta(raw.asset);
    if (asset) leaf.asset = asset;
  }
  if (typeof raw.sourceUrl === "string" && raw.sourceUrl) leaf.sourceUrl = raw.sourceUrl;
  else if (typeof raw.linkUrl === "string" && raw.linkUrl) leaf.sourceUrl = raw.linkUrl;
  if (type === "text") {
    const segments = parseTrayTextSegmentsRaw(raw.segments);
    if (segments) leaf.segments = segments;
  }
  if (typeof raw.fileName === "string") leaf.fileName = raw.fileName;
  const linkTitle = leafLinkTitle(raw, type, content);
  if (linkTitle) leaf.linkTitle = linkTitle;
  leaf.timestamp = timestamp;
  leaf.createdAt = positiveMs(raw.createdAt) ?? timestamp;
  return leaf;
}

function normalizeStack(raw: Raw, defaultOrder: number, now: number): TrayStackNode {
  const createdAt = positiveMs(raw.createdAt) ?? now;
  const label = typeof raw.label === "string" ? raw.label.trim() : "";
  return {
    kind: "stack",
    id: trimmedId(raw.id) ?? newTrayNodeId(),
    children: normalizeTrayNodes(raw.children, now),
    ...(label ? { label } : {}),
    ...placementOf(raw, defaultOrder),
    createdAt,
    updatedAt: positiveMs(raw.updatedAt) ?? createdAt,
  };
}

function normalizeNode(value: unknown, defaultOrder: number, now: number): TrayNode {
  const raw = asRecord(value);
  return raw.kind === "stack" ? normalizeStack(raw, defaultOrder, now) : normalizeTrayLeaf(raw, defaultOrder, now);
}

/** Each element normalised with its index as default order, sorted by order. */
function normalizeTrayNodes(value: unknown, now: number): TrayNode[] {
  if (!Array.isArray(value)) return [];
  return sortByOrder(value.map((element, index) => normalizeNode(element, index, now)));
}

/** Gives every node whose id came earlier in the tree (depth first) a new id. */
function reissueDuplicateIds(nodes: TrayNode[], seen: Set<string>): TrayNode[] {
  return nodes.map((node) => {
    const id = seen.has(node.id) ? newTrayNodeId() : node.id;
    seen.add(id);
    if (node.kind === "stack") return { ...node, id, children: reissueDuplicateIds(node.children, seen) };
    return id === node.id ? node : { ...node, id };
  });
}

/** A stored tray made sound: ids, times, item tree, date key, caption and pin. */
export function normalizeTray(value: unknown, now: number = Date.now()): Tray {
  const raw = asRecord(value);
  const createdAt = positiveMs(raw.createdAt) ?? now;
  const dateKey = typeof raw.dateKey === "string" ? raw.dateKey.trim() : "";
  const caption = typeof raw.caption === "string" ? raw.caption.trim().slice(0, CAPTION_MAX) : "";
  const tray: Tray = {
    id: trimmedId(raw.id) ?? newTrayId(),
    items: reissueDuplicateIds(normalizeTrayNodes(raw.items, now), new Set()),
    createdAt,
    updatedAt: positiveMs(raw.updatedAt) ?? createdAt,
    dateKey: TRAY_DATE_KEY.test(dateKey) || dateKey === "inbox" ? dateKey : "",
  };
  if (caption) tray.caption = caption;
  if (raw.pinned === true) tray.pinned = true;
  return tray;
}

/** Each stored tray normalised, with the raw record it came from; only the first tray of an id. */
export function normalizeTrayRecords(list: readonly unknown[], now: number = Date.now()): Array<{ tray: Tray; raw: unknown }> {
  const seen = new Set<string>();
  const records: Array<{ tray: Tray; raw: unknown }> = [];
  for (const raw of list) {
    const tray = normalizeTray(raw, now);
    if (seen.has(tray.id)) continue;
    seen.add(tray.id);
    records.push({ tray, raw });
  }
  return records;
}

/** The stored list normalised, first tray of each id. */
export function normalizeTrayList(list: readonly unknown[], now: number = Date.now()): Tray[] {
  return normalizeTrayRecords(list, now).map((record) => record.tray);
}

// ---- Tree queries ----------------------------------------------------------------------------

export function isTrayLeafNode(node: TrayNode): node is TrayLeafNode {
  return node.kind === "leaf";
}

export function isTrayStackNode(node: TrayNode): node is TrayStackNode {
  return node.kind === "stack";
}

export function getTrayNodeId(node: TrayNode): string {
  return node.id;
}

function sortByOrder(nodes: readonly TrayNode[]): TrayNode[] {
  // Array.prototype.sort is stable.
  return [...nodes].sort((a, b) => a.order - b.order);
}

/** A copy sorted by order (stable), stacks' children too. */
export function sortTrayNodesByOrder(nodes: readonly TrayNode[]): TrayNode[] {
  return sortByOrder(nodes).map((node) =>
    node.kind === "stack" ? { ...node, children: sortTrayNodesByOrder(node.children) } : node,
  );
}

/** The leaves in display order: each level by order, a stack replaced by its leaves in place. */
export function collectTrayLeafNodes(nodes: readonly TrayNode[]): TrayLeafNode[] {
  const leaves: TrayLeafNode[] = [];
  const walk = (level: readonly TrayNode[]) => {
    for (const node of sortByOrder(level)) {
      if (node.kind === "stack") walk(node.children);
      else leaves.push(node);
    }
  };
  walk(nodes);
  return leaves;
}

export function countTrayLeafNodes(nodes: readonly TrayNode[]): number {
  let count = 0;
  for (const node of nodes) count += node.kind === "stack" ? countTrayLeafNodes(node.children) : 1;
  return count;
}

/** Every leaf id of the tree, at any depth. */
export function trayLeafIds(nodes: readonly TrayNode[], into: Set<string> = new Set()): Set<string> {
  for (const node of nodes) {
    if (node.kind === "stack") trayLeafIds(node.children, into);
    else into.add(node.id);
  }
  return into;
}

/** Leaf id → id of the tray holding it; a later tray wins. */
export function buildTrayItemParentMap(trays: readonly Tray[]): Map<string, string> {
  const parents = new Map<string, string>();
  for (const tray of trays) for (const id of trayLeafIds(tray.items)) parents.set(id, tray.id);
  return parents;
}

function findLeaf(nodes: readonly TrayNode[], id: string): TrayLeafNode | undefined {
  for (const node of nodes) {
    if (node.kind === "leaf") {
      if (node.id === id) return node;
    } else {
      const found = findLeaf(node.children, id);
      if (found) return found;
    }
  }
  return undefined;
}

/** The leaf with this id at any depth. */
export function findTrayLeaf(nodes: readonly TrayNode[], id: string): TrayLeafNode | undefined {
  return findLeaf(nodes, id);
}

// ---- New nodes and edits ---------------------------------------------------------------------

export function newTrayItemEpochMs(): { timestamp: number; createdAt: number } {
  const now = Date.now();
  return { timestamp: now, createdAt: now };
}

type LeafFields = Omit<TrayLeafNode, "kind" | keyof TrayNodePlacement> & Partial<TrayNodePlacement>;

/** A leaf with the default placement, then `extra`, then `fields` on top. */
export function newTrayLeafNode(fields: LeafFields, extra: Partial<TrayLeafNode> = {}): TrayLeafNode {
  return { kind: "leaf", order: 0, offset: { x: 0, y: 0 }, rotation: 0, ...extra, ...fields };
}

/** The tree with the leaf of this id, at any depth, replaced by `update`'s result. */
export function updateTrayLeaf(
  nodes: readonly TrayNode[],
  id: string,
  update: (leaf: TrayLeafNode) => TrayLeafNode,
): TrayNode[] {
  return nodes.map((node) => {
    if (node.kind === "stack") return { ...node, children: updateTrayLeaf(node.children, id, update) };
    return node.id === id ? update(node) : node;
  });
}

/** Each listed leaf, at any depth, takes its index in the list as its order. */
export function reorderTrayLeaves(nodes: readonly TrayNode[], orderedIds: readonly string[]): TrayNode[] {
  const positions = new Map(orderedIds.map((id, index) => [id, index]));
  const walk = (level: readonly TrayNode[]): TrayNode[] =>
    level.map((node) => {
      if (node.kind === "stack") return { ...node, children: walk(node.children) };
      const order = positions.get(node.id);
      return order === undefined ? node : { ...node, order };
    });
  return walk(nodes);
}

/** The new leaves in front, with orders from one past the largest finite order among `nodes`. */
export function prependTrayLeaves(nodes: readonly TrayNode[], leaves: readonly TrayLeafNode[]): TrayNode[] {
  const orders = nodes.map((node) => node.order).filter(isFiniteNumber);
  const base = orders.length > 0 ? Math.max(...orders) + 1 : 0;
  return [...leaves.map((leaf, index) => ({ ...leaf, order: base + index })), ...nodes];
}

/** The tree without the listed leaves at any depth; a stack left empty goes too. */
export function withoutTrayLeaves(nodes: readonly TrayNode[], ids: ReadonlySet<string>): TrayNode[] {
  const kept: TrayNode[] = [];
  for (const node of nodes) {
    if (node.kind === "leaf") {
      if (!ids.has(node.id)) kept.push(node);
      continue;
    }
    const children = withoutTrayLeaves(node.children, ids);
    if (children.length > 0) kept.push(children.length === node.children.length && children.every((child, i) => child === node.children[i]) ? node : { ...node, children });
  }
  return kept;
}

function jsonOrNull(value: unknown): string {
  return JSON.stringify(value ?? null);
}

/** Same type, content, source, file name, title, segments and asset. */
export function trayLeafContentEqual(a: TrayLeafNode, b: TrayLeafNode): boolean {
  return (
    a.type === b.type &&
    a.content === b.content &&
    (a.sourceUrl ?? null) === (b.sourceUrl ?? null) &&
    (a.fileName ?? null) === (b.fileName ?? null) &&
    (a.linkTitle ?? null) === (b.linkTitle ?? null) &&
    jsonOrNull(a.segments) === jsonOrNull(b.segments) &&
    jsonOrNull(a.asset) === jsonOrNull(b.asset)
  );
}

/** The id a leaf takes in a tray other than the one that keeps its id: "<id>~<hash of id|tray>". */
export function trayDuplicateItemId(itemId: string, trayId: string): string {
  return `${itemId}~${fnv1a32Hex(`${itemId}|${trayId}`)}`;
}

// ---- Operations over the whole list --------------------------------------------------------------

/** The listed leaf ids grouped by every tray that holds them, trays in `kept` left out. */
function groupByHoldingTray(trays: readonly Tray[], ids: ReadonlySet<string>, kept: ReadonlySet<string>): Map<string, Set<string>> {
  const groups = new Map<string, Set<string>>();
  if (ids.size === 0) return groups;
  for (const tray of trays) {
    if (kept.has(tray.id)) continue;
    for (const id of trayLeafIds(tray.items)) {
      if (!ids.has(id)) continue;
      const group = groups.get(tray.id) ?? new Set<string>();
      group.add(id);
      groups.set(tray.id, group);
    }
  }
  return groups;
}

/** The list without the leaves; a tray left without leaves is dropped, others take "now". */
export function removeTrayItemsFromTrays(trays: readonly Tray[], leafIds: IdSet, keptTrayIds?: IdSet): Tray[] {
  const groups = groupByHoldingTray(trays, toSet(leafIds), toSet(keptTrayIds));
  if (groups.size === 0) return [...trays];
  const now = Date.now();
  const result: Tray[] = [];
  for (const tray of trays) {
    const group = groups.get(tray.id);
    if (!group) {
      result.push(tray);
      continue;
    }
    const items = withoutTrayLeaves(tray.items, group);
    if (countTrayLeafNodes(items) > 0) result.push({ ...tray, items, updatedAt: now });
  }
  return result;
}

/**
 * Moves the leaves to trays of another day: an uncaptioned source's leaves go to a new tray at
 * the front; a captioned source's to the target day's tray of the same caption, or a new one.
 */
export function moveTrayItemsToDate(trays: readonly Tray[], leafIds: IdSet, dateKey: string, keptTrayIds?: IdSet): Tray[] {
  const ids = toSet(leafIds);
  const groups = groupByHoldingTray(trays, ids, toSet(keptTrayIds));
  if (groups.size === 0) return [...trays];
  const now = Date.now();
  let list = [...trays];
  for (const [sourceId, group] of groups) {
    const source = list.find((tray) => tray.id === sourceId);
    if (!source) continue;
    const leaves = collectTrayLeafNodes(source.items).filter((leaf) => group.has(leaf.id));
    if (leaves.length === 0) continue;
    const caption = (source.caption ?? "").trim();
    const target = caption
      ? list.find((tray) => tray.id !== sourceId && tray.dateKey === dateKey && (tray.caption ?? "").trim() === caption)
      : undefined;
    if (target) {
      list = list.map((tray) => (tray === target ? { ...tray, items: prependTrayLeaves(tray.items, leaves), updatedAt: now } : tray));
    } else {
      const created: Tray = { id: newTrayNodeId(), items: prependTrayLeaves([], leaves), createdAt: now, updatedAt: now, dateKey };
      if (caption) created.caption = caption;
      list = [created, ...list];
    }
    const remaining = withoutTrayLeaves(source.items, group);
    list =
      countTrayLeafNodes(remaining) > 0
        ? list.map((tray) => (tray.id === sourceId ? { ...tray, items: remaining, updatedAt: now } : tray))
        : list.filter((tray) => tray.id !== sourceId);
  }
  return list;
}
