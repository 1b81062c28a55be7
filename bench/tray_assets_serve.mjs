// Serving a 200 MiB stored original through the "omasset" scheme in the real program: the time
// from setting an <img>'s source to the end of its transfer, and the program process's peak
// resident memory (VmHWM) before and after, which shows whether the file was held whole.
//
//   node bench/tray_assets_serve.mjs <build-dir>
//
// The image is a 8192 x 6400 32-bit BMP (200 MiB of pixels) written straight into the store under
// its content name, as a finished upload leaves it.

import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { Bench, inPage } from '../e2e/harness.mjs';

const buildDir = path.resolve(process.argv[2] ?? 'build');
const WIDTH = 8192;
const HEIGHT = Number(process.env.SERVE_BENCH_HEIGHT ?? 6400);

function bmp() {
  const pixels = WIDTH * HEIGHT * 4;
  const file = Buffer.alloc(54 + pixels);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(WIDTH, 18);
  file.writeInt32LE(HEIGHT, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(32, 28);
  file.writeUInt32LE(pixels, 34);
  for (let at = 54; at < file.length; at += 4) file.writeUInt32LE((((at * 2654435761) >>> 8) | 0xff000000) >>> 0, at);
  return file;
}

const memory = (pid, field) => {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Math.round(Number(status.match(new RegExp(`${field}:\\s+(\\d+) kB`))[1]) / 1024);
};

const bench = new Bench(buildDir);
let code = 1;
try {
  await bench.start();
  const run = await bench.programSession(path.join(buildDir, 'src/app/ombrelute'));
  await run.driver.manage().setTimeouts({ script: 300000 });
  const image = bmp();
  const name = `${createHash('sha256').update(image).digest('hex').slice(0, 32)}.bmp`;
  const folder = path.join(run.appData, 'tray-assets', name.slice(0, 2));
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, name), image);
  const pid = run.pid();
  const before = { rss: memory(pid, 'VmRSS'), peak: memory(pid, 'VmHWM') };
  const result = await inPage(run.driver, `
    const [address] = args;
    const image = new Image();
    const started = performance.now();
    const loaded = await new Promise((resolve) => {
      image.onload = () => resolve(true);
      image.onerror = () => resolve(false);
      image.src = address;
    });
    const ended = performance.now();
    const entry = performance.getEntriesByName(address)[0];
    return { loaded, ms: ended - started, transferMs: entry ? entry.responseEnd - entry.startTime : null,
             width: image.naturalWidth, height: image.naturalHeight };`, `omasset://localhost/${name}`);
  const after = { rss: memory(pid, 'VmRSS'), peak: memory(pid, 'VmHWM') };
  if (result.error) throw new Error(result.error);
  const { loaded, ms, transferMs, width, height } = result.value;
  const mib = image.length / 1048576;
  console.log(`served ${mib.toFixed(1)} MiB (${width} x ${height}, loaded: ${loaded}) in ${ms.toFixed(0)} ms ` +
    `(${(mib / (ms / 1000)).toFixed(0)} MiB/s)` + (transferMs !== null ? `, transfer ${transferMs.toFixed(0)} ms` : ''));
  console.log(`program process: RSS ${before.rss} -> ${after.rss} MiB, peak (VmHWM) ${before.peak} -> ${after.peak} MiB`);
  console.log(`goal: the peak grows by far less than the file (${mib.toFixed(0)} MiB): ` +
    (after.peak - before.peak < mib / 4 ? 'met' : 'NOT met'));
  code = 0;
  await run.stop();
} catch (error) {
  console.log(`serve benchmark failed: ${error.stack ?? error}`);
} finally {
  await bench.stop();
}
process.exit(code);
