// A drop of many photos onto a tray in the real program: the time from the end of the drag until
// every photo shows in the tray (stored, journalled, saved, its thumbnail loaded), and the peak
// memory of the program with its web processes while that happens.
//
//   node bench/tray_drop.mjs <build-dir> [--files 20] [--mib 5] [--plain | --jpeg] [--css "<rules>"]
//
// --plain drops files of random bytes instead of photos: the same road without image sniffing and
// thumbnails, to tell what the thumbnails cost from what the files' bytes cost. --jpeg drops
// camera-sized photos (4000x3000 JPEG, each a few MiB; --mib is then unused) and waits for every
// thumbnail too. --css adds a style sheet to the page before the drop, to tell which of its
// elements holds the frames (a rule that cuts a transition, a blur or an element).
//
// The yardstick, measured in the same run before and after the drop: `cp` of the same files into
// a fresh folder plus `sha256sum` of the copies (the least any store of them must do).
//
// Starts the program under a private X server (the end-to-end bench), pins the panel open, adds a
// tray, drags the photos from the X11 drag source onto its tile, samples the resident memory of
// the program's process tree every 100 ms, and records the longest wait between two of the page's
// frames meanwhile (how long the window stood frozen).

import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { dragOnto } from '../e2e/drag.mjs';
import { Bench, sleep, waitFor } from '../e2e/harness.mjs';
import { PAGE_READY, panelWindow } from '../e2e/program-quit.tests.mjs';
import { xdotool } from '../e2e/program-window.tests.mjs';
import { treeRssKiB } from './process_memory.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const buildDir = args[0] && !args[0].startsWith('--') ? args[0] : 'build';
const count = option('--files', 20);
const mib = option('--mib', 5);
const plain = args.includes('--plain');
const jpeg = !plain && args.includes('--jpeg');
const kind = plain ? 'file' : 'image';
const css = args.includes('--css') ? args[args.indexOf('--css') + 1] : null;

// Seconds to copy the files into a fresh folder and hash the copies.
function yardstick(files, root) {
  const folder = fs.mkdtempSync(path.join(root, 'yardstick-'));
  const began = process.hrtime.bigint();
  execFileSync('cp', [...files, folder]);
  execFileSync('sha256sum', files.map((file) => path.join(folder, path.basename(file))), { stdio: 'ignore' });
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  fs.rmSync(folder, { recursive: true, force: true });
  return seconds;
}

// Camera-sized photos: one smooth 4000x3000 JPEG, each copy made distinct by a comment segment
// after its start marker (so the store keeps every one), decoded at the same cost.
function cameraPhotos(folder, count) {
  const base = path.join(folder, 'base.jpg');
  execFileSync('convert', ['-seed', '7', '-size', '1000x750', 'plasma:', '-resize', '4000x3000!', '-attenuate', '0.4',
    '+noise', 'Gaussian', '-quality', '88', base]);
  const bytes = fs.readFileSync(base);
  fs.rmSync(base);
  const files = [];
  for (let i = 0; i < count; i += 1) {
    const text = Buffer.from(`photo ${i + 1}`);
    const comment = Buffer.concat([Buffer.from([0xff, 0xfe, 0, text.length + 2]), text]);
    const file = path.join(folder, `photo-${String(i + 1).padStart(2, '0')}.jpg`);
    fs.writeFileSync(file, Buffer.concat([bytes.subarray(0, 2), comment, bytes.subarray(2)]));
    files.push(file);
  }
  return files;
}

// Records the gaps between the page's animation frames in window.__benchFrames until told to stop.
const FRAME_GAPS = `
  const frames = { longest: 0, over100: 0, longestAfterDrop: 0, over100AfterDrop: 0, droppedAt: null, stop: false, gaps: [] };
  window.__benchFrames = frames;
  const began = performance.now();
  // The drag gesture itself comes first; the drop's own work starts with the drop event.
  window.addEventListener('drop', () => { frames.droppedAt ??= Math.round(performance.now() - began); }, { capture: true });
  // The page's thread apart from its frames: a timer every 20 ms, late when a task holds the thread.
  let lastTimer = began;
  frames.longestTask = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    if (frames.droppedAt !== null) frames.longestTask = Math.max(frames.longestTask, now - lastTimer - 20);
    lastTimer = now;
    if (frames.stop) clearInterval(timer);
  }, 20);
  let last = began;
  const tick = (now) => {
    const gap = now - last;
    frames.longest = Math.max(frames.longest, gap);
    // A gap that ends after the drop counts as the drop's (it may have begun during the gesture).
    const afterDrop = frames.droppedAt !== null;
    if (afterDrop) frames.longestAfterDrop = Math.max(frames.longestAfterDrop, gap);
    if (gap > 100) {
      frames.over100 += 1;
      if (afterDrop) frames.over100AfterDrop += 1;
      // Where the long gaps lie, from the start of the recording: to place them among the intake's work.
      if (frames.gaps.length < 20) frames.gaps.push(Math.round(last - began) + '+' + Math.round(gap));
    }
    last = now;
    if (!frames.stop) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

const bench = new Bench(buildDir);
let run;
try {
  await bench.start();
  run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
  const driver = run.driver;
  const folder = path.join(bench.root, 'photos');
  fs.mkdirSync(folder, { recursive: true });
  // Noise compresses badly, so a square of this side is about the asked size as a PNG.
  const side = Math.round(Math.sqrt((mib * 1024 * 1024) / 3));
  const files = jpeg ? cameraPhotos(folder, count) : [];
  for (let i = 0; i < (jpeg ? 0 : count); i += 1) {
    const file = path.join(folder, `${plain ? 'data' : 'photo'}-${String(i + 1).padStart(2, '0')}.${plain ? 'bin' : 'png'}`);
    if (plain) fs.writeFileSync(file, crypto.randomBytes(Math.round(mib * 1024 * 1024)));
    else execFileSync('convert', ['-seed', String(i + 1), '-size', `${side}x${side}`, 'xc:', '+noise', 'Random', '-depth', '8', file]);
    files.push(file);
  }
  const totalMiB = files.reduce((sum, file) => sum + fs.statSync(file).size, 0) / 1048576;

  await waitFor(async () => driver.executeScript(PAGE_READY), 15000, 'the page ready');
  const screen = bench.screenSize();
  xdotool(bench, 'mousemove', 200, 200);
  await sleep(200);
  xdotool(bench, 'mousemove', screen.width - 8, Math.round(screen.height / 2));
  // Pinned open, waiting as long as a loaded machine needs.
  const handle = () => driver.executeScript(`return document.querySelector('[data-ombrelute-handle]')?.getAttribute('aria-label') ?? null;`);
  await waitFor(async () => ['Close Ombrelute', 'Unpin Ombrelute'].includes(await handle()), 20000, 'the panel open');
  if ((await handle()) !== 'Unpin Ombrelute') xdotool(bench, 'click', 1);
  await waitFor(async () => (await handle()) === 'Unpin Ombrelute', 20000, 'the panel pinned');
  const pointOf = async (selector) => {
    const box = await driver.executeScript(`const element = document.querySelector(arguments[0]);
      element.scrollIntoView({ block: 'center' });
      const rect = element.getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2, dpr: window.devicePixelRatio };`, selector);
    await sleep(150);
    const window = panelWindow(bench, run);
    return { x: window.x + Math.round(box.x * box.dpr), y: window.y + Math.round(box.y * box.dpr) };
  };
  const add = await pointOf('[data-tray-add]');
  xdotool(bench, 'mousemove', add.x, add.y);
  await sleep(150);
  xdotool(bench, 'click', 1);
  await waitFor(async () => driver.executeScript('return Boolean(document.querySelector("[data-tray-tile]"))'), 20000, 'the tray');

  const yardstickBefore = yardstick(files, bench.root);
  const baseline = treeRssKiB(run.pid());
  let peak = baseline;
  const sampler = setInterval(() => {
    peak = Math.max(peak, treeRssKiB(run.pid()));
  }, 100);
  // The page's frames while the drop is stored: the longest gap between two is how long the window froze.
  await driver.executeScript(FRAME_GAPS);
  if (css) await driver.executeScript('document.head.append(Object.assign(document.createElement("style"), { textContent: arguments[0] }));', css);
  await dragOnto(bench, ['--files', ...files], await pointOf('[data-tray-tile]'));
  const dropped = process.hrtime.bigint();
  await waitFor(async () => {
    const shown = await driver.executeScript(`
      const stored = JSON.parse(localStorage.getItem('om_trays_v1') || '[]')[0];
      const items = (stored?.items || []).filter((item) => item.type === arguments[1]);
      const badge = Number(document.querySelector('[data-tray-count-badge]')?.textContent || 0);
      const tops = [...document.querySelectorAll('[data-tray-tile] [data-tray-card="image"] img')];
      const thumbs = !arguments[2] || items.every((item) => item.asset?.thumb === true);
      return items.length === arguments[0] && badge === arguments[0] && thumbs && tops.every((img) => img.complete && img.naturalWidth > 0);`,
    count, kind, jpeg);
    return shown;
  }, 300000, 'every file shown');
  const seconds = Number(process.hrtime.bigint() - dropped) / 1e9;
  clearInterval(sampler);
  const yardstickAfter = yardstick(files, bench.root);
  const frames = await driver.executeScript('window.__benchFrames.stop = true; return window.__benchFrames;');
  // The page sends its diagnostic lines to the log every 2 s.
  await waitFor(() => run.perfLines().some((text) => /(^|\s)tray-drop files=/.test(text)), 10000, 'the intake line').catch(() => {});
  const line = run.perfLines().find((text) => /(^|\s)tray-drop files=/.test(text));
  const described = plain ? 'random bytes' : jpeg ? '4000x3000 JPEG' : `${side}x${side} PNG noise`;
  console.log(`drop of ${count} ${plain ? 'files' : 'photos'}, ${totalMiB.toFixed(1)} MiB in all (${described})`);
  console.log(`time from the end of the drag until all show${jpeg ? ' with their thumbnails' : ''}: ${seconds.toFixed(2)} s (${(totalMiB / seconds).toFixed(1)} MiB/s)`);
  const stick = (yardstickBefore + yardstickAfter) / 2;
  console.log(`yardstick (cp + sha256sum of the same files): ${yardstickBefore.toFixed(2)} s before, ${yardstickAfter.toFixed(2)} s after; drop = ${(seconds / stick).toFixed(1)}x`);
  console.log(`load: ${fs.readFileSync('/proc/loadavg', 'utf8').trim()}`);
  console.log(`program tree resident memory: before ${(baseline / 1024).toFixed(0)} MiB, peak ${(peak / 1024).toFixed(0)} MiB (+${((peak - baseline) / 1024).toFixed(0)} MiB)`);
  console.log(`page frames meanwhile: longest gap ${Math.round(frames.longest)} ms, ${frames.over100} gaps over 100 ms; from the drop on (at ${frames.droppedAt} ms): longest ${Math.round(frames.longestAfterDrop)} ms, ${frames.over100AfterDrop} over 100 ms`);
  if (line) console.log(`intake line: ${line}`);
  else console.log(run.perfLines().filter((text) => /tray|drop/.test(text)).slice(-5).join('\n'));
  if (frames.gaps.length > 0) console.log(`gaps over 100 ms (ms from the start of recording + length): ${frames.gaps.join(' ')}`);
  // Everything of the run in one line, for bench/README.md's table.
  const field = (name) => line?.match(new RegExp(`\\b${name}=(\\S+)`))?.[1] ?? '-';
  console.log(
    `RUN kind=${plain ? 'plain' : jpeg ? 'jpeg' : 'png'} files=${count} mib=${totalMiB.toFixed(1)} drop_s=${seconds.toFixed(2)}` +
      ` yardstick_s=${stick.toFixed(2)} ratio=${(seconds / stick).toFixed(1)} longest_gap_ms=${Math.round(frames.longest)}` +
      ` gaps_over_100=${frames.over100} dropped_at_ms=${frames.droppedAt} longest_gap_after_drop_ms=${Math.round(frames.longestAfterDrop)}` +
      ` gaps_over_100_after_drop=${frames.over100AfterDrop} longest_task_after_drop_ms=${Math.round(frames.longestTask)} peak_mib=+${((peak - baseline) / 1024).toFixed(0)} load=${fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}` +
      ` intake_ms=${field('ms')} upload_ms=${field('upload_ms')} store_ms=${field('store_ms')} thumb_wait_ms=${field('thumb_wait_ms')} max_file_ms=${field('max_file_ms')}`,
  );
} finally {
  if (run) await run.stop();
  await bench.stop();
}
