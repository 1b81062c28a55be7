// The panel with 1,000 todos and 200 memos on one day in the real web view: the time from the
// page's start to the day's lists drawn (rows and cards in the page, then one painted frame), and
// the time from pressing Enter on a new task to its row painted. Five reloads and five additions.
//
//   node bench/panel_body_day.mjs <build-dir>
//
// Starts its own X server, window manager and WebKitWebDriver (the end-to-end bench).

import path from 'node:path';
import { Bench, inPage, waitFor } from '../e2e/harness.mjs';

const TODOS = 1000;
const MEMOS = 200;
const ROUNDS = 5;
const buildDir = process.argv[2] ?? 'build';
const READY = "const root = document.querySelector('[data-main-panel-root]'); return Boolean(root) && root.style.opacity === '1';";

const SEED = `
  const now = new Date();
  const key = now.getFullYear() + '-' + String(now.getMonth() + 1).padStart(2, '0') + '-' + String(now.getDate()).padStart(2, '0');
  const iso = now.toISOString();
  const todos = Array.from({ length: ${TODOS} }, (_, i) => ({ id: 'bench-todo-' + i, text: '할 일 ' + i + ' — task number ' + i,
    completed: i % 4 === 0, createdAt: now.getTime(), updatedAt: now.getTime() }));
  const memos = Array.from({ length: ${MEMOS} }, (_, i) => ({ id: 'bench-memo-' + i, type: 'postit', content: '메모 ' + i + '\\nnote ' + i,
    date: key, createdAt: iso, created_at: iso, updated_at: iso, x: 0, y: 0, z_index: 0, parent_id: null, color: ['yellow', 'pink', 'blue'][i % 3] }));
  localStorage.setItem('ombrelute-todos', JSON.stringify({ [key]: todos }));
  localStorage.setItem('om_widgets', JSON.stringify(memos));
  return key;`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const bench = new Bench(buildDir);
try {
  await bench.start();
  const run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
  try {
    const driver = run.driver;
    await waitFor(async () => driver.executeScript(READY), 20000, 'the page ready');
    const seeded = await inPage(driver, SEED);
    if (seeded.error) throw new Error(seeded.error);
    const opens = [];
    const adds = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      await driver.navigate().refresh();
      await waitFor(async () => (await driver.executeScript("return document.querySelectorAll('[data-todo-row]').length")) >= TODOS
        && (await driver.executeScript("return document.querySelectorAll('[data-memo-card]').length")) >= MEMOS, 60000, 'the lists drawn');
      // From the navigation's start to the lists in the page and one frame painted after them.
      const open = await inPage(driver, `await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        return performance.now();`);
      opens.push(open.value);
      const added = await inPage(driver, `
        document.querySelector('[data-todo-add]').click();
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const input = document.querySelector('[data-todo-add-input]');
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        setValue.call(input, 'one more task ${round}');
        input.dispatchEvent(new Event('input', { bubbles: true }));
        const before = document.querySelectorAll('[data-todo-row]').length;
        const started = performance.now();
        input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
        while (document.querySelectorAll('[data-todo-row]').length === before) await new Promise((resolve) => setTimeout(resolve, 0));
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        return performance.now() - started;`);
      if (added.error) throw new Error(added.error);
      adds.push(added.value);
    }
    console.log(`panel with ${TODOS} todos and ${MEMOS} memos on one day, ${ROUNDS} rounds in the web view:`);
    console.log(`  page start to the lists drawn: median ${median(opens).toFixed(0)} ms (${opens.map((v) => v.toFixed(0)).join(', ')})`);
    console.log(`  Enter on a new task to its row drawn: median ${median(adds).toFixed(0)} ms (${adds.map((v) => v.toFixed(0)).join(', ')})`);
  } finally {
    await run.stop();
  }
} finally {
  await bench.stop();
}
