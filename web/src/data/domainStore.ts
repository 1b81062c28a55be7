// The one save path of the data domains (todos, widgets, trays). A domain hands in its pure parts:
// how a save's text comes from the window's value and the stored text, what stored text counts as
// empty, how refused saves are kept and what of them storage still lacks. This module does the
// rest, always in this order: read the stored text, skip an unchanged text, snapshot the old text
// into the shadow, write, and on success raise the revision (and queue the snapshot), mirror the
// shadow and announce the change; a refused write is kept and retried on the storage schedule
// until storage holds it.
//
// Saves run one at a time in the order asked: a save asked while another runs (from a change
// notice, a retry, a load's repair) waits its turn and runs within the same call, so each one
// merges against the text the previous one wrote and none overwrites another's.
//
// While an import is writing the domain (its marker says "write"), saves wait: written then, they
// would merge into half-written text and be lost with it when the import is rolled back. They run
// once the import has settled, on top of what it left (importSettle.ts).

import { reportStorageError, resolveStorageRetry, scheduleStorageRetry, storageSetItem } from "@/core/storage/storage";
import { importWriting } from "./importMarkerRecord";
import { holdForImport, watchImportMarker } from "./importSettle";
import { recordMainWrite } from "./snapshotQueue";
import { MAIN_STORAGE_KEYS, clearStorageBackup, mirrorMainToBackup, snapshotBeforeOverwrite } from "./shadowCopies";
import { notifyDataStorageChanged, type DataDomain, type DataStorageChangeOptions } from "./storageChangeBus";

/** What one save is to write, as a domain composes it. */
export type PreparedSave = {
  /** The compact JSON text to store. */
  text: string;
  /** Written and announced even when it equals the stored text. */
  writeUnchanged?: boolean;
  /** No snapshot before the write and the shadow cleared after it: a later load must not restore what this save deleted. */
  forgetShadow?: boolean;
  /** The empty test of the snapshot before the write, when the domain knows better than its text test. */
  isStoredEmpty?: (text: string) => boolean;
  /** What the change notice carries besides the domain. */
  notice?: DataStorageChangeOptions;
};

/** What of the refused saves storage still lacks. */
export type Outstanding<Job> = { save: Job } | "caught-up" | "unreadable";

export type DomainParts<Job, Prepared extends PreparedSave, Refused> = {
  domain: DataDomain;
  /** A stored text that holds nothing worth a shadow copy. */
  isTextEmpty(text: string): boolean;
  /** The save of the window's value against the stored text (null when there is none). */
  prepare(job: Job, storedText: string | null): Prepared;
  /** Told of each text that storage took. */
  written?(prepared: Prepared): void;
  /** Told of each save once it is settled: written, unchanged or refused alike. */
  settled?(job: Job, prepared: Prepared): void;
  /** The refused saves kept so far (null: none yet) with this one added. */
  keepRefused(job: Job, prepared: Prepared, kept: Refused | null): Refused;
  /** What of the kept saves the stored text does not hold yet; "unreadable" keeps the retry waiting. */
  outstanding(kept: Refused): Outstanding<Job>;
};

export type DomainStore<Job> = {
  /** Queues a save and, unless one is running, runs the queue until it is empty. Never throws. */
  save(job: Job): void;
  /** True while the queue is being run. */
  running(): boolean;
};

export function createDomainStore<Job, Prepared extends PreparedSave, Refused>(
  parts: DomainParts<Job, Prepared, Refused>,
): DomainStore<Job> {
  const { domain } = parts;
  const key = MAIN_STORAGE_KEYS[domain];
  const retryId = domain;
  const jobs: Job[] = [];
  let saving = false;
  let kept: Refused | null = null;
  watchImportMarker();

  function runSave(job: Job): void {
    try {
      const storedText = window.localStorage.getItem(key);
      const prepared = parts.prepare(job, storedText);
      const written = write(job, prepared, storedText);
      // The saving window hears of its save before any window hears the notice; a written text is
      // announced whatever that hearing does.
      try {
        parts.settled?.(job, prepared);
      } finally {
        if (written) notifyDataStorageChanged([domain], prepared.notice);
      }
    } catch (error) {
      reportStorageError(`save-${domain}`, error);
    }
  }

  /** True when storage took a new text. */
  function write(job: Job, prepared: Prepared, storedText: string | null): boolean {
    const { text } = prepared;
    if (text === storedText && !prepared.writeUnchanged) return false;

    if (!prepared.forgetShadow) snapshotBeforeOverwrite(key, prepared.isStoredEmpty ?? parts.isTextEmpty);
    if (!storageSetItem(key, text)) {
      kept = parts.keepRefused(job, prepared, kept);
      scheduleStorageRetry(retryId, retryRefused);
      return false;
    }
    parts.written?.(prepared);
    recordMainWrite(domain, text);
    if (prepared.forgetShadow) clearStorageBackup(key);
    mirrorMainToBackup(key);
    return true;
  }

  function runQueue(): void {
    if (saving || jobs.length === 0) return;
    if (importWriting(key)) {
      holdForImport(runQueue);
      return;
    }
    saving = true;
    try {
      for (let next = jobs.shift(); next !== undefined; next = jobs.shift()) runSave(next);
    } finally {
      saving = false;
    }
  }

  function save(job: Job): void {
    jobs.push(job);
    runQueue();
  }

  function retryRefused(): void {
    if (kept === null) {
      resolveStorageRetry(retryId);
      return;
    }
    let left = parts.outstanding(kept);
    if (typeof left === "object") {
      save(left.save);
      // A save refused again has added itself to what is kept.
      left = parts.outstanding(kept);
    }
    if (left !== "caught-up") return;
    kept = null;
    resolveStorageRetry(retryId);
  }

  return { save, running: () => saving };
}
