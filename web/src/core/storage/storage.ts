// The only way the front end writes its local storage. A failed write never reaches the caller as
// an exception: it becomes a false result, a throttled diagnostic line and, for data that must not
// be lost, a retry on a fixed back-off under the caller's id. Each window's page holds its own
// instance of this state; nothing of it is stored.

import { showWarningToast } from "@/core/toasts/toastState";
import { perfLogLine } from "../perfLog/perfLogLine";
import { localStorageUsagePercent, measureLocalStorageChars } from "./usage";

export { LOCAL_STORAGE_LIMIT_CHARS, localStorageUsagePercent, measureLocalStorageChars, storageStringSize } from "./usage";

type FailureCause = "quota" | "error";

interface FailureRecord {
  lastLogAt: number;
  suppressed: number;
  failures: number;
  since: number;
}

interface PendingRetry {
  run: () => unknown;
  attempt: number;
  timer: ReturnType<typeof setTimeout> | null;
  since: number;
  notified?: true;
}

const LOG_THROTTLE_MS = 60_000;
const RETRY_DELAYS_MS = [30_000, 120_000, 600_000, 1_800_000] as const;
const NOTICE_INTERVAL_MS = 600_000;
const NOTICE_IDS = new Set(["trays", "todos", "widgets"]);
const TOMBSTONES_PREFIX = "tombstones:";

// Keyed by storage key, or by "error:" and the place for failures outside the guarded operations.
const failureRecords = new Map<string, FailureRecord>();
const pendingRetries = new Map<string, PendingRetry>();
let lastFailureCause: FailureCause = "error";
let lastNoticeAt = 0;

/** Browsers have reported a full storage under both the modern name and the legacy code. */
export function isQuotaExceeded(error: unknown): boolean {
  return (
    typeof DOMException !== "undefined" &&
    error instanceof DOMException &&
    (error.name === "QuotaExceededError" || error.code === 22)
  );
}

function errorName(error: unknown): string {
  const isErrorObject =
    error instanceof Error || (typeof DOMException !== "undefined" && error instanceof DOMException);
  if (isErrorObject) return (error as { name: string }).name || "Error";
  return typeof error;
}

function takeRecord(key: string, now: number): FailureRecord {
  let record = failureRecords.get(key);
  if (!record) {
    record = { lastLogAt: 0, suppressed: 0, failures: 0, since: now };
    failureRecords.set(key, record);
  }
  return record;
}

/** Counts a failure and tells whether it may be logged; returns the held-back count when it may. */
function admitLine(record: FailureRecord, now: number): number | null {
  if (now - record.lastLogAt < LOG_THROTTLE_MS) {
    record.suppressed += 1;
    return null;
  }
  const repeat = record.suppressed;
  record.suppressed = 0;
  record.lastLogAt = now;
  return repeat;
}

function repeatField(repeat: number): string {
  return repeat > 0 ? ` repeat=${repeat}` : "";
}

function reportKeyFailure(key: string, op: "set" | "remove", chars: number, error: unknown): void {
  const now = Date.now();
  const record = takeRecord(key, now);
  const cause: FailureCause = isQuotaExceeded(error) ? "quota" : "error";
  record.failures += 1;
  lastFailureCause = cause;
  const repeat = admitLine(record, now);
  if (repeat === null) return;
  // Walking the whole storage is only worth it for a line that is actually written.
  const used = measureLocalStorageChars();
  const kchars = used < 0 ? -1 : Math.round(used / 1024);
  const errField = cause === "error" ? ` err=${errorName(error)}` : "";
  perfLogLine(
    `storage-fail key=${key} chars=${chars} op=${op} reason=${cause}${errField}` +
      ` used_kchars=${kchars} pct=${localStorageUsagePercent(used)}${repeatField(repeat)}`,
  );
  console.warn(`[Ombrelute] storage write failed: ${key} (${cause})`, error);
}

function noteKeySuccess(key: string): void {
  const record = failureRecords.get(key);
  if (!record) return;
  failureRecords.delete(key);
  perfLogLine(`storage-recovered key=${key} failures=${record.failures} after_ms=${Date.now() - record.since}`);
}

/** The text under key; null when there is none or the storage cannot be read. Never throws. */
export function storageGetItem(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Writes value under key; false when the storage refused it. Never throws. */
export function storageSetItem(key: string, value: string): boolean {
  try {
    window.localStorage.setItem(key, value);
  } catch (error) {
    reportKeyFailure(key, "set", value.length, error);
    return false;
  }
  noteKeySuccess(key);
  return true;
}

/**
 * Like storageSetItem, but throws the storage's own error after logging it, for a caller that
 * writes several keys in a row and has to undo the ones already written.
 */
export function storageSetItemOrThrow(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch (error) {
    reportKeyFailure(key, "set", value.length, error);
    throw error;
  }
  noteKeySuccess(key);
}

/** Removes key; false when the storage refused it. Never throws. */
export function storageRemoveItem(key: string): boolean {
  try {
    window.localStorage.removeItem(key);
  } catch (error) {
    reportKeyFailure(key, "remove", 0, error);
    return false;
  }
  noteKeySuccess(key);
  return true;
}

/** Logs a failure around storage outside the guarded operations, at most once a minute per place. */
export function reportStorageError(place: string, error: unknown): void {
  const now = Date.now();
  const record = takeRecord(`error:${place}`, now);
  record.failures += 1;
  const repeat = admitLine(record, now);
  if (repeat === null) return;
  perfLogLine(`storage-error at=${place} err=${errorName(error)}${repeatField(repeat)}`);
  console.warn(`[Ombrelute] storage error at ${place}`, error);
}

function isNoticeId(id: string): boolean {
  return NOTICE_IDS.has(id) || (id.startsWith(TOMBSTONES_PREFIX) && id.length > TOMBSTONES_PREFIX.length);
}

// One entry gets one chance at the notice, taken up even when the window's notice clock holds it
// back, so a lasting failure never nags more than once per domain.
function applyNoticeRule(id: string, entry: PendingRetry): void {
  if (entry.notified || entry.attempt < 2 || !isNoticeId(id)) return;
  entry.notified = true;
  const now = Date.now();
  if (now - lastNoticeAt < NOTICE_INTERVAL_MS) return;
  lastNoticeAt = now;
  perfLogLine(`storage-fail-notice id=${id} attempts=${entry.attempt} cause=${lastFailureCause}`);
  showWarningToast({ key: "saveFailed", cause: lastFailureCause === "quota" ? "storage-full" : "other" });
}

function armRetry(id: string, entry: PendingRetry): void {
  const delay = RETRY_DELAYS_MS[Math.min(entry.attempt, RETRY_DELAYS_MS.length - 1)];
  entry.timer = setTimeout(() => runRetry(id, entry), delay);
}

function runRetry(id: string, entry: PendingRetry): void {
  // A resolved entry, or one resolved and created anew under the same id, is not this timer's.
  if (pendingRetries.get(id) !== entry) return;
  entry.timer = null;
  entry.attempt += 1;
  try {
    entry.run();
  } catch (error) {
    reportStorageError(`retry:${id}`, error);
  }
  if (pendingRetries.get(id) !== entry || entry.timer !== null) return;
  applyNoticeRule(id, entry);
  armRetry(id, entry);
}

/**
 * Retries run under id until resolveStorageRetry(id): after 30 s, 2 min, 10 min, 30 min and then
 * every 30 min. Scheduling an id that is already pending only replaces its function, so the
 * newest unsaved data is what the next attempt writes and the schedule is not restarted.
 */
export function scheduleStorageRetry(id: string, run: () => unknown): void {
  const pending = pendingRetries.get(id);
  if (pending) {
    pending.run = run;
    return;
  }
  const entry: PendingRetry = { run, attempt: 0, timer: null, since: Date.now() };
  pendingRetries.set(id, entry);
  armRetry(id, entry);
}

/** Ends the pending retry of id; does nothing when none is pending. */
export function resolveStorageRetry(id: string): void {
  const entry = pendingRetries.get(id);
  if (!entry) return;
  if (entry.timer !== null) clearTimeout(entry.timer);
  pendingRetries.delete(id);
  perfLogLine(`storage-retry-done id=${id} attempts=${entry.attempt} after_ms=${Date.now() - entry.since}`);
}
