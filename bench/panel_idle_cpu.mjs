// CPU the program spends while nobody touches it, with the panel open and with it closed. Closed,
// the page asks for the cursor to switch the window's click-through (once a frame near the handle,
// less often away from it), so this is the cost of that poll; hidden to the tray, the poll rests.
//
//   node bench/panel_idle_cpu.mjs <build-dir> [seconds]
//
// Starts its own X server, window manager and WebKitWebDriver (the end-to-end bench) and sums the
// user and system CPU time of the program and its web processes over each idle stretch.

import fs from 'node:fs';
import path from 'node:path';
import { Bench, inPage, sleep, waitFor } from '../e2e/harness.mjs';
import { startWitness, xdotool } from '../e2e/program-window.tests.mjs';

const buildDir = process.argv[2] ?? 'build';
const seconds = Number(process.argv[3] ?? 10);
const ticksPerSecond = 100;

function processTree(rootPid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const fields = fs.readFileSync(`/proc/${entry}/stat`, 'utf8').split(')').pop().trim().split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  const found = [];
  const pending = [rootPid];
  while (pending.length) {
    const pid = pending.pop();
    found.push(pid);
    pending.push(...(children.get(pid) ?? []));
  }
  return found;
}

function cpuTicks(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(')').pop().trim().split(' ');
      total += Number(fields[11]) + Number(fields[12]);
    } catch {
      // Gone.
    }
  }
  return total;
}

async function idleCpuPercent(run) {
  const pids = processTree(run.pid());
  const before = cpuTicks(pids);
  await sleep(seconds * 1000);
  return ((cpuTicks(pids) - before) / ticksPerSecond / seconds) * 100;
}

const handleLabel = `return document.querySelector('[data-ombrelute-handle]')?.getAttribute('aria-label') ?? null;`;

const bench = new Bench(buildDir);
try {
  await bench.start();
  const run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
  try {
    await waitFor(async () => run.driver.executeScript(
      "const root = document.querySelector('[data-main-panel-root]'); return Boolean(root) && root.style.opacity === '1';"),
    20000, 'the page ready');
    const { width, height } = bench.screenSize();
    await sleep(2000);
    xdotool(bench, 'mousemove', width - 8, Math.round(height / 2));
    await waitFor(async () => /^(Close|Unpin) Ombrelute$/.test(await run.driver.executeScript(handleLabel)), 5000, 'the panel open');
    xdotool(bench, 'mousemove', width - 100, Math.round(height / 2));
    const open = await idleCpuPercent(run);

    const witness = await startWitness(bench, '200x200+100+100');
    xdotool(bench, 'mousemove', 200, 200);
    xdotool(bench, 'windowactivate', '--sync', witness.id);
    await waitFor(async () => (await run.driver.executeScript(handleLabel)) === 'Open Ombrelute', 5000, 'the panel closed');
    const closed = await idleCpuPercent(run);

    await bench.clickTrayItem('숨기기|Hide');
    await waitFor(async () => (await inPage(run.driver, 'return await window.__OMBRELUTE_IPC__.invoke("plugin:window|is_visible");')).value === false,
      5000, 'the panel hidden');
    const hidden = await idleCpuPercent(run);
    witness.stop();
    console.log(`idle CPU of the program and its web processes over ${seconds} s (100 % = one core): ` +
      `panel open ${open.toFixed(1)} %, closed ${closed.toFixed(1)} %, hidden to the tray ${hidden.toFixed(1)} %`);
  } finally {
    await run.stop();
  }
} finally {
  await bench.stop();
}
