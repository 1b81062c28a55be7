// Switching views on the integrated board in the real web view with 5,000 todos across 60 days
// (and a few hundred memos and trays): the time from a click in the sidebar, or on a day of the
// planner's week strip, until the next frame after the new view is in place.
//
//   node bench/board_view_switch.mjs <build-dir> [rounds]
//
// Starts its own X server, window manager and WebKitWebDriver (the end-to-end bench). Reports the
// median, the 95th percentile and the worst switch per view. A switch should stay under 100 ms,
// the point where a user notices the wait.

import path from 'node:path';
import { Bench, inPage, openBoardWindow, waitFor } from '../e2e/harness.mjs';

const GOAL_P95_MS = 100;
const TODOS = 5000;
const DAYS = 60;
const buildDir = process.argv[2] ?? 'build';
const rounds = Number(process.argv[3] ?? 10);

const VIEWS = ['inbox', 'today', 'todos-today', 'todos-upcoming', 'todos-done', 'notes-recent', 'notes-history', 'trays-recent', 'trays-history'];

const bench = new Bench(buildDir);
let exitCode = 0;
try {
  await bench.start();
  const run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
  try {
    const driver = run.driver;
    await waitFor(async () => driver.executeScript(
      "const root = document.querySelector('[data-main-panel-root]'); return Boolean(root) && root.style.opacity === '1';"),
    20000, 'the page ready');
    await waitFor(async () => driver.executeScript('return Boolean(window.__ombreluteAutomation);'), 10000, 'the data layer');
    // The data, written before the board opens, so the board loads it at its start.
    const seeded = await inPage(driver, `
      const key = (offset) => { const d = new Date(); d.setDate(d.getDate() + offset);
        return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0'); };
      const now = Date.now();
      const todos = {};
      for (let i = 0; i < ${TODOS}; i += 1) {
        const k = key((i % ${DAYS}) - ${DAYS / 2});
        const done = i % 3 === 0;
        (todos[k] ||= []).push({ id: 'b-' + i, text: 'Task number ' + i + ' — 할 일 ' + i, completed: done, createdAt: now - i, updatedAt: now - i,
          ...(done ? { completedAt: new Date(now - i * 60000).toISOString() } : {}), ...(i % 500 === 1 ? { pinned: true } : {}) });
      }
      const widgets = [];
      for (let i = 0; i < 300; i += 1) {
        const at = new Date(now - i * 3600000).toISOString();
        widgets.push({ id: 'm-' + i, type: 'postit', date: i % 10 === 0 ? 'inbox' : key((i % ${DAYS}) - ${DAYS / 2}), content: 'Note ' + i,
          x: 0, y: 0, z_index: 0, parent_id: null, createdAt: at, created_at: at, updated_at: at });
      }
      const trays = [];
      for (let i = 0; i < 200; i += 1) {
        trays.push({ id: 't-' + i, dateKey: i % 10 === 0 ? 'inbox' : key((i % ${DAYS}) - ${DAYS / 2}), createdAt: now - i * 3600000,
          updatedAt: now - i * 3600000, items: [{ kind: 'leaf', id: 'l-' + i, type: 'text', content: 'Item ' + i, order: 0,
          offset: { x: 0, y: 0 }, rotation: 0, timestamp: now, createdAt: now }] });
      }
      localStorage.setItem('om_widgets', JSON.stringify(widgets));
      localStorage.setItem('om_trays_v1', JSON.stringify(trays));
      window.__ombreluteAutomation.saveTodos(todos);
      return Object.keys(todos).length;`);
    if (seeded.error) throw new Error(seeded.error);
    const { boardHandle } = await openBoardWindow(driver, { width: 1200, height: 800 });
    await driver.switchTo().window(boardHandle);
    // The rounds run in one script, longer than the driver's default limit.
    await driver.manage().setTimeouts({ script: 600000 });
    await waitFor(async () => driver.executeScript('return Boolean(document.querySelector("[data-integrated-board]"));'), 15000, 'the board');
    const result = await inPage(driver, `
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const order = ${JSON.stringify(VIEWS)};
      const sidebar = () => [...document.querySelectorAll('nav[aria-label] button:not([aria-expanded]):not([aria-label])')];
      const times = {};
      const rendered = {};
      const measure = async (name, act) => {
        const before = performance.now();
        act();
        // React renders a click's change in a microtask right after the click.
        for (let i = 0; i < 5; i += 1) await Promise.resolve();
        (rendered[name] ||= []).push(performance.now() - before);
        await frames();
        (times[name] ||= []).push(performance.now() - before);
      };
      for (let round = 0; round < ${rounds + 1}; round += 1) {
        for (const view of order) await measure(view, () => sidebar()[order.indexOf(view)].click());
        sidebar()[order.indexOf('today')].click();
        await frames();
        await measure('planner day', () => document.querySelector('[data-week-day]:not([aria-pressed="true"])').click());
      }
      const stats = (list) => {
        const sorted = list.slice(1).sort((a, b) => a - b); // the first round warms up
        const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
        return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
      };
      const report = {};
      for (const name of Object.keys(times)) report[name] = { painted: stats(times[name]), rendered: stats(rendered[name]) };
      return report;`);
    if (result.error) throw new Error(result.error);
    console.log(`board view switches with ${TODOS} todos across ${DAYS} days, 300 memos, 200 trays (${rounds} rounds, goal p95 <= ${GOAL_P95_MS} ms):`);
    console.log('  (painted: click to the second frame after it; rendered: click to the render of the new view, before layout and paint)');
    for (const [name, { painted, rendered }] of Object.entries(result.value)) {
      console.log(`  ${name.padEnd(15)} painted median ${painted.median.toFixed(1)} ms, p95 ${painted.p95.toFixed(1)} ms, max ${painted.max.toFixed(1)} ms;` +
        ` rendered median ${rendered.median.toFixed(1)} ms, p95 ${rendered.p95.toFixed(1)} ms`);
      if (painted.p95 > GOAL_P95_MS) exitCode = 1;
    }
  } finally {
    await run.stop();
  }
} finally {
  await bench.stop();
}
process.exit(exitCode);
