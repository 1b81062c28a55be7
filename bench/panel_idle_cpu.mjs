// CPU the program spends while nobody touches it, with the panel open, closed, closed while the
// pointer moves over another window, and hidden to the tray. Closed, the window takes the mouse
// only on the handle (its input shape), so the X server routes every other click to the window
// below and nothing in the program follows the pointer: closed should cost what hidden costs, and
// a moving pointer elsewhere nothing more.
//
//   node bench/panel_idle_cpu.mjs <build-dir> [seconds]
//
// Starts its own X server, window manager and WebKitWebDriver (the end-to-end bench) and sums the
// user and system CPU time of the program and its web processes over each idle stretch.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import assert from 'node:assert/strict';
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

// Moves the pointer in circles over the left part of the screen, 50 times a second, for `seconds`
// (one xdotool process, so the moves do not wait for process starts).
function movePointerAway(bench, seconds) {
  const args = [];
  const steps = seconds * 50;
  for (let step = 0; step < steps; step += 1) {
    const angle = (step / 50) * 2 * Math.PI;
    args.push('mousemove', String(Math.round(300 + 150 * Math.cos(angle))), String(Math.round(300 + 150 * Math.sin(angle))),
      'sleep', '0.02');
  }
  const mover = spawn('xdotool', args, { env: bench.env, stdio: 'ignore' });
  return () => mover.kill('SIGTERM');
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
    // Each stretch starts once the change before it has settled (the closing's fade, the re-render).
    await sleep(2000);
    const closed = await idleCpuPercent(run);
    const stopMoving = movePointerAway(bench, seconds + 2);
    await sleep(500);
    const closedMoving = await idleCpuPercent(run);
    stopMoving();
    assert.equal(await run.driver.executeScript(handleLabel), 'Open Ombrelute', 'the panel opened while the pointer moved elsewhere');

    await bench.clickTrayItem('숨기기|Hide');
    await waitFor(async () => (await inPage(run.driver, 'return await window.__OMBRELUTE_IPC__.invoke("plugin:window|is_visible");')).value === false,
      5000, 'the panel hidden');
    await sleep(2000);
    const hidden = await idleCpuPercent(run);
    witness.stop();
    console.log(`idle CPU of the program and its web processes over ${seconds} s (100 % = one core): ` +
      `panel open ${open.toFixed(1)} %, closed ${closed.toFixed(1)} %, ` +
      `closed with the pointer moving elsewhere ${closedMoving.toFixed(1)} %, hidden to the tray ${hidden.toFixed(1)} %`);
  } finally {
    await run.stop();
  }
} finally {
  await bench.stop();
}
