// A second copy of each domain's stored text under "<main key>__backup", from which a store
// reloads when its main key is lost or unreadable. While an import is writing a domain the shadow
// is the text the import rolls back to, so nothing here changes it then. Nothing here throws but
// the read of a domain's text, as the storage does.

import {
  reportStorageError,
  resolveStorageRetry,
  scheduleStorageRetry,
  storageGetItem,
  storageRemoveItem,
  storageSetItem,
} from "@/core/storage/storage";
import { importWriting } from "./importMarkerRecord";
import type { DataDomain } from "./storageChangeBus";

export const TODOS_STORAGE_KEY = "ombrelute-todos";
export const WIDGETS_STORAGE_KEY = "om_widgets";
export const TRAYS_STORAGE_KEY = "om_trays_v1";

/** The main key of each data domain. */
export const MAIN_STORAGE_KEYS: Readonly<Record<DataDomain, string>> = {
  todos: TODOS_STORAGE_KEY,
  widgets: WIDGETS_STORAGE_KEY,
  trays: TRAYS_STORAGE_KEY,
};

const SHADOW_SUFFIX = "__backup";

/** The shadow key of a main key. */
export function shadowKeyOf(key: string): string {
  return `${key}${SHADOW_SUFFIX}`;
}

function shadowRetryId(key: string): string {
  return `backup:${key}`;
}

/** Copies the current main text to the shadow unless it is absent or `isEmpty` calls it empty. */
export function snapshotBeforeOverwrite(key: string, isEmpty: (text: string) => boolean): void {
  try {
    if (importWriting(key)) return;
    const text = window.localStorage.getItem(key);
    if (text === null || isEmpty(text)) return;
    storageSetItem(shadowKeyOf(key), text);
  } catch (error) {
    reportStorageError(`backup-snapshot:${key}`, error);
  }
}

// An empty list or object is not worth a retry of its shadow.
const TRIVIAL_TEXT_LENGTH = 2;

function retryMirror(key: string): void {
  if (importWriting(key)) return;
  const text = window.localStorage.getItem(key);
  if (text === null || text.length <= TRIVIAL_TEXT_LENGTH) {
    resolveStorageRetry(shadowRetryId(key));
    return;
  }
  if (storageSetItem(shadowKeyOf(key), text)) resolveStorageRetry(shadowRetryId(key));
}

/** Makes the shadow equal the current main text; removes it when the main key is absent. */
export function mirrorMainToBackup(key: string): void {
  try {
    if (importWriting(key)) return;
    const text = window.localStorage.getItem(key);
    if (text === null) {
      storageRemoveItem(shadowKeyOf(key));
      return;
    }
    if (storageSetItem(shadowKeyOf(key), text)) resolveStorageRetry(shadowRetryId(key));
    else scheduleStorageRetry(shadowRetryId(key), () => retryMirror(key));
  } catch (error) {
    reportStorageError(`backup-mirror:${key}`, error);
  }
}

/** The shadow text, or null when it is absent or unreadable. */
export function readBackupRaw(key: string): string | null {
  return storageGetItem(shadowKeyOf(key));
}

/** Removes the shadow. */
export function clearStorageBackup(key: string): void {
  try {
    if (importWriting(key)) return;
    storageRemoveItem(shadowKeyOf(key));
  } catch (error) {
    reportStorageError(`backup-clear:${key}`, error);
  }
}

/**
 * A domain's stored text as a window may take it: while an import is writing the key, the text
 * from before the import (its shadow, or none when the key held none), never the half-written
 * one; otherwise the main text. Throws as the storage does.
 */
export function readDomainText(key: string): string | null {
  const writing = importWriting(key);
  if (writing) return writing.had ? window.localStorage.getItem(shadowKeyOf(key)) : null;
  return window.localStorage.getItem(key);
}
