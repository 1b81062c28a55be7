// The tray store in the real program: images put from the page show through "omasset" addresses,
// a missing thumbnail fails to load, a 5 MiB file read in the page travels in chunks and lands
// under the right SHA-256, the JSON-array form of a raw body works and is logged once, 2,000
// images of one file under different addresses leave the program's memory and threads nearly where
// they were, and a small image shown after large loads the page gave up does not wait for them.

import assert from 'node:assert/strict';
import { createHash, randomFillSync } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, programGroup } from './harness.mjs';

const FALLBACK_LINE = 'ipc-fallback body=json-array (IPC custom protocol unavailable)';

// Shows `address` in an <img> on the page and answers how it went: { loaded, width, height }.
export const SHOW_IMAGE = `
  const [address, id] = args;
  const image = document.createElement('img');
  image.id = id;
  image.style.cssText = 'position:fixed;top:' + (id === 'e2e-original' ? 20 : 140) + 'px;left:20px;z-index:99999';
  const loaded = await new Promise((resolve) => {
    image.onload = () => resolve(true);
    image.onerror = () => resolve(false);
    image.src = address;
    document.body.appendChild(image);
  });
  // Loaded is not yet drawn: a screenshot right after could miss the picture.
  if (loaded) await image.decode();
  return { loaded, width: image.naturalWidth, height: image.naturalHeight };`;

// Page code that makes `file`, a File of 5 MiB of random bytes named `name`, and `digest`, its SHA-256 in hex.
export const RANDOM_FILE = (name) => `
  const size = 5 * 1024 * 1024;
  const random = new Uint8Array(size);
  for (let at = 0; at < size; at += 65536) crypto.getRandomValues(random.subarray(at, at + 65536));
  const file = new File([random], '${name}', { type: 'application/octet-stream' });
  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
  const digest = hex(await crypto.subtle.digest('SHA-256', random));`;

function imageBytes(args) {
  return [...execFileSync('convert', args)];
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The program's own resident memory in KiB and its thread count, from /proc.
function processFigures(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)[1]);
  return { rssKiB: field('VmRSS'), threads: field('Threads') };
}

export function trayAssetTests(bench, artifacts) {
  return programGroup(bench, 'program: stored tray files', (session) => {
    const driver = () => session.run.driver;
    const page = (body, ...args) => inPage(driver(), body, ...args);
    const put = (bytes, headers) => page(`const [bytes, headers] = args;
      return await window.__OMBRELUTE_IPC__.invoke('tray_asset_put', new Uint8Array(bytes), { headers });`, bytes, headers);
    const stored = (name) => path.join(session.run.appData, 'tray-assets', name.slice(0, 2), name);
    let original = null;

    return [
      ['an original and its thumbnail put from the page show in <img> through "omasset" addresses', async () => {
        const png = imageBytes(['-size', '160x100', "gradient:#2b6cb0-#f6ad55", 'png:-']);
        const webp = imageBytes(['-size', '64x64', 'xc:#38a169', '-fill', 'white', '-draw', 'circle 32,32 32,12', 'webp:-']);
        const put1 = await put(png, { 'x-asset-kind': 'original', 'x-asset-mime': 'image/png' });
        assert.equal(put1.error, undefined, JSON.stringify(put1));
        original = put1.value;
        assert.equal(original.id, createHash('sha256').update(Buffer.from(png)).digest('hex').slice(0, 32));
        assert.deepEqual({ ext: original.ext, bytes: original.bytes, existed: original.existed, hasThumb: original.hasThumb },
          { ext: 'png', bytes: png.length, existed: false, hasThumb: false });
        assert.deepEqual([...fs.readFileSync(stored(original.name))], png);

        const put2 = await put(webp, { 'x-asset-kind': 'thumb', 'x-asset-id': original.id });
        assert.equal(put2.value?.name, `${original.id}.thumb.webp`, JSON.stringify(put2));

        assert.deepEqual(await page(SHOW_IMAGE, `omasset://localhost/${original.name}`, 'e2e-original'),
          { value: { loaded: true, width: 160, height: 100 } });
        assert.deepEqual(await page(SHOW_IMAGE, `omasset://localhost/${original.id}.thumb.webp`, 'e2e-thumb'),
          { value: { loaded: true, width: 64, height: 64 } });
        await page('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
        fs.mkdirSync(artifacts, { recursive: true });
        fs.writeFileSync(path.join(artifacts, 'tray-assets-images.png'), Buffer.from(await driver().takeScreenshot(), 'base64'));
        assert.equal((await put(png, { 'x-asset-kind': 'original', 'x-asset-mime': 'image/png' })).value?.hasThumb, true);
      }],

      ['a missing thumbnail and a name that is not an image fail to load', async () => {
        const missing = 'fedcba9876543210fedcba9876543210';
        assert.deepEqual(await page(SHOW_IMAGE, `omasset://localhost/${missing}.thumb.webp`, 'e2e-missing'),
          { value: { loaded: false, width: 0, height: 0 } });
        assert.deepEqual(await page(SHOW_IMAGE, `omasset://localhost/${original.id}.PNG`, 'e2e-bad'),
          { value: { loaded: false, width: 0, height: 0 } });
        await page("for (const id of ['e2e-original', 'e2e-thumb', 'e2e-missing', 'e2e-bad']) document.getElementById(id)?.remove(); return true;");
      }],

      ['a 5 MiB file read in the page is uploaded in 2 MiB chunks and stored under its SHA-256', async () => {
        const result = await page(`${RANDOM_FILE('five.dat')}
          const data = new Uint8Array(await file.arrayBuffer());
          const ipc = window.__OMBRELUTE_IPC__;
          const id = await ipc.invoke('tray_asset_upload_begin', { size, mime: file.type, ext: 'DAT' });
          const answers = [];
          for (let offset = 0; offset < size; offset += 2 * 1024 * 1024) {
            answers.push(await ipc.invoke('tray_asset_upload_chunk', data.slice(offset, offset + 2 * 1024 * 1024),
              { headers: { 'x-upload-id': id, 'x-offset': String(offset) } }));
          }
          const info = await ipc.invoke('tray_asset_upload_finish', { uploadId: id });
          const verified = await ipc.invoke('tray_asset_verify', { name: info.name });
          return { digest, answers, info, verified };`);
        assert.equal(result.error, undefined, JSON.stringify(result));
        const { digest, answers, info, verified } = result.value;
        assert.deepEqual(answers, [2097152, 4194304, 5242880]);
        assert.equal(info.id, digest.slice(0, 32));
        assert.deepEqual({ ext: info.ext, bytes: info.bytes, existed: info.existed }, { ext: 'dat', bytes: 5242880, existed: false });
        assert.equal(verified, 5242880);
        assert.equal(createHash('sha256').update(fs.readFileSync(stored(info.name))).digest('hex'), digest);
        assert.deepEqual(fs.readdirSync(path.join(session.run.appData, 'tray-assets', '.incoming')), []);
      }],

      ['a raw body sent as a JSON array is taken, and the fallback is logged once', async () => {
        const bytes = [...Buffer.from('GIF89a, sent the slow way')];
        const send = () => page(`const [bytes] = args;
          return await window.__OMBRELUTE_IPC__.invoke('tray_asset_put', bytes,
            { headers: { 'x-asset-kind': 'original', 'x-asset-mime': 'image/gif' } });`, bytes);
        const first = await send();
        assert.equal(first.value?.id, createHash('sha256').update(Buffer.from(bytes)).digest('hex').slice(0, 32), JSON.stringify(first));
        assert.equal((await send()).value?.existed, true);
        assert.equal(session.run.perfLines().filter((line) => line === FALLBACK_LINE).length, 1);
      }],

      ['free space answers a number and bad input answers its error', async () => {
        const call = (cmd, commandArgs) => page(`const [cmd, commandArgs] = args;
          return await window.__OMBRELUTE_IPC__.invoke(cmd, commandArgs);`, cmd, commandArgs);
        assert.equal(typeof (await call('tray_asset_free_space', {})).value, 'number');
        assert.deepEqual(await call('tray_asset_verify', { name: `${original.id}.thumb.webp` }), { error: 'invalid-name' });
        assert.deepEqual(await call('tray_asset_upload_finish', { uploadId: '../x' }), { error: 'no-session' });
        assert.deepEqual(await put([1, 2, 3], { 'x-asset-kind': 'thumb', 'x-asset-id': original.id }), { error: 'invalid-thumb' });
      }],

      ['2,000 images of one file under different addresses keep the program under +150 MiB and +16 threads', async () => {
        // A quarter MiB of noise, so nothing compresses it away; written straight into the store. A stream
        // and a read-ahead thread for each address would pass both bounds many times over.
        const noise = execFileSync('convert', ['-size', '300x300', 'xc:', '+noise', 'Random', '-depth', '8', 'png:-'],
          { maxBuffer: 64 * 1024 * 1024 });
        assert.ok(noise.length > 250 * 1000, `only ${noise.length} bytes`);
        const name = `${createHash('sha256').update(noise).digest('hex').slice(0, 32)}.png`;
        fs.mkdirSync(path.dirname(stored(name)), { recursive: true });
        fs.writeFileSync(stored(name), noise);
        const address = `omasset://localhost/${name}`;
        assert.deepEqual(await page(SHOW_IMAGE, `${address}?warm-up`, 'e2e-original'),
          { value: { loaded: true, width: 300, height: 300 } });
        await page("document.getElementById('e2e-original')?.remove(); return true;");

        const pid = session.run.pid();
        await sleep(1000);
        const before = processFigures(pid);
        // Each image is dropped once loaded, so the web process does not keep half a gigabyte of pictures.
        await page(`const [address, count] = args;
          const progress = { loaded: 0, failed: 0 };
          window.__e2eImages = progress;
          for (let i = 0; i < count; i += 1) {
            const image = new Image();
            const done = (ok) => { progress[ok ? 'loaded' : 'failed'] += 1; image.onload = image.onerror = null; image.src = ''; };
            image.onload = () => done(true);
            image.onerror = () => done(false);
            image.src = address + '?n=' + i;
          }
          return true;`, address, 2000);
        let peak = { ...before };
        let progress = { loaded: 0, failed: 0 };
        const deadline = Date.now() + 480000;
        for (let tick = 0; progress.loaded + progress.failed < 2000 && Date.now() < deadline; tick += 1) {
          const now = processFigures(pid);
          peak = { rssKiB: Math.max(peak.rssKiB, now.rssKiB), threads: Math.max(peak.threads, now.threads) };
          if (tick % 5 === 0) progress = (await page('return window.__e2eImages;')).value ?? progress;
          if (tick % 100 === 0) console.log(`    ${progress.loaded} loaded, RSS ${now.rssKiB} KiB, ${now.threads} threads`);
          await sleep(200);
        }
        const after = processFigures(pid);
        console.log(`    omasset x2000 of ${noise.length} bytes: RSS ${before.rssKiB} KiB -> peak ${peak.rssKiB} KiB ` +
          `(+${((peak.rssKiB - before.rssKiB) / 1024).toFixed(1)} MiB), threads ${before.threads} -> peak ${peak.threads}, ` +
          `after ${after.rssKiB} KiB / ${after.threads} threads; loaded ${progress.loaded}, failed ${progress.failed}`);
        assert.deepEqual(progress, { loaded: 2000, failed: 0 });
        assert.ok(peak.rssKiB - before.rssKiB < 150 * 1024, `+${peak.rssKiB - before.rssKiB} KiB`);
        assert.ok(peak.threads - before.threads < 16, `+${peak.threads - before.threads} threads`);
        assert.equal(session.run.exitCode(), null);
      }],

      ['a 1-pixel image shown right after twenty 60 MiB loads the page gave up loads long before those are read', async () => {
        // A 4096 x 3840 32-bit BMP of noise (60 MiB).
        const large = Buffer.alloc(54 + 4096 * 3840 * 4);
        randomFillSync(large);
        large.write('BM', 0, 'latin1');
        large.writeUInt32LE(large.length, 2);
        for (const [at, value] of [[6, 0], [10, 54], [14, 40], [18, 4096], [22, 3840], [30, 0], [34, 4096 * 3840 * 4]]) {
          large.writeUInt32LE(value, at);
        }
        large.writeUInt16LE(1, 26);
        large.writeUInt16LE(32, 28);
        const pixel = Buffer.from(imageBytes(['-size', '1x1', 'xc:#2b6cb0', 'png:-']));
        const names = [large, pixel].map((bytes, i) => {
          const name = `${createHash('sha256').update(bytes).digest('hex').slice(0, 32)}.${['bmp', 'png'][i]}`;
          fs.mkdirSync(path.dirname(stored(name)), { recursive: true });
          fs.writeFileSync(stored(name), bytes);
          return name;
        });
        const read = () => Number(/rchar:\s+(\d+)/.exec(fs.readFileSync(`/proc/${session.run.pid()}/io`, 'utf8'))[1]);
        const before = read();
        const shown = await page(`const [large, pixel] = args;
          const given = Array.from({ length: 20 }, (_, i) => { const image = new Image(); image.src = large + '?given-up=' + i; return image; });
          await new Promise((resolve) => setTimeout(resolve, 100));
          for (const image of given) image.src = '';
          const image = new Image();
          const loaded = await new Promise((resolve) => { image.onload = () => resolve(true); image.onerror = () => resolve(false); image.src = pixel; });
          return { loaded, width: image.naturalWidth };`, `omasset://localhost/${names[0]}`, `omasset://localhost/${names[1]}`);
        const readMiB = (read() - before) / 1048576;
        console.log(`    read ${readMiB.toFixed(0)} MiB of the 1200 MiB given up before the pixel loaded`);
        assert.deepEqual(shown, { value: { loaded: true, width: 1 } });
        assert.ok(readMiB < 300, `${readMiB.toFixed(0)} MiB read first`);
      }],
    ];
  });
}
