// Local storage that is full for one key, for the stores' refused-write tests.

import { vi } from "vitest";

/** Refuses writes of `key` as a full storage would while `refusing.on` holds, counting the refusals. */
export function refuseWritesOf(key: string): { on: boolean; refused: number } {
  const refusing = { on: true, refused: 0 };
  const original = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, name: string, value: string) {
    if (refusing.on && name === key) {
      refusing.refused += 1;
      // A store that keeps retrying at once would never end; let it end so the test can fail.
      if (refusing.refused >= 100) refusing.on = false;
      throw new DOMException("full", "QuotaExceededError");
    }
    original.call(this, name, value);
  });
  return refusing;
}
