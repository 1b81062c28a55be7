// Round trip of `get_global_cursor_position` from the panel's page in the real web view: the
// closed panel asks for the cursor once an animation frame (about 60 times a second), so a round
// trip must stay far below a frame's 16.7 ms.
//
//   node bench/cursor_round_trip.mjs <build-dir> [calls]
//
// Starts its own X server, window manager and WebKitWebDriver (the end-to-end bench). Reports the
// median and the 99th percentile of single calls, and the mean over all calls (the page's clock
// has whole-millisecond resolution, so the mean shows what the percentiles round away).

import path from 'node:path';
import { Bench, inPage, waitFor } from '../e2e/harness.mjs';

// A poll runs once a frame: its round trip must fit in one frame of 60 Hz.
const GOAL_P99_MS = 16;
const buildDir = process.argv[2] ?? 'build';
const calls = Number(process.argv[3] ?? 3000);

const bench = new Bench(buildDir);
let exitCode = 0;
try {
  await bench.start();
  const run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
  try {
    await waitFor(async () => run.driver.executeScript(
      "const root = document.querySelector('[data-main-panel-root]'); return Boolean(root) && root.style.opacity === '1';"),
    20000, 'the page ready');
    const result = await inPage(run.driver, `
      const ipc = window.__OMBRELUTE_IPC__;
      for (let i = 0; i < 100; i += 1) await ipc.invoke('get_global_cursor_position');
      const times = [];
      const started = performance.now();
      for (let i = 0; i < ${calls}; i += 1) {
        const before = performance.now();
        await ipc.invoke('get_global_cursor_position');
        times.push(performance.now() - before);
      }
      const total = performance.now() - started;
      times.sort((a, b) => a - b);
      const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
      return { median: at(0.5), p99: at(0.99), max: times[times.length - 1], mean: total / times.length };`);
    if (result.error) throw new Error(result.error);
    const { median, p99, max, mean } = result.value;
    console.log(`get_global_cursor_position round trip over ${calls} calls: median ${median.toFixed(2)} ms, ` +
      `p99 ${p99.toFixed(2)} ms, max ${max.toFixed(2)} ms, mean ${mean.toFixed(3)} ms (goal: p99 <= ${GOAL_P99_MS} ms)`);
    if (p99 > GOAL_P99_MS) exitCode = 1;
  } finally {
    await run.stop();
  }
} finally {
  await bench.stop();
}
process.exit(exitCode);
