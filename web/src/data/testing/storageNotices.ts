// Collects the storage-change notices the page announces while one test runs; the listener goes
// when the test ends.

import { onTestFinished } from "vitest";
import { DATA_STORAGE_CHANGED_DOM_EVENT, type DataStorageChange } from "../storageChangeBus";

export function recordStorageNotices(): DataStorageChange[] {
  const notices: DataStorageChange[] = [];
  const onNotice = (event: Event) => notices.push((event as CustomEvent<DataStorageChange>).detail);
  window.addEventListener(DATA_STORAGE_CHANGED_DOM_EVENT, onNotice);
  onTestFinished(() => window.removeEventListener(DATA_STORAGE_CHANGED_DOM_EVENT, onNotice));
  return notices;
}
