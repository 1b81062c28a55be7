// Loading and saving the widgets domain ("om_widgets"). Both windows write the same key: a save
// merges its list with the stored one (memo by memo, by time and by the field its patch changed),
// never brings back a deleted id, writes only a changed text unless a pin or colour changed, keeps
// the shadow copy, raises the revision for the file backup and announces the change. A failed
// write keeps its result and retries until the stored list has caught up.

import { reportStorageError, resolveStorageRetry, scheduleStorageRetry, storageSetItem } from "@/core/storage/storage";
import { recordMainWrite } from "./fileBackupQueue";
import { createSaveQueue } from "./saveQueue";
import { getPendingDeleteWidgetIds } from "./memoDeletes";
import { WIDGETS_STORAGE_KEY, mirrorMainToBackup, readBackupRaw, snapshotBeforeOverwrite } from "./shadowCopies";
import { notifyDataStorageChanged } from "./storageChangeBus";
import { hasWidgetDeleteTombstones, unionDeletedWidgetIds } from "./tombstones";
import { applyWidgetPatchesToState, isPostItWidget, mergeWidgetsForSave, normalizeWidgetList } from "./widgetRecords";
import type { TodoShellWidget, Widget, WidgetPatch } from "./widgetTypes";

export { WIDGETS_STORAGE_KEY };
export const INTEGRATED_TODO_WIDGET_ID = "integrated_todo_widget";
const RETRY_ID = "widgets";

export type WidgetsLoad = { widgets: Widget[]; success: boolean };
export type SaveWidgetsOptions = { deletedIds?: readonly string[]; patches?: readonly WidgetPatch[] };

type SaveJob = { list: readonly Widget[]; options: SaveWidgetsOptions };

const saveQueue = createSaveQueue<SaveJob>((job) => runSave(job));
/** The result of a failed write, retried until the stored list holds it. */
let pendingList: Widget[] | null = null;
let pendingDeletedIds = new Set<string>();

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
  if (!saveQueue.running()) saveWidgets(restored);
  return restored;
}

/**
 * The stored list, normalised, first of each id, without deleted ids. A missing or empty list
 * stays empty once a widget was ever deleted, else the shadow copy stands in; a damaged list
 * falls back to the shadow copy. Unsuccessful only when nothing could be read or restored.
 */
export function loadWidgets(): WidgetsLoad {
  try {
    const text = window.localStorage.getItem(WIDGETS_STORAGE_KEY);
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

function runSave({ list, options }: SaveJob): void {
  try {
    const stored = loadWidgets();
    const deleted = deletedWidgetIds(options.deletedIds);
    const merged = mergeWidgetsForSave(list, stored.success ? stored.widgets : [], { deletedIds: deleted, patches: options.patches });
    // A window that has not heard of a deletion yet still holds the memo; it is not written back,
    // or it would return once its tombstone falls off the capped list.
    const result = withoutDeleted(applyWidgetPatchesToState(merged, options.patches) as Widget[], deleted);
    const text = JSON.stringify(result);
    const storedText = window.localStorage.getItem(WIDGETS_STORAGE_KEY);
    if (text === storedText && !changesPinOrColor(options.patches)) return;

    snapshotBeforeOverwrite(WIDGETS_STORAGE_KEY, isWidgetsTextEmpty);
    if (!storageSetItem(WIDGETS_STORAGE_KEY, text)) {
      pendingList = pendingList ? mergeWidgetsForSave(result, pendingList, { deletedIds: deleted }) : result;
      for (const id of options.deletedIds ?? []) pendingDeletedIds.add(id);
      scheduleStorageRetry(RETRY_ID, retryPendingWidgets);
      return;
    }
    recordMainWrite("widgets", text);
    mirrorMainToBackup(WIDGETS_STORAGE_KEY);
    notifyDataStorageChanged(["widgets"], {
      widgetPatches: options.patches && [...options.patches],
      deletedWidgetIds: options.deletedIds && [...options.deletedIds],
    });
  } catch (error) {
    reportStorageError("save-widgets", error);
  }
}

/**
 * Saves the window's list. Saves run one at a time in the order asked: a save asked while one
 * runs (a retry, a restore) waits its turn and runs within the same call.
 */
export function saveWidgets(list: readonly Widget[], options: SaveWidgetsOptions = {}): void {
  saveQueue.push({ list, options });
}

/** Pending widgets the stored list does not hold yet, or holds in an older version. */
function outstandingWidgets(pending: readonly Widget[], stored: readonly Widget[]): Widget[] {
  const deleted = deletedWidgetIds(pendingDeletedIds);
  const storedById = new Map(stored.map((widget) => [widget.id, widget]));
  return pending.filter((widget) => {
    if (deleted.has(widget.id)) return false;
    const other = storedById.get(widget.id);
    if (!other) return true;
    return isPostItWidget(widget) && isPostItWidget(other) && (widget.updated_at ?? "") > (other.updated_at ?? "");
  });
}

function retryPendingWidgets(): void {
  if (!pendingList) {
    resolveStorageRetry(RETRY_ID);
    return;
  }
  const stored = loadWidgets();
  if (!stored.success) return;
  const outstanding = outstandingWidgets(pendingList, stored.widgets);
  if (outstanding.length > 0) {
    saveWidgets(outstanding, { deletedIds: [...pendingDeletedIds] });
    const again = loadWidgets();
    if (!again.success || outstandingWidgets(pendingList, again.widgets).length > 0) return;
  }
  pendingList = null;
  pendingDeletedIds = new Set();
  resolveStorageRetry(RETRY_ID);
}
