// The thumbnail of a 4000 × 3000 photo in the real web view: the time createTrayImageThumbnail
// takes, the longest wait between two of the page's frames meanwhile (how long the window stood
// frozen), and the resident memory of the web content process, for the maker as the program uses
// it (the thumbnail worker) and, interleaved, for the same steps wholly on the page's thread.
//
//   node bench/tray_thumbnail.mjs <build-dir> [rounds]
//
// Starts the program under a private X server (the end-to-end bench). The photo is a JPEG made by
// ImageMagick (a plasma picture, about as hard to compress as a photo). The first round of each
// form includes loading the encoder (and starting the worker); it is reported apart.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Bench, inPage, waitFor } from '../e2e/harness.mjs';
import { PAGE_READY } from '../e2e/program-quit.tests.mjs';
import { treeMemoryKiB } from './process_memory.mjs';

const buildDir = process.argv[2] ?? 'build';
const rounds = Number(process.argv[3] ?? 5);

// Makes the thumbnail of the page's photo in the given form, with the frames counted meanwhile.
const MAKE = `
  const [form] = args;
  const trays = window.__ombreluteAutomation.trays;
  const make = form === 'worker' ? trays.createTrayImageThumbnail : trays.makeThumbnailOnPage;
  let longest = 0;
  let last = performance.now();
  let running = true;
  const tick = (now) => {
    longest = Math.max(longest, now - last);
    last = now;
    if (running) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const began = performance.now();
  const blob = await make(window.__benchPhoto);
  const ms = performance.now() - began;
  await new Promise((resolve) => requestAnimationFrame(resolve));
  running = false;
  longest = Math.max(longest, performance.now() - last);
  const head = blob ? new Uint8Array(await blob.slice(0, 12).arrayBuffer()) : [];
  const webp = String.fromCharCode(...head.slice(0, 4)) + String.fromCharCode(...head.slice(8, 12));
  return { ms, longest, bytes: blob?.size ?? 0, webp, place: trays.thumbnailPlace() };`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kib) => (kib / 1024).toFixed(0);

const bench = new Bench(buildDir);
let run;
try {
  await bench.start();
  const photo = path.join(bench.root, 'photo.jpg');
  execFileSync('convert', ['-seed', '7', '-size', '4000x3000', 'plasma:', '-quality', '92', photo]);
  run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
  const driver = run.driver;
  await driver.manage().setTimeouts({ script: 120000 });
  await waitFor(async () => driver.executeScript(PAGE_READY), 20000, 'the page ready');
  await waitFor(async () => driver.executeScript('return Boolean(window.__ombreluteAutomation?.trays);'), 10000, 'the automation probe');
  const loaded = await inPage(driver, `const [base64] = args;
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    window.__benchPhoto = new File([bytes], 'photo.jpg', { type: 'image/jpeg' });
    return window.__benchPhoto.size;`, fs.readFileSync(photo).toString('base64'));
  if (loaded.error) throw new Error(loaded.error);
  console.log(`photo: 4000x3000 JPEG, ${(loaded.value / 1048576).toFixed(2)} MiB`);

  const results = { worker: [], page: [] };
  for (let round = 0; round <= rounds; round += 1) {
    for (const form of round % 2 === 0 ? ['worker', 'page'] : ['page', 'worker']) {
      const before = treeMemoryKiB(run.pid());
      let peak = before;
      const sampler = setInterval(() => {
        const now = treeMemoryKiB(run.pid());
        peak = { total: Math.max(peak.total, now.total), web: Math.max(peak.web, now.web) };
      }, 25);
      const made = await inPage(driver, MAKE, form);
      clearInterval(sampler);
      if (made.error) throw new Error(made.error);
      if (made.value.webp !== 'RIFFWEBP') throw new Error(`${form}: no WebP (${JSON.stringify(made.value)})`);
      results[form].push({ ...made.value, before, peak });
    }
  }
  for (const form of ['worker', 'page']) {
    const [first, ...rest] = results[form];
    const label = form === 'worker' ? 'maker as used (worker)' : 'all on the page thread';
    const place = form === 'worker' ? `, made in: ${first.place}` : '';
    console.log(`${label}: first ${first.ms.toFixed(0)} ms (longest frame gap ${first.longest.toFixed(0)} ms${place});` +
      ` then median ${median(rest.map((r) => r.ms)).toFixed(0)} ms over ${rest.length}, longest frame gap median` +
      ` ${median(rest.map((r) => r.longest)).toFixed(0)} ms, worst ${Math.max(...rest.map((r) => r.longest)).toFixed(0)} ms; WebP ${first.bytes} bytes`);
    console.log(`  web process memory: before ${mib(first.before.web)} MiB, peak +${mib(Math.max(...results[form].map((r) => r.peak.web - r.before.web)))} MiB;` +
      ` program tree peak ${mib(Math.max(...results[form].map((r) => r.peak.total)))} MiB`);
  }
} finally {
  if (run) await run.stop();
  await bench.stop();
}
