// Stored images through the "omasset" scheme in the real program, as <img> loads of the page:
//
//   large      one 200 MiB image (a 8192 x 6400 32-bit BMP): time, and whether the program held it whole
//   one        one 60 MiB image
//   twelve     twelve 60 MiB images at once, two rounds
//   abandoned  a 1-pixel image right after 20 loads of the 60 MiB image that the page gave up
//   many       one 200 KB image right after 8,000 loads of another 200 KB image that the page gave up
//
// Each line gives the time from setting the sources to the last load, the bytes the program read
// meanwhile (rchar of /proc/<pid>/io: stored files, and little else), its resident memory after
// and the growth of its peak (VmHWM), and the load average when the scenario began.
//
//   node bench/tray_assets_serve.mjs <build-dir> [scenario ...]
//
// SERVE_BENCH_PROGRAM runs another build of the program (a copy of the one before a change) in the
// same bench; SERVE_BENCH_LIMIT_S is how long a scenario may wait for its loads (300 s).
//
// The images are written straight into the store under their content names, as a finished upload
// leaves them. A load the page gives up is an Image whose source is cleared once its request has
// had time to reach the program (100 ms), as when a tray's rows leave the page.

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { Bench, inPage } from '../e2e/harness.mjs';

const buildDir = path.resolve(process.argv[2] ?? 'build');
const chosen = process.argv.slice(3);
const LIMIT_S = Number(process.env.SERVE_BENCH_LIMIT_S ?? 300);

// A 32-bit BMP of `width` x `height` of noise (nothing compresses it away).
function bmp(width, height, seed = 1) {
  const pixels = width * height * 4;
  const file = Buffer.alloc(54 + pixels);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(32, 28);
  file.writeUInt32LE(pixels, 34);
  for (let at = 54; at < file.length; at += 4) {
    file.writeUInt32LE(((((at + seed) * 2654435761) >>> 8) | 0xff000000) >>> 0, at);
  }
  return file;
}

const status = (pid, field) => {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Math.round(Number(text.match(new RegExp(`${field}:\\s+(\\d+) kB`))[1]) / 1024);
};
const readBytes = (pid) => Number(fs.readFileSync(`/proc/${pid}/io`, 'utf8').match(/rchar:\s+(\d+)/)[1]);
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];

// Page code: loads `addresses` at once after giving up `abandon` loads; answers the time from the
// first source set to the last load, and how many loaded and failed.
const LOAD = `
  const [addresses, abandon, limitMs] = args;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const given = abandon.map((address) => { const image = new Image(); image.src = address; return image; });
  if (given.length) {
    await sleep(100);
    for (const image of given) image.src = '';
    given.length = 0;
  }
  const started = performance.now();
  const images = [];
  const outcomes = await Promise.race([
    Promise.all(addresses.map((address) => new Promise((resolve) => {
      const image = new Image();
      images.push(image);
      image.onload = () => resolve('loaded');
      image.onerror = () => resolve('failed');
      image.src = address;
    }))),
    sleep(limitMs).then(() => null),
  ]);
  const ms = performance.now() - started;
  for (const image of images) image.src = '';
  if (!outcomes) return { ms, timedOut: true };
  return { ms, loaded: outcomes.filter((o) => o === 'loaded').length, failed: outcomes.filter((o) => o === 'failed').length };`;

const bench = new Bench(buildDir);
let code = 1;
try {
  await bench.start();
  const program = process.env.SERVE_BENCH_PROGRAM ?? path.join(buildDir, 'src/app/ombrelute');
  const run = await bench.programSession(path.resolve(program));
  await run.driver.manage().setTimeouts({ script: (LIMIT_S + 120) * 1000 });
  const store = (bytes, ext) => {
    const name = `${createHash('sha256').update(bytes).digest('hex').slice(0, 32)}.${ext}`;
    const folder = path.join(run.appData, 'tray-assets', name.slice(0, 2));
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, name), bytes);
    return `omasset://localhost/${name}`;
  };
  const pid = run.pid();
  let round = 0;
  const measure = async (label, addresses, abandon = []) => {
    round += 1;
    const tag = (address, i, kind) => `${address}?${kind}=${round}-${i}`;
    const before = { read: readBytes(pid), peak: status(pid, 'VmHWM'), load: load() };
    const result = await inPage(run.driver, LOAD, addresses.map((a, i) => tag(a, i, 'n')),
      abandon.map((a, i) => tag(a, i, 'gone')), LIMIT_S * 1000);
    if (result.error) throw new Error(result.error);
    const { ms, timedOut, loaded, failed } = result.value;
    const read = (readBytes(pid) - before.read) / 1048576;
    const outcome = timedOut ? `NOT all loaded within ${LIMIT_S} s` : `${loaded} loaded, ${failed} failed, ${(ms / 1000).toFixed(2)} s`;
    console.log(`${label}: ${outcome}; read ${read.toFixed(0)} MiB; RSS ${status(pid, 'VmRSS')} MiB, ` +
      `peak ${before.peak} -> ${status(pid, 'VmHWM')} MiB; load ${before.load}`);
    console.log(`RUN scenario=${label.replace(/ /g, '_')} s=${timedOut ? `>${LIMIT_S}` : (ms / 1000).toFixed(3)} ` +
      `loaded=${loaded ?? 0} failed=${failed ?? 0} read_mib=${read.toFixed(0)} load=${before.load}`);
    return status(pid, 'VmHWM') - before.peak;
  };
  const wanted = (name) => chosen.length === 0 || chosen.includes(name);

  if (wanted('large')) {
    const large = store(bmp(8192, 6400), 'bmp');
    const grown = await measure('one 200 MiB image', [large]);
    console.log(`goal: the peak grows by far less than the file (200 MiB): ${grown < 50 ? 'met' : 'NOT met'}`);
  }
  const sixty = store(bmp(4096, 3840), 'bmp');
  if (wanted('one')) await measure('one 60 MiB image', [sixty]);
  if (wanted('twelve')) {
    await measure('twelve 60 MiB images, round 1', Array(12).fill(sixty));
    await measure('twelve 60 MiB images, round 2', Array(12).fill(sixty));
  }
  const pixel = store(execFileSync('convert', ['-size', '1x1', 'xc:#2b6cb0', 'png:-']), 'png');
  if (wanted('abandoned')) {
    await measure('1-pixel image alone', [pixel]);
    await measure('1-pixel image after 20 abandoned 60 MiB loads', [pixel], Array(20).fill(sixty));
  }
  if (wanted('many')) {
    const small = store(bmp(256, 200, 2), 'bmp');
    const other = store(bmp(256, 200, 3), 'bmp');
    await measure('200 KB image after 8,000 abandoned 200 KB loads', [other], Array(8000).fill(small));
    await measure('200 KB image, the next one', [other]);
  }
  code = 0;
  await run.stop();
} catch (error) {
  console.log(`serve benchmark failed: ${error.stack ?? error}`);
} finally {
  await bench.stop();
}
process.exit(code);
