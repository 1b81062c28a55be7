// Pure operations over the widget list: reading stored records, placing memos within a date,
// applying field patches, and the merge that makes two windows' edits of one memo commute. Each
// returns a new list, or the input itself when nothing applies.

import { normalizeMemoColor } from "./memoColors";
import type { DataStorageChange } from "@/data/storageChangeBus";
import type { MemoColor, PaperWidget, PostItWidget, TodoShellWidget, Widget, WidgetPatch } from "@/data/widgetTypes";

export function isPostItWidget(widget: Widget): widget is PostItWidget {
  return widget.type === "postit";
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const text = (value: unknown): value is string => typeof value === "string";
const finiteOr0 = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** A stored member that can be read as a widget: an object with an id. */
export function hasWidgetId(value: unknown): value is Record<string, unknown> {
  return isPlainObject(value) && value.id !== undefined && value.id !== null;
}

/**
 * One stored record as a widget of its kind, with every missing or mistyped field at its
 * default. Fields this version does not know are kept, so a save writes them back.
 */
export function normalizeWidget(raw: Record<string, unknown>, now: Date = new Date()): Widget {
  const id = (text(raw.id) || typeof raw.id === "number") ? String(raw.id).trim() : "";
  const createdAt = text(raw.createdAt) ? raw.createdAt : now.toISOString();
  const base = {
    ...raw,
    id: id || crypto.randomUUID(),
    date: text(raw.date) && raw.date ? raw.date : createdAt.slice(0, 10),
    createdAt,
    x: finiteOr0(raw.x),
    y: finiteOr0(raw.y),
    z_index: finiteOr0(raw.z_index),
    parent_id: text(raw.parent_id) ? raw.parent_id : null,
  };
  if (raw.type === "todo") {
    return { ...base, type: "todo", todos: Array.isArray(raw.todos) ? raw.todos : [] } satisfies TodoShellWidget;
  }
  if (raw.type === "paper") {
    const children = Array.isArray(raw.children_ids) ? raw.children_ids.filter(text) : [];
    return { ...base, type: "paper", title: text(raw.title) ? raw.title : "", children_ids: children } satisfies PaperWidget;
  }
  const createdAtMemo = text(raw.created_at) ? raw.created_at : createdAt;
  return {
    ...base,
    type: "postit",
    content: text(raw.content) ? raw.content : "",
    created_at: createdAtMemo,
    updated_at: text(raw.updated_at) ? raw.updated_at : createdAtMemo,
    pinned: raw.pinned === true,
    color: normalizeMemoColor(raw.color),
  } satisfies PostItWidget;
}

/** The readable members of a stored list, normalised, the first of each id kept. */
export function normalizeWidgetList(members: readonly unknown[], now: Date = new Date()): Widget[] {
  const seen = new Set<string>();
  const list: Widget[] = [];
  for (const member of members) {
    if (!hasWidgetId(member)) continue;
    const widget = normalizeWidget(member, now);
    if (seen.has(widget.id)) continue;
    seen.add(widget.id);
    list.push(widget);
  }
  return list;
}

function withoutIds<T extends Widget>(list: readonly T[], ids: ReadonlySet<string>): T[] {
  return list.filter((widget) => !ids.has(widget.id));
}

function firstMemoIndexOfDate(list: readonly Widget[], date: string): number {
  return list.findIndex((widget) => isPostItWidget(widget) && widget.date === date);
}

/** Puts the memo just before the first memo of its date, or at the head when the date has none. */
export function prependPostItForDate(list: readonly Widget[], date: string, memo: PostItWidget): Widget[] {
  const at = Math.max(firstMemoIndexOfDate(list, date), 0);
  return [...list.slice(0, at), memo, ...list.slice(at)];
}

/**
 * Gives the memos of a date the order of ids, in the places those memos hold in the list.
 * Unchanged unless ids names every memo of the date.
 */
export function reorderPostItsForDate(list: readonly Widget[], date: string, ids: readonly string[]): readonly Widget[] {
  const places: number[] = [];
  const byId = new Map<string, Widget>();
  list.forEach((widget, index) => {
    if (isPostItWidget(widget) && widget.date === date) {
      places.push(index);
      byId.set(widget.id, widget);
    }
  });
  if (places.length === 0) return list;
  const ordered = [...new Set(ids)].filter((id) => byId.has(id)).map((id) => byId.get(id)!);
  if (ordered.length !== places.length) return list;
  if (ordered.every((widget, index) => list[places[index]] === widget)) return list;
  const next = [...list];
  places.forEach((place, index) => {
    next[place] = ordered[index];
  });
  return next;
}

/** Moves the named memos, in the order of ids, to the head of the target date's memos. */
export function movePostItsToDate(
  list: readonly Widget[],
  ids: readonly string[],
  date: string,
  now: Date = new Date(),
): readonly Widget[] {
  const byId = new Map(list.filter(isPostItWidget).map((memo) => [memo.id, memo]));
  const moving = [...new Set(ids)].filter((id) => byId.has(id));
  if (moving.length === 0) return list;
  const updatedAt = now.toISOString();
  const moved = moving.map((id): PostItWidget => ({ ...byId.get(id)!, date, updated_at: updatedAt }));
  const rest = withoutIds(list, new Set(moving));
  const at = Math.max(firstMemoIndexOfDate(rest, date), 0);
  return [...rest.slice(0, at), ...moved, ...rest.slice(at)];
}

/** Drops every widget whose id is named. */
export function bulkDeletePostIts(list: readonly Widget[], ids: readonly string[]): readonly Widget[] {
  const named = new Set(ids);
  return list.some((widget) => named.has(widget.id)) ? withoutIds(list, named) : list;
}

const PATCH_FIELDS = ["content", "updated_at", "pinned", "color"] as const;

/** The patches of each memo id, folded into one in their order. */
function patchesById(patches: readonly WidgetPatch[] | undefined): Map<string, WidgetPatch> {
  const byId = new Map<string, WidgetPatch>();
  for (const patch of patches ?? []) {
    const folded: WidgetPatch = { ...byId.get(patch.id), id: patch.id };
    for (const field of PATCH_FIELDS) {
      if (patch[field] !== undefined) (folded as Record<string, unknown>)[field] = patch[field];
    }
    byId.set(patch.id, folded);
  }
  return byId;
}

function applyPatch(memo: PostItWidget, patch: WidgetPatch): PostItWidget {
  const next: PostItWidget = { ...memo };
  if (patch.content !== undefined) next.content = patch.content;
  if (patch.updated_at !== undefined) next.updated_at = patch.updated_at;
  if (patch.pinned !== undefined) next.pinned = patch.pinned;
  if (patch.color !== undefined) next.color = patch.color;
  return next;
}

/** Overwrites, on each memo with a patch, the fields the patch defines. */
export function applyWidgetPatchesToState(list: readonly Widget[], patches: readonly WidgetPatch[] | undefined): readonly Widget[] {
  const byId = patchesById(patches);
  if (byId.size === 0) return list;
  let changed = false;
  const next = list.map((widget) => {
    const patch = byId.get(widget.id);
    if (!patch || !isPostItWidget(widget)) return widget;
    changed = true;
    return applyPatch(widget, patch);
  });
  return changed ? next : list;
}

/** Flips a memo's pin; null when no memo has the id. */
export function togglePostItPinInWidgets(
  list: readonly Widget[],
  id: string,
  time: string,
): { next: Widget[]; patch: WidgetPatch } | null {
  const memo = list.find((widget): widget is PostItWidget => widget.id === id && isPostItWidget(widget));
  if (!memo) return null;
  const patch: WidgetPatch = { id, pinned: memo.pinned !== true, updated_at: time };
  return { next: list.map((widget) => (widget === memo ? applyPatch(memo, patch) : widget)), patch };
}

export function buildPostItContentPatch(id: string, content: string, time: string): WidgetPatch {
  return { id, content, updated_at: time };
}

export function buildPostItColorPatch(id: string, color: MemoColor, time: string): WidgetPatch {
  return { id, color, updated_at: time };
}

/** A content edit: it carries the text, and neither the pin nor the colour. */
function isContentPatch(patch: WidgetPatch): boolean {
  return patch.content !== undefined && patch.pinned === undefined && patch.color === undefined;
}

// A pin or colour edit without its own time must still win over both copies.
function timeAfter(first: string, second: string, now: Date): string {
  const later = first >= second ? first : second;
  const at = later ? Date.parse(later) : Number.NaN;
  return new Date((Number.isFinite(at) ? at : now.getTime()) + 1).toISOString();
}

function mergeMemo(local: PostItWidget, stored: PostItWidget, patch: WidgetPatch | undefined, now: Date): PostItWidget {
  const localTime = local.updated_at ?? "";
  const storedTime = stored.updated_at ?? "";
  const base = localTime >= storedTime ? local : stored;
  if (!patch) return base;
  if (isContentPatch(patch)) {
    return {
      ...base,
      content: local.content,
      updated_at: base.updated_at,
      pinned: stored.pinned,
      color: stored.color !== undefined ? stored.color : local.color,
    };
  }
  const patchTime = patch.updated_at ?? timeAfter(localTime, storedTime, now);
  if (patch.pinned !== undefined) return { ...base, pinned: patch.pinned, updated_at: patchTime };
  if (patch.color !== undefined) return { ...base, color: patch.color, updated_at: patchTime, pinned: stored.pinned };
  return base;
}

export type WidgetMergeOptions = { deletedIds?: ReadonlySet<string> | readonly string[]; patches?: readonly WidgetPatch[] };

/**
 * The list a save writes: the local list in its order, each memo the stored list also has merged
 * with it by time and by the field its patch changed, then the stored widgets the local list
 * lacks (in stored order) unless deleted. Local widgets are never dropped here.
 */
export function mergeWidgetsForSave(
  local: readonly Widget[],
  stored: readonly Widget[],
  options: WidgetMergeOptions = {},
  now: Date = new Date(),
): Widget[] {
  const storedById = new Map(stored.map((widget) => [widget.id, widget]));
  const patches = patchesById(options.patches);
  const merged = local.map((widget) => {
    const other = storedById.get(widget.id);
    if (!other || !isPostItWidget(widget) || !isPostItWidget(other)) return widget;
    return mergeMemo(widget, other, patches.get(widget.id), now);
  });
  const localIds = new Set(local.map((widget) => widget.id));
  const deleted = new Set(options.deletedIds ?? []);
  for (const widget of stored) {
    if (!localIds.has(widget.id) && !deleted.has(widget.id)) merged.push(widget);
  }
  return merged;
}

// A patch made before the memo a window shows was last changed.
function isOlderThanShown(patch: WidgetPatch, shown: Widget): boolean {
  return isPostItWidget(shown) && patch.updated_at !== undefined && patch.updated_at < shown.updated_at;
}

/**
 * A window's list after a widgets notice from the storage-change bus: deleted widgets go, patches
 * apply to the widgets still held; a notice with neither asks the caller for a full reload.
 */
export function syncWidgetsStateFromPayload(
  state: readonly Widget[],
  notice: DataStorageChange,
  reload: () => readonly Widget[],
): readonly Widget[] {
  const deleted = notice.deletedWidgetIds ?? [];
  const reduced = deleted.length > 0 ? bulkDeletePostIts(state, deleted) : state;
  if (notice.widgetPatches && notice.widgetPatches.length > 0) {
    const held = new Map(reduced.map((widget) => [widget.id, widget]));
    const patches = notice.widgetPatches.filter((patch) => held.has(patch.id));
    // Notices can arrive in another order than they were sent. A patch older than the memo shown
    // cannot tell which of its fields are still current: the stored list, where the saves merged
    // both, decides.
    if (patches.some((patch) => isOlderThanShown(patch, held.get(patch.id)!))) return reload();
    return applyWidgetPatchesToState(reduced, patches);
  }
  if (deleted.length > 0) return reduced;
  return reload();
}
