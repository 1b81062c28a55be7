// Reading a dropped file in the page through its tokens, against `cp` of the same file.
//
//   node bench/file_drop_read.mjs <build-dir> [--mib 200] [--runs 3]
//
// Starts the program under a private X server (the end-to-end bench), drags a file of that size
// from the X11 drag source onto the panel, and times `getFile()` of the dropped entry in the page
// (every byte travels native -> page in pieces, by token) and `cp` of the file to the same folder.
// Both read a file already in the page cache, so the figures compare the transports.

import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { dragOnto, panelMiddle } from '../e2e/drag.mjs';
import { Bench, inPage, waitFor } from '../e2e/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const buildDir = args.find((arg) => !arg.startsWith('--') && !/^\d+$/.test(arg)) ?? 'build';
const mib = option('--mib', 200);
const runs = option('--runs', 3);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const bench = new Bench(buildDir);
let run;
try {
  await bench.start();
  run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
  await run.driver.manage().setTimeouts({ script: 300000 });
  const file = path.join(bench.root, `dropped-${mib}MiB.bin`);
  const out = fs.openSync(file, 'w');
  for (let written = 0; written < mib; written += 8) fs.writeSync(out, crypto.randomBytes(Math.min(8, mib - written) << 20));
  fs.closeSync(out);
  const bytes = fs.statSync(file).size;

  const cpMs = [];
  for (let i = 0; i <= runs; i += 1) {
    const started = process.hrtime.bigint();
    execFileSync('cp', [file, `${file}.copy`]);
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    fs.rmSync(`${file}.copy`);
    if (i > 0) cpMs.push(ms);  // the first one warms the page cache
  }

  await run.driver.executeScript(`
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('drop', async (event) => {
      event.preventDefault();
      window.__entry = (await window.__OMBRELUTE_IPC__.droppedFiles(event))[0];
    });`);
  await waitFor(() => bench.x11Windows(run.pid(), 'Ombrelute').some((window) => window.mapped), 10000, 'the panel');
  await dragOnto(bench, ['--files', file], panelMiddle(bench, run));
  await waitFor(async () => Boolean(await run.driver.executeScript('return Boolean(window.__entry)')), 10000, 'the drop');

  const pageMs = [];
  for (let i = 0; i < runs; i += 1) {
    const timed = await inPage(run.driver, `
      const started = performance.now();
      const file = await window.__entry.getFile();
      const read = (await file.arrayBuffer()).byteLength;
      return { ms: performance.now() - started, read };`);
    if (timed.error || timed.value.read !== bytes) throw new Error(`page read: ${JSON.stringify(timed)}`);
    pageMs.push(timed.value.ms);
  }

  const rate = (ms) => `${((bytes / (1 << 20)) / (ms / 1000)).toFixed(0)} MiB/s`;
  console.log(`file: ${mib} MiB, ${runs} runs each (median)`);
  console.log(`page getFile() by token: ${median(pageMs).toFixed(0)} ms (${rate(median(pageMs))}); runs ${pageMs.map((ms) => ms.toFixed(0)).join(', ')}`);
  console.log(`cp of the same file:     ${median(cpMs).toFixed(0)} ms (${rate(median(cpMs))}); runs ${cpMs.map((ms) => ms.toFixed(0)).join(', ')}`);
  console.log(`ratio page / cp: ${(median(pageMs) / median(cpMs)).toFixed(1)}`);
} finally {
  if (run) await run.stop();
  await bench.stop();
}
