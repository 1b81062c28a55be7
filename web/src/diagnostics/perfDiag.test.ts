// Front-end performance diagnostics: before the start the first 20 lines are kept for the start
// line; after it lines are queued under the rate limit (120 a minute, a queue of
// 300, "dropped lines=" with the next window) and sent every 2 s, also empty, as the renderer's
// heartbeat, with at most two sends in flight; measures and 10-second samples log only what
// reached their threshold, with the actions around it; the storage report counts every key once, 5 s after the start.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";

let lines: typeof import("@/core/perfLog/perfLogLine");
let diag: typeof import("./startPerfDiag");
let host: FakeHost;
let answerPerfLog: () => unknown;

const sends = () => host.callsOf("perf_log").map((call) => call.args as { lines: string[]; visible: boolean });
const sentLines = () => sends().flatMap((send) => send.lines);

async function settle() {
  for (let turn = 0; turn < 10; turn += 1) await Promise.resolve();
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date", "performance"] });
  vi.resetModules();
  host = installFakeHost();
  answerPerfLog = () => null;
  host.handle("perf_log", () => answerPerfLog());
  host.handle("plugin:window|is_focused", () => true);
  lines = await import("@/core/perfLog/perfLogLine");
  diag = await import("./startPerfDiag");
  const modules = await import("@/shell/modules");
  await Promise.all([modules.loadCore(), modules.loadEvent()]);
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("before the start", () => {
  it("keeps the first 20 lines for after the start line", async () => {
    for (let index = 1; index <= 21; index += 1) lines.perfLogLine(`early ${index}`);
    await settle();
    expect(sends()).toEqual([]);
    diag.startPerfDiag();
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    const sent = sentLines();
    expect(sent[0]).toMatch(/^start ua_chrome=(\d+|-)$/);
    expect(sent.slice(1)).toEqual(Array.from({ length: 20 }, (_, index) => `early ${index + 1}`));
  });

  it("drops lines outside the shell and ignores actions, measures and flushes", async () => {
    host.uninstall();
    lines.perfLogLine("nowhere");
    lines.perfAction("click");
    lines.perfMeasure("reload-board", 500, 100);
    lines.perfSample("scroll", 500, 100);
    lines.perfFlushNow();
    await settle();
    expect(host.calls).toEqual([]);
  });
});

describe("after the start", () => {
  // Past the one storage report, which an empty storage makes a line of its own.
  beforeEach(async () => {
    diag.startPerfDiag();
    await vi.advanceTimersByTimeAsync(6000);
    await settle();
    host.calls.length = 0;
  });

  it("sends every 2 s, also with nothing to log, and reports the page's visibility", async () => {
    await vi.advanceTimersByTimeAsync(4000);
    await settle();
    expect(sends()).toEqual([
      { lines: [], visible: true },
      { lines: [], visible: true },
    ]);
  });

  it("skips a send while two are in flight and keeps the queue", async () => {
    const pendingAnswers: Array<() => void> = [];
    answerPerfLog = () => new Promise<null>((resolve) => pendingAnswers.push(() => resolve(null)));
    lines.perfLogLine("one");
    lines.perfFlushNow();
    lines.perfFlushNow();
    lines.perfLogLine("two");
    lines.perfFlushNow();
    await settle();
    expect(sends().map((send) => send.lines)).toEqual([["one"], []]);
    pendingAnswers.forEach((resolve) => resolve());
    await settle();
    lines.perfFlushNow();
    await settle();
    expect(sends().map((send) => send.lines)).toEqual([["one"], [], ["two"]]);
  });

  it("refuses the 121st line of a minute and reports the count with the next window", async () => {
    // The start line and the storage report count in the first window too.
    for (let index = 0; index < 130; index += 1) lines.perfLogLine(`line ${index}`);
    lines.perfFlushNow();
    await settle();
    const first = sentLines();
    expect(first).toHaveLength(118);
    expect(first.at(-1)).toBe("line 117");
    await vi.advanceTimersByTimeAsync(60_000);
    lines.perfLogLine("next window");
    lines.perfFlushNow();
    await settle();
    expect(sentLines().slice(-2)).toEqual(["dropped lines=12", "next window"]);
  });

  it("measures only what reached its threshold, with the actions around its start", async () => {
    lines.perfAction("open-board");
    await vi.advanceTimersByTimeAsync(100);
    lines.perfAction("click");
    await vi.advanceTimersByTimeAsync(50);
    lines.perfMeasure("reload-board", 80, 100);
    lines.perfMeasure("reload-board", 150, 100, "keys=todos");
    lines.perfFlushNow();
    await settle();
    expect(sentLines()).toEqual(["reload-board ms=150 keys=todos recent=open-board@+0,click@+100"]);
  });

  it("summarises a sample after 10 s, only when its largest value reached the threshold", async () => {
    lines.perfSample("scroll", 20, 50);
    await vi.advanceTimersByTimeAsync(4000);
    lines.perfSample("scroll", 30, 50);
    await vi.advanceTimersByTimeAsync(6000);
    lines.perfSample("scroll", 10, 50);

    lines.perfAction("drop");
    await vi.advanceTimersByTimeAsync(20);
    lines.perfSample("drag", 70, 50);
    await vi.advanceTimersByTimeAsync(9990);
    lines.perfSample("drag", 10, 50);
    await vi.advanceTimersByTimeAsync(10);
    lines.perfSample("drag", 10, 50);
    lines.perfFlushNow();
    await settle();
    expect(sentLines()).toEqual(["drag n=3 max=70 avg=30.0 recent=drop@+50"]);

    // Each summary starts a new sample.
    await vi.advanceTimersByTimeAsync(10_000);
    lines.perfSample("drag", 60, 50);
    lines.perfFlushNow();
    await settle();
    expect(sentLines()).toEqual(["drag n=3 max=70 avg=30.0 recent=drop@+50"]);
  });

});

describe("storage report", () => {
  it("reports local storage once, 5 s after the start", async () => {
    window.localStorage.setItem("ombrelute-todos", "x".repeat(3 * 1024));
    window.localStorage.setItem("om_widgets", "y".repeat(1024));
    diag.startPerfDiag();
    await vi.advanceTimersByTimeAsync(4999);
    expect(sentLines().filter((line) => line.startsWith("storage"))).toEqual([]);
    await vi.advanceTimersByTimeAsync(1001);
    await settle();
    const report = sentLines().filter((line) => line.startsWith("storage"));
    expect(report).toHaveLength(1);
    expect(report[0]).toMatch(/^storage total_kchars=4 pct=0 keys=2 top=ombrelute-todos:3k,om_widgets:1k read_ms=\d+$/);
  });
});

describe("line builders", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15", "-"],
    ["Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0", "131"],
  ])("reads the Chrome version of %s", (userAgent, expected) => {
    expect(diag.chromeMajor(userAgent)).toBe(expected);
  });

  it("groups slow input by start and names the nearest interactive ancestor", () => {
    const button = document.createElement("button");
    const icon = document.createElement("span");
    button.append(icon);
    const entry = (name: string, startTime: number, duration: number, processingStart: number, processingEnd: number) =>
      ({ name, startTime, duration, processingStart, processingEnd, target: icon }) as unknown as PerformanceEntry;
    const result = diag.slowInputLines([
      entry("pointerdown", 1000.2, 240, 1030, 1100),
      entry("click", 1000.4, 210, 1100, 1150),
      entry("keydown", 2000, 150, 2010, 2100),
    ] as never);
    expect(result).toEqual(["slow-input types=pointerdown,click ms=240 delay=100 handler=120 target=button recent=-"]);
  });

  it("writes the three longest scripts of a long frame", () => {
    const script = (duration: number, name: string) => ({
      duration,
      invokerType: "event-listener",
      invoker: "BUTTON#save.onclick",
      sourceFunctionName: name,
      sourceURL: "app://localhost/_next/static/chunks/page-1.js?v=2",
      sourceCharPosition: 120,
    });
    const line = diag.longFrameLine({
      name: "long-animation-frame",
      entryType: "long-animation-frame",
      startTime: 500,
      duration: 260.4,
      blockingDuration: 180,
      renderStart: 700,
      scripts: [script(20, "a"), script(90, "b b"), script(40, "c"), script(60, "d")],
      toJSON: () => ({}),
    } as never);
    expect(line).toBe(
      "long-frame ms=260 blocking=180 render=60 scripts=" +
        "event-listener:BUTTON#save.onclick:b_b@page-1.js:120=90|event-listener:BUTTON#save.onclick:d@page-1.js:120=60|" +
        "event-listener:BUTTON#save.onclick:c@page-1.js:120=40 recent=-",
    );
  });
});
