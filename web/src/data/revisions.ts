// The revision of each domain's stored text: one more per successful save. The snapshot queue
// sends it with every snapshot and the start-up check compares it with the snapshot files, so a
// number only ever counts once it is written (see recordMainWrite).

import { storageSetItem } from "@/core/storage/storage";
import type { DataDomain } from "./storageChangeBus";

export const STORAGE_REVISIONS_KEY = "om_storage_rev_v1";

/** The three domains, in the order in which every walk over them goes. */
export const BACKUP_DOMAINS: readonly DataDomain[] = ["todos", "widgets", "trays"];

export type StorageRevisions = Partial<Record<DataDomain, number>>;

function isDataDomain(key: string): key is DataDomain {
  return (BACKUP_DOMAINS as readonly string[]).includes(key);
}

/** The readable revisions; anything that is not a finite number of at least 0 is left out. */
export function readStorageRevisions(): StorageRevisions {
  let parsed: unknown;
  try {
    const text = window.localStorage.getItem(STORAGE_REVISIONS_KEY);
    if (text === null) return {};
    parsed = JSON.parse(text);
  } catch {
    return {};
  }
  if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
  const revisions: StorageRevisions = {};
  for (const [key, value] of Object.entries(parsed as Record<string, unknown>)) {
    if (!isDataDomain(key)) continue;
    if (typeof value === "number" && Number.isFinite(value) && value >= 0) revisions[key] = Math.floor(value);
  }
  return revisions;
}

/** Writes the record with one domain replaced; true when the write succeeded. */
export function setStorageRevision(domain: DataDomain, rev: number): boolean {
  const revisions = readStorageRevisions();
  const next: StorageRevisions = {};
  // The domains keep their fixed order in the stored text.
  for (const key of BACKUP_DOMAINS) {
    const value = key === domain ? rev : revisions[key];
    if (value !== undefined) next[key] = value;
  }
  return storageSetItem(STORAGE_REVISIONS_KEY, JSON.stringify(next));
}

/**
 * Stored revision + 1 (from 0), written, and whether the write succeeded; when it failed the next
 * bump answers the same number.
 */
export function bumpStorageRevision(domain: DataDomain): { rev: number; written: boolean } {
  const rev = (readStorageRevisions()[domain] ?? 0) + 1;
  return { rev, written: setStorageRevision(domain, rev) };
}
