// How full the web view's local storage is.
//
// The web view limits local storage to 5,242,880 bytes per origin, and it does not count UTF-16
// code units: a string whose characters all fit in Latin-1 is kept one byte per character, any
// other string two bytes per character, and keys count the same way as values. Counting code
// units would report half the real use for Korean text, so every figure here is in the web view's
// own unit.

/** The storage budget of the origin, in the web view's storage bytes. */
export const LOCAL_STORAGE_LIMIT_CHARS = 5242880;

// Surrogate halves lie in this range too, so text outside the basic plane counts two bytes a unit.
const BEYOND_LATIN1 = /[\u0100-\uffff]/;

/** Bytes that the web view charges against its quota for one key or value. */
export function storageStringSize(text: string): number {
  return BEYOND_LATIN1.test(text) ? text.length * 2 : text.length;
}

/** Bytes in use over every key and value of local storage; -1 when the storage cannot be read. */
export function measureLocalStorageChars(): number {
  try {
    const storage = window.localStorage;
    let total = 0;
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      if (key === null) continue;
      total += storageStringSize(key) + storageStringSize(storage.getItem(key) ?? "");
    }
    return total;
  } catch {
    return -1;
  }
}

/** A measure as a whole percentage of the budget, halves rounded up; -1 for a failed measure. */
export function localStorageUsagePercent(chars: number): number {
  if (chars < 0) return -1;
  return Math.round((chars / LOCAL_STORAGE_LIMIT_CHARS) * 100);
}
