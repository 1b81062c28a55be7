type Record = { readonly id: string };

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Field by field, a field holding undefined counting as absent (as after a trip through JSON). */
export function sameRecord(a: object, b: object): boolean {
  if (a === b) return true;
  const left = a as { [field: string]: unknown };
  const right = b as { [field: string]: unknown };
  let fields = 0;
  for (const field of Object.keys(left)) {
    if (left[field] === undefined) continue;
    fields += 1;
    if (!sameValue(left[field], right[field])) return false;
  }
  for (const field of Object.keys(right)) if (right[field] !== undefined) fields -= 1;
  return fields === 0;
}

/**
 * `next` with each record equal to the shown one of the same id replaced by the shown one, and
 * `shown` itself when nothing differs: a reload of what a window has just saved then changes no
 * object, and no row that shows one draws again.
 */
export function keepUnchangedRecords<T extends Record>(shown: readonly T[], next: readonly T[]): readonly T[] {
  const byId = new Map(shown.map((record) => [record.id, record]));
  let same = shown.length === next.length;
  const kept = next.map((record, index) => {
    const old = byId.get(record.id);
    const keep = old !== undefined && sameRecord(old, record) ? old : record;
    if (keep !== shown[index]) same = false;
    return keep;
  });
  return same ? shown : kept;
}

/** The same for a map of lists by key (the todos by date key). */
export function keepUnchangedTodos<T extends Record>(
  shown: { [key: string]: T[] },
  next: { [key: string]: T[] },
): { [key: string]: T[] } {
  const shownKeys = Object.keys(shown);
  let same = shownKeys.length === Object.keys(next).length;
  const kept: { [key: string]: T[] } = {};
  for (const [key, list] of Object.entries(next)) {
    const previous = shown[key];
    const keptList = previous ? (keepUnchangedRecords(previous, list) as typeof list) : list;
    if (keptList !== previous) same = false;
    kept[key] = keptList;
  }
  return same ? shown : kept;
}
