// The front end's one path to the native performance log. Once the main panel has started the
// diagnostics (startPerfDiag), lines are queued under a rate limit and sent with `perf_log` every
// two seconds; before that, the panel's page keeps its first 20 lines for the start. The page of
// another window (the board, which never starts the diagnostics) sends each line itself, under
// the same rate limit, marked "from=board": handing it to the panel's page would lose it while
// that page loads, as both do after their shared web process ended. Outside the host there is no
// log to reach. Nothing here ever throws to its caller.

import { callCommand } from "../host/command";
import { isNativeHost } from "../host/isNativeHost";
import { MAIN_WINDOW_LABEL } from "../host/windowLabels";
import { getCurrentWindow } from "@/shell/window";

const QUEUE_CAP = 300;
const RATE_WINDOW_MS = 60_000;
const RATE_WINDOW_LINES = 120;
const MAX_IN_FLIGHT = 2;
const EARLY_LINES_CAP = 20;
const ACTIONS_CAP = 20;
const SAMPLE_PERIOD_MS = 10_000;
const RECENT_BEFORE_MS = 3000;
const RECENT_AFTER_MS = 1000;

type Sample = { n: number; sum: number; max: number; maxAt: number; since: number };

/** The module's state; shared with startPerfDiag, which owns the start. */
export const perfDiagState = {
  started: false,
  queue: [] as string[],
  inFlight: 0,
  windowStart: 0,
  windowCount: 0,
  dropped: 0,
  earlyLines: [] as string[],
  actions: [] as Array<{ name: string; at: number }>,
  samples: new Map<string, Sample>(),
};

const now = () => performance.now();

/** Rounds halves upward, as every figure of the diagnostics does. */
export function roundMs(value: number): number {
  return Math.round(value);
}

/** The actions from 3 s before to 1 s after `at`, as "name@-120,name@+40"; "-" when none. */
export function recentActionsText(at: number): string {
  const parts: string[] = [];
  for (const action of perfDiagState.actions) {
    const offset = action.at - at;
    if (offset < -RECENT_BEFORE_MS || offset > RECENT_AFTER_MS) continue;
    const rounded = roundMs(offset);
    parts.push(`${action.name}@${rounded >= 0 ? "+" : ""}${rounded}`);
  }
  return parts.length > 0 ? parts.join(",") : "-";
}

/** Counts one line against the rate limit; false when it must be dropped. A window that opens
 * after lines were dropped starts with a line saying how many. */
function takeRateSlot(queued: number): boolean {
  const state = perfDiagState;
  const at = now();
  if (at - state.windowStart >= RATE_WINDOW_MS) {
    if (state.dropped > 0) state.queue.push(`dropped lines=${state.dropped}`);
    state.windowStart = at;
    state.windowCount = 0;
    state.dropped = 0;
  }
  if (state.windowCount >= RATE_WINDOW_LINES || queued >= QUEUE_CAP) {
    state.dropped += 1;
    return false;
  }
  state.windowCount += 1;
  return true;
}

/** Queues one line under the rate limit; only after the start. */
export function enqueueLine(line: string): void {
  if (takeRateSlot(perfDiagState.queue.length)) perfDiagState.queue.push(line);
}

/** Another window's page: its line and any count of dropped ones, sent now. */
function sendOwnLine(line: string): void {
  if (!takeRateSlot(0)) return;
  const lines = [...perfDiagState.queue.splice(0), line].map((text) => `${text} from=board`);
  void callCommand("perf_log", { lines, visible: false }).catch(() => undefined);
}

/** Writes one diagnostic line, in either window and at any time. */
export function perfLogLine(line: string): void {
  try {
    if (perfDiagState.started) {
      enqueueLine(line);
      return;
    }
    if (!isNativeHost()) return;
    if (getCurrentWindow().label !== MAIN_WINDOW_LABEL) sendOwnLine(line);
    else if (perfDiagState.earlyLines.length < EARLY_LINES_CAP) perfDiagState.earlyLines.push(line);
  } catch {
    // A diagnostic line must never break the operation it describes.
  }
}

/** Remembers a user or window action, for the "recent=" field of later lines. */
export function perfAction(name: string): void {
  if (!perfDiagState.started) return;
  perfDiagState.actions.push({ name, at: now() });
  if (perfDiagState.actions.length > ACTIONS_CAP) perfDiagState.actions.shift();
}

/** Logs a duration that reached its threshold, with the actions around its start. */
export function perfMeasure(name: string, ms: number, threshold: number, extra?: string): void {
  if (!perfDiagState.started || ms < threshold) return;
  const extraText = extra !== undefined ? ` ${extra}` : "";
  enqueueLine(`${name} ms=${roundMs(ms)}${extraText} recent=${recentActionsText(now() - ms)}`);
}

/**
 * Gathers durations of one name for 10 s, then logs their count, largest and average with the
 * actions around the largest, but only when the largest reached the threshold; then starts over.
 */
export function perfSample(name: string, ms: number, threshold: number): void {
  if (!perfDiagState.started) return;
  const at = now();
  let sample = perfDiagState.samples.get(name);
  if (!sample) {
    sample = { n: 0, sum: 0, max: 0, maxAt: at, since: at };
    perfDiagState.samples.set(name, sample);
  }
  sample.n += 1;
  sample.sum += ms;
  if (ms > sample.max) {
    sample.max = ms;
    sample.maxAt = at - ms;
  }
  if (at - sample.since < SAMPLE_PERIOD_MS) return;
  if (sample.max >= threshold) {
    const avg = (sample.sum / sample.n).toFixed(1);
    enqueueLine(`${name} n=${sample.n} max=${roundMs(sample.max)} avg=${avg} recent=${recentActionsText(sample.maxAt)}`);
  }
  perfDiagState.samples.delete(name);
}

/** Sends the queue now (also when empty: every send is the renderer's heartbeat). */
export function perfFlushNow(): void {
  const state = perfDiagState;
  if (!state.started || state.inFlight >= MAX_IN_FLIGHT) return;
  const lines = state.queue;
  state.queue = [];
  state.inFlight += 1;
  let visible = false;
  try {
    visible = document.visibilityState === "visible";
  } catch {
    // No document: report hidden.
  }
  void callCommand("perf_log", { lines, visible })
    .catch(() => undefined)
    .finally(() => {
      state.inFlight -= 1;
    });
}
