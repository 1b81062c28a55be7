// Marks of the one-time settled fade of pinned todos: per calendar day, the ids of the templates
// whose fade the todo list has already shown on that day.

import { reportStorageError, storageSetItem } from "@/core/storage/storage";

export const PINNED_SETTLED_FADES_STORAGE_KEY = "ombrelute-pinned-settled-fades";

type FadeMarks = Record<string, string[]>;

function readMarks(): FadeMarks {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(PINNED_SETTLED_FADES_STORAGE_KEY) ?? "{}");
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
    const marks: FadeMarks = {};
    for (const [key, value] of Object.entries(parsed as Record<string, unknown>)) {
      if (Array.isArray(value)) marks[key] = value.filter((id): id is string => typeof id === "string");
    }
    return marks;
  } catch {
    return {};
  }
}

function writeMarks(marks: FadeMarks): void {
  try {
    storageSetItem(PINNED_SETTLED_FADES_STORAGE_KEY, JSON.stringify(marks));
  } catch (error) {
    reportStorageError("save-pinned-settled-fades", error);
  }
}

/** Keeps on each day only the ids `keep` accepts; days left empty go. Writes only when something went. */
function filterMarks(keep: (id: string) => boolean): void {
  const marks = readMarks();
  let changed = false;
  const next: FadeMarks = {};
  for (const [key, ids] of Object.entries(marks)) {
    const kept = ids.filter(keep);
    if (kept.length !== ids.length) changed = true;
    if (kept.length > 0) next[key] = kept;
    else changed = true;
  }
  if (changed) writeMarks(next);
}

export function getPinnedSettledFadeIds(key: string): Set<string> {
  return new Set(readMarks()[key] ?? []);
}

export function addPinnedSettledFade(key: string, id: string): void {
  const marks = readMarks();
  const ids = marks[key] ?? [];
  if (ids.includes(id)) return;
  marks[key] = [...ids, id];
  writeMarks(marks);
}

export function removePinnedSettledFade(key: string, id: string): void {
  const marks = readMarks();
  const ids = marks[key];
  if (!ids?.includes(id)) return;
  const kept = ids.filter((item) => item !== id);
  if (kept.length > 0) marks[key] = kept;
  else delete marks[key];
  writeMarks(marks);
}

/** Removes a template's marks from every day (it is being unpinned). */
export function removePinnedSettledFadesOf(id: string): void {
  filterMarks((item) => item !== id);
}

/** Keeps only the marks of the given templates (those pinned now). */
export function prunePinnedSettledFades(templateIds: ReadonlySet<string>): void {
  filterMarks((id) => templateIds.has(id));
}
