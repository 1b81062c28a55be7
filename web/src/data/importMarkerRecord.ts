// The record an import writes before its first change and what it tells every window while it is
// there. An import replaces up to three data domains and the settings, one local-storage key at a
// time; the marker names every key it is about to change and how to get each back: a domain's old
// text is its shadow copy (made equal to it before the marker is written, and kept as it is while
// the marker says "write"), the settings' and the tombstones' old texts are in the marker itself.
//
// While a "write" marker names a domain, its main key may be half written: no window takes that
// text as its own, and no window writes the domain's main key or its shadow (importSettle.ts
// holds the saves). A window reads the domain as it was before the import instead.

import { storageGetItem } from "@/core/storage/storage";
import type { DataDomain } from "./storageChangeBus";

export const IMPORT_MARKER_KEY = "om_import_pending_v1";

/** What a domain's key held before the import; `had` false when it held no value. */
export type MarkedDomain = {
  domain: DataDomain;
  key: string;
  had: boolean;
  /** The old text's length and fingerprint (`textPrint`), so a rollback knows its copy is that text. */
  print?: string;
};

export type ImportMarker = {
  v: 1;
  /** "write": keys may be half written, roll back; "done": every key holds the import, finish. */
  phase: "write" | "done";
  domains: MarkedDomain[];
  /** Keys without a shadow (settings, tombstones) with their texts before the import; null: absent. */
  plain: Array<{ key: string; old: string | null }>;
  /** The page that writes it (both or neither); a marker without them names no page still there. */
  runId?: string;
  pageId?: string;
};

export const importMarkerText = (marker: ImportMarker): string => JSON.stringify(marker);

const DOMAINS: ReadonlySet<string> = new Set(["todos", "widgets", "trays"]);

function isMarkedDomain(entry: Partial<MarkedDomain> | null | undefined): boolean {
  return (
    typeof entry?.key === "string" &&
    typeof entry.domain === "string" &&
    DOMAINS.has(entry.domain) &&
    typeof entry.had === "boolean" &&
    (entry.print === undefined || typeof entry.print === "string")
  );
}

/** The marker in `text`, or null when it does not read as one. */
export function parseImportMarker(text: string): ImportMarker | null {
  try {
    const value = JSON.parse(text) as Partial<ImportMarker> | null;
    if (value?.v !== 1 || (value.phase !== "write" && value.phase !== "done")) return null;
    if (!Array.isArray(value.domains) || !Array.isArray(value.plain)) return null;
    const plainOk = value.plain.every((entry) => typeof entry?.key === "string" && (entry.old === null || typeof entry.old === "string"));
    return value.domains.every(isMarkedDomain) && plainOk ? (value as ImportMarker) : null;
  } catch {
    return null;
  }
}

// The marker is read on every load and save of a domain; it is parsed again only when its text
// has changed.
let lastText: string | null = null;
let lastMarker: ImportMarker | null = null;

/** The marker as storage holds it now; null when there is none or it does not read. */
export function currentImportMarker(): ImportMarker | null {
  const text = storageGetItem(IMPORT_MARKER_KEY);
  if (text !== lastText) {
    lastText = text;
    lastMarker = text === null ? null : parseImportMarker(text);
  }
  return lastMarker;
}

/** The domain entry of a "write" marker that names `key`: that key may be half written. */
export function importWriting(key: string): MarkedDomain | null {
  const marker = currentImportMarker();
  if (marker?.phase !== "write") return null;
  return marker.domains.find((entry) => entry.key === key) ?? null;
}

