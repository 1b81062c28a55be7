// Starts the front end's performance diagnostics in the main panel: the start line with the lines
// kept before it, the observers of long frames or long tasks and slow input, the window actions,
// the two-second send and, once, the local-storage report. Every
// observer the web view lacks is left out silently (WebKitGTK has neither long-animation-frame
// nor longtask entries, and no event timing).

import { LOCAL_STORAGE_LIMIT_CHARS, storageStringSize } from "@/core/storage/usage";
import { getCurrentWindow } from "@/shell/window";
import { logToken } from "@/core/perfLog/logToken";
import {
  enqueueLine,
  perfAction,
  perfDiagState,
  perfFlushNow,
  recentActionsText,
  roundMs,
} from "@/core/perfLog/perfLogLine";

export const PERF_SEND_INTERVAL_MS = 2000;
export const STORAGE_REPORT_DELAY_MS = 5000;
const LONG_ENTRY_MS = 200;
const EVENT_DURATION_THRESHOLD_MS = 104;
const STORAGE_HIGH_PCT = 50;
const TOP_KEYS = 5;

function supportsEntryType(type: string): boolean {
  try {
    return typeof PerformanceObserver !== "undefined" && (PerformanceObserver.supportedEntryTypes ?? []).includes(type);
  } catch {
    return false;
  }
}

function guarded(step: () => void): void {
  try {
    step();
  } catch {
    // A missing facility leaves its part of the diagnostics out; the rest goes on.
  }
}

/** The major version after "Chrome/" in the user-agent text, "-" when there is none. */
export function chromeMajor(userAgent: string): string {
  return /Chrome\/(\d+)/.exec(userAgent)?.[1] ?? "-";
}

function fileNameOf(address: string | undefined): string {
  if (!address) return "-";
  const name = address.slice(address.lastIndexOf("/") + 1).split("?")[0];
  return name || "-";
}

type ScriptTiming = {
  duration: number;
  invokerType?: string;
  invoker?: string;
  sourceFunctionName?: string;
  sourceURL?: string;
  sourceCharPosition?: number;
};

type LongFrameEntry = PerformanceEntry & {
  blockingDuration?: number;
  renderStart?: number;
  scripts?: ScriptTiming[];
};

export function longFrameLine(entry: LongFrameEntry): string {
  const scripts = [...(entry.scripts ?? [])]
    .sort((a, b) => b.duration - a.duration)
    .slice(0, 3)
    .map(
      (script) =>
        `${logToken(script.invokerType, 20)}:${logToken(script.invoker)}:${logToken(script.sourceFunctionName, 40)}` +
        `@${fileNameOf(script.sourceURL)}:${script.sourceCharPosition ?? -1}=${roundMs(script.duration)}`,
    );
  const render = entry.renderStart ? roundMs(entry.startTime + entry.duration - entry.renderStart) : 0;
  return (
    `long-frame ms=${roundMs(entry.duration)} blocking=${roundMs(entry.blockingDuration ?? 0)} render=${render}` +
    ` scripts=${scripts.length > 0 ? scripts.join("|") : "-"} recent=${recentActionsText(entry.startTime)}`
  );
}

function observeLongFrames(): void {
  if (supportsEntryType("long-animation-frame")) {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.duration >= LONG_ENTRY_MS) enqueueLine(longFrameLine(entry as LongFrameEntry));
      }
    }).observe({ type: "long-animation-frame", buffered: true });
    return;
  }
  if (supportsEntryType("longtask")) {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.duration < LONG_ENTRY_MS) continue;
        enqueueLine(`long-task ms=${roundMs(entry.duration)} recent=${recentActionsText(entry.startTime)}`);
      }
    }).observe({ type: "longtask", buffered: true });
  }
}

type EventEntry = PerformanceEntry & { processingStart: number; processingEnd: number; target?: Node | null };

const INTERACTIVE_SELECTOR = 'button, a, input, textarea, select, [role="button"], [contenteditable=""], [contenteditable="true"]';

function targetTag(target: Node | null | undefined): string {
  if (!(target instanceof Element)) return "-";
  return (target.closest(INTERACTIVE_SELECTOR) ?? target).tagName.toLowerCase();
}

/** One "slow-input" line per group of event entries that started in the same millisecond. */
export function slowInputLines(entries: EventEntry[]): string[] {
  const groups = new Map<number, EventEntry[]>();
  for (const entry of entries) {
    const key = Math.round(entry.startTime);
    const group = groups.get(key);
    if (group) group.push(entry);
    else groups.set(key, [entry]);
  }
  const lines: string[] = [];
  for (const group of groups.values()) {
    const longest = group.reduce((a, b) => (b.duration > a.duration ? b : a));
    if (longest.duration < LONG_ENTRY_MS) continue;
    const types = [...new Set(group.map((entry) => entry.name))].join(",");
    const delay = Math.max(...group.map((entry) => entry.processingStart - entry.startTime));
    const handler = group.reduce((sum, entry) => sum + (entry.processingEnd - entry.processingStart), 0);
    lines.push(
      `slow-input types=${types} ms=${roundMs(longest.duration)} delay=${roundMs(delay)} handler=${roundMs(handler)}` +
        ` target=${targetTag(longest.target)} recent=${recentActionsText(longest.startTime)}`,
    );
  }
  return lines;
}

function observeSlowInput(): void {
  if (!supportsEntryType("event")) return;
  new PerformanceObserver((list) => {
    for (const line of slowInputLines(list.getEntries() as EventEntry[])) enqueueLine(line);
  }).observe({ type: "event", buffered: true, durationThreshold: EVENT_DURATION_THRESHOLD_MS } as PerformanceObserverInit);
}

function watchActions(): void {
  guarded(() =>
    document.addEventListener("visibilitychange", () =>
      perfAction(document.visibilityState === "visible" ? "visible" : "hidden"),
    ),
  );
  guarded(() => {
    void getCurrentWindow()
      .onFocusChanged((focused) => perfAction(focused ? "focus" : "blur"))
      .catch(() => undefined);
  });
}

/** The storage report's lines: usage, the five largest values and, from half full, a warning. */
export function storageReportLines(): string[] {
  const started = performance.now();
  const storage = window.localStorage;
  const sizes: Array<[string, number]> = [];
  let total = 0;
  for (let index = 0; index < storage.length; index += 1) {
    const key = storage.key(index);
    if (key === null) continue;
    // Counted in the web view's own storage unit, the one its quota is measured in.
    const length = storageStringSize(storage.getItem(key) ?? "");
    total += storageStringSize(key) + length;
    sizes.push([key, length]);
  }
  sizes.sort((a, b) => b[1] - a[1]);
  const top = sizes.slice(0, TOP_KEYS).map(([key, length]) => `${key.slice(0, 40)}:${Math.round(length / 1024)}k`);
  const pct = Math.round((total / LOCAL_STORAGE_LIMIT_CHARS) * 100);
  const kchars = Math.round(total / 1024);
  const lines = [
    `storage total_kchars=${kchars} pct=${pct} keys=${sizes.length} top=${top.length > 0 ? top.join(",") : "-"}` +
      ` read_ms=${roundMs(performance.now() - started)}`,
  ];
  if (pct >= STORAGE_HIGH_PCT) {
    lines.push(`storage-high pct=${pct} used_kchars=${kchars} limit_kchars=${LOCAL_STORAGE_LIMIT_CHARS / 1024}`);
  }
  return lines;
}

/** Starts the diagnostics once per page; later calls do nothing. */
export function startPerfDiag(): void {
  const state = perfDiagState;
  if (state.started) return;
  state.started = true;
  state.windowStart = performance.now();
  let userAgent = "";
  guarded(() => {
    userAgent = navigator.userAgent;
  });
  enqueueLine(`start ua_chrome=${chromeMajor(userAgent)}`);
  for (const line of state.earlyLines) enqueueLine(line);
  state.earlyLines = [];

  guarded(observeLongFrames);
  guarded(observeSlowInput);
  watchActions();
  setInterval(perfFlushNow, PERF_SEND_INTERVAL_MS);
  setTimeout(() => {
    try {
      for (const line of storageReportLines()) enqueueLine(line);
    } catch {
      // A storage that cannot be counted writes no report.
    }
  }, STORAGE_REPORT_DELAY_MS);
}
