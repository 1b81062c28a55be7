// The page's frames when the pointer first comes onto a todo row and onto a tray tile of the
// pinned panel: the longest wait between two frames after each arrival. Controls that show on
// hover must not hold the window's frames.
//
//   node bench/panel_hover_frames.mjs <build-dir> [rounds]
//
// Starts the program under a private X server (the end-to-end bench), pins the panel open, stores
// one todo of today and adds a tray, then moves the pointer away and back onto each `rounds` times
// (3 unless told), recording the page's frames from just before each arrival.

import path from 'node:path';
import fs from 'node:fs';
import { Bench, sleep, waitFor } from '../e2e/harness.mjs';
import { pinPanelOpen, screenPointOf } from '../e2e/drag.mjs';
import { PAGE_READY, panelWindow } from '../e2e/program-quit.tests.mjs';
import { xdotool } from '../e2e/program-window.tests.mjs';

const buildDir = process.argv[2] ?? 'build';
const rounds = Number(process.argv[3] ?? 3);

// The longest gap between two animation frames from now until asked, in window.__hoverFrames.
const RECORD_FRAMES = `
  const frames = { longest: 0, stop: false };
  window.__hoverFrames = frames;
  let last = performance.now();
  const tick = (now) => {
    frames.longest = Math.max(frames.longest, now - last);
    last = now;
    if (!frames.stop) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

const TODAY_TODO = `
  const day = new Date();
  const key = day.getFullYear() + '-' + String(day.getMonth() + 1).padStart(2, '0') + '-' + String(day.getDate()).padStart(2, '0');
  const now = Date.now();
  localStorage.setItem('ombrelute-todos', JSON.stringify({ [key]: [{ id: 'bench-hover-todo', text: 'hover me', completed: false, createdAt: now, updatedAt: now }] }));
  window.dispatchEvent(new StorageEvent('storage', { key: 'ombrelute-todos' }));`;

const bench = new Bench(buildDir);
let run;
try {
  await bench.start();
  run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
  const driver = run.driver;
  await waitFor(async () => driver.executeScript(PAGE_READY), 15000, 'the page ready');
  await pinPanelOpen(bench, driver);
  const windowOf = () => panelWindow(bench, run);
  const add = await screenPointOf(driver, '[data-tray-add]', windowOf);
  xdotool(bench, 'mousemove', add.x, add.y);
  await sleep(150);
  xdotool(bench, 'click', 1);
  await waitFor(async () => driver.executeScript('return Boolean(document.querySelector("[data-tray-tile]"))'), 10000, 'the tray');
  await driver.executeScript(TODAY_TODO);
  await waitFor(async () => driver.executeScript('return Boolean(document.querySelector("[data-todo-row]"))'), 10000, 'the todo row');

  const longest = {};
  for (const [name, selector] of [['todo row', '[data-todo-row]'], ['tray tile', '[data-tray-tile]']]) {
    const target = await screenPointOf(driver, selector, windowOf);
    longest[name] = [];
    for (let round = 0; round < rounds; round += 1) {
      xdotool(bench, 'mousemove', target.x - 150, target.y + 250);
      await sleep(600);
      await driver.executeScript(RECORD_FRAMES);
      await sleep(100);
      xdotool(bench, 'mousemove', target.x, target.y);
      await sleep(800);
      longest[name].push(Math.round(await driver.executeScript('window.__hoverFrames.stop = true; return window.__hoverFrames.longest;')));
    }
  }
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
  for (const [name, gaps] of Object.entries(longest)) console.log(`${name}: longest frame gap after each arrival ${gaps.join(', ')} ms`);
  console.log(`RUN todo_row_ms=${longest['todo row'].join('/')} tray_tile_ms=${longest['tray tile'].join('/')} load=${load}`);
} finally {
  if (run) await run.stop();
  await bench.stop();
}
