// Loading and saving the widgets domain ("om_widgets"). Both windows write the same key: a save
// merges its list with the stored one (memo by memo, by time and by the field its patch changed),
// never brings back a deleted id, writes only a changed text unless a pin or colour changed, keeps
// the shadow copy, raises the revision for the snapshot and announces the change. A failed
// write keeps its result and retries until the stored list has caught up.

import { createDomainStore, type PreparedSave } from "@/data/domainStore";
import { getPendingDeleteWidgetIds } from "./memoDeletes";
import { WIDGETS_STORAGE_KEY, readBackupRaw, readDomainText } from "@/data/shadowCopies";
import { hasWidgetDeleteTombstones, unionDeletedWidgetIds } from "@/data/tombstones";
import { applyWidgetPatchesToState, isPostItWidget, mergeWidgetsForSave, normalizeWidgetList } from "./widgetRecords";
import type { TodoShellWidget, Widget, WidgetPatch } from "@/data/widgetTypes";

export { WIDGETS_STORAGE_KEY };
export const INTEGRATED_TODO_WIDGET_ID = "integrated_todo_widget";

export type WidgetsLoad = { widgets: Widget[]; success: boolean };
export type SaveWidgetsOptions = { deletedIds?: readonly string[]; patches?: readonly WidgetPatch[] };

/** Told of the list a save wrote (or found already stored, or keeps for a retry). */
export type WidgetsSaved = (result: readonly Widget[]) => void;

type SaveJob = { list: readonly Widget[]; options: SaveWidgetsOptions; onSaved?: WidgetsSaved };
type PreparedWidgets = PreparedSave & { result: Widget[]; deleted: ReadonlySet<string> };
/** The results of refused writes, merged, and the ids they deleted, until the stored list holds them. */
type RefusedWidgets = { list: Widget[]; deletedIds: ReadonlySet<string> };

function parseList(text: string): unknown[] | null {
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/** A stored text that does not parse, is not a list, or is an empty list. */
export function isWidgetsTextEmpty(text: string): boolean {
  const list = parseList(text);
  return list === null || list.length === 0;
}

function deletedWidgetIds(extra?: Iterable<string>): Set<string> {
  return unionDeletedWidgetIds([...(extra ?? [])], getPendingDeleteWidgetIds());
}

function withoutDeleted(list: Widget[], deleted: ReadonlySet<string>): Widget[] {
  return deleted.size === 0 ? list : list.filter((widget) => !deleted.has(widget.id));
}

/**
 * The shadow copy's list less deleted ids, written back as the main list; null when it holds
 * nothing. Inside a running save the list is not saved again: that save writes it, and a write
 * that keeps failing would otherwise queue a save from every load without end.
 */
function restoreFromShadow(): Widget[] | null {
  const text = readBackupRaw(WIDGETS_STORAGE_KEY);
  if (text === null) return null;
  const members = parseList(text);
  if (!members) return null;
  const restored = withoutDeleted(normalizeWidgetList(members), deletedWidgetIds());
  if (restored.length === 0) return null;
  if (!store.running()) saveWidgets(restored);
  return restored;
}

/**
 * The stored list, normalised, first of each id, without deleted ids. A missing or empty list
 * stays empty once a widget was ever deleted, else the shadow copy stands in; a damaged list
 * falls back to the shadow copy. Unsuccessful only when nothing could be read or restored.
 */
export function loadWidgets(): WidgetsLoad {
  return readStoredWidgets(() => readDomainText(WIDGETS_STORAGE_KEY));
}

function readStoredWidgets(readText: () => string | null): WidgetsLoad {
  try {
    const text = readText();
    const members = text === null ? [] : parseList(text);
    if (members === null) {
      // A damaged text is not an empty list: the shadow copy holds what it replaced.
      const restored = restoreFromShadow();
      return restored ? { widgets: restored, success: true } : { widgets: [], success: false };
    }
    if (members.length === 0) {
      if (hasWidgetDeleteTombstones()) return { widgets: [], success: true };
      return { widgets: restoreFromShadow() ?? [], success: true };
    }
    return { widgets: withoutDeleted(normalizeWidgetList(members), deletedWidgetIds()), success: true };
  } catch {
    try {
      const restored = restoreFromShadow();
      if (restored) return { widgets: restored, success: true };
    } catch {
      // Falls through to the unsuccessful answer.
    }
    return { widgets: [], success: false };
  }
}

/** The stored list with the board's todo widget added (and saved) when it has none. */
export function loadWidgetsWithTodoShell(now: Date = new Date()): Widget[] {
  const { widgets } = loadWidgets();
  if (widgets.some((widget) => widget.type === "todo")) return widgets;
  const shell: TodoShellWidget = {
    id: INTEGRATED_TODO_WIDGET_ID,
    type: "todo",
    date: now.toISOString().slice(0, 10),
    createdAt: now.toISOString(),
    x: 0,
    y: 0,
    z_index: 0,
    parent_id: null,
    todos: [],
  };
  const list = [...widgets, shell];
  saveWidgets(list);
  return list;
}

function changesPinOrColor(patches: readonly WidgetPatch[] | undefined): boolean {
  return (patches ?? []).some((patch) => patch.pinned !== undefined || patch.color !== undefined);
}

const store = createDomainStore<SaveJob, PreparedWidgets, RefusedWidgets>({
  domain: "widgets",
  isTextEmpty: isWidgetsTextEmpty,
  prepare({ list, options }, storedText) {
    const stored = readStoredWidgets(() => storedText);
    const deleted = deletedWidgetIds(options.deletedIds);
    const merged = mergeWidgetsForSave(list, stored.success ? stored.widgets : [], { deletedIds: deleted, patches: options.patches });
    // A window that has not heard of a deletion yet still holds the memo; it is not written back,
    // or it would return once its tombstone falls off the capped list.
    const result = withoutDeleted(applyWidgetPatchesToState(merged, options.patches) as Widget[], deleted);
    return {
      text: JSON.stringify(result),
      writeUnchanged: changesPinOrColor(options.patches),
      notice: { widgetPatches: options.patches && [...options.patches], deletedWidgetIds: options.deletedIds && [...options.deletedIds] },
      result,
      deleted,
    };
  },
  settled: ({ onSaved }, { result }) => onSaved?.(result),
  keepRefused: ({ options }, { result, deleted }, kept) => ({
    list: kept ? mergeWidgetsForSave(result, kept.list, { deletedIds: deleted }) : result,
    deletedIds: new Set([...(kept?.deletedIds ?? []), ...(options.deletedIds ?? [])]),
  }),
  outstanding(kept) {
    const stored = loadWidgets();
    if (!stored.success) return "unreadable";
    const left = outstandingWidgets(kept, stored.widgets);
    return left.length > 0 ? { save: { list: left, options: { deletedIds: [...kept.deletedIds] } } } : "caught-up";
  },
});

/**
 * Saves the window's list. Saves run one at a time in the order asked: a save asked while one
 * runs (a retry, a restore) waits its turn and runs within the same call. `onSaved` hears the
 * merged list, which holds what the other window stored meanwhile.
 */
export function saveWidgets(list: readonly Widget[], options: SaveWidgetsOptions = {}, onSaved?: WidgetsSaved): void {
  store.save({ list, options, onSaved });
}

/** Refused widgets the stored list does not hold yet, or holds in an older version. */
function outstandingWidgets(refused: RefusedWidgets, stored: readonly Widget[]): Widget[] {
  const deleted = deletedWidgetIds(refused.deletedIds);
  const storedById = new Map(stored.map((widget) => [widget.id, widget]));
  return refused.list.filter((widget) => {
    if (deleted.has(widget.id)) return false;
    const other = storedById.get(widget.id);
    if (!other) return true;
    return isPostItWidget(widget) && isPostItWidget(other) && (widget.updated_at ?? "") > (other.updated_at ?? "");
  });
}
