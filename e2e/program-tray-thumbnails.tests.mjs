// Thumbnails and uploads through the page's own tray modules in the real program: a 1000 × 500
// PNG drawn in the page is stored with a 720 × 360 WebP thumbnail made by the thumbnail worker and
// shown through "omasset"; a 5 MiB file goes through the asset client in 2 MiB chunks, becomes a
// tray item, and the item and its stored file are still there after the program restarts.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, waitFor } from './harness.mjs';
import { PAGE_READY } from './program-quit.tests.mjs';
import { RANDOM_FILE, SHOW_IMAGE } from './program-tray-assets.tests.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Draws a 1000 × 500 picture on a canvas and answers it as a PNG file.
const DRAWN_PNG = `
  const canvas = document.createElement('canvas');
  canvas.width = 1000;
  canvas.height = 500;
  const context = canvas.getContext('2d');
  const gradient = context.createLinearGradient(0, 0, 1000, 500);
  gradient.addColorStop(0, '#2b6cb0');
  gradient.addColorStop(1, '#f6ad55');
  context.fillStyle = gradient;
  context.fillRect(0, 0, 1000, 500);
  context.fillStyle = '#ffffff';
  context.beginPath();
  context.arc(500, 250, 180, 0, Math.PI * 2);
  context.fill();
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  const file = new File([blob], 'drawn.png', { type: 'image/png' });`;

export function trayThumbnailTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const session = { run: null };
  const run = () => session.run;
  const page = (body, ...args) => inPage(run().driver, body, ...args);
  const stored = (name) => path.join(run().appData, 'tray-assets', name.slice(0, 2), name);
  const start = async (env = {}) => {
    session.run = await bench.programSession(binary, { env });
    await waitFor(async () => run().driver.executeScript(PAGE_READY), 15000, 'the page ready');
    await waitFor(async () => run().driver.executeScript('return Boolean(window.__ombreluteAutomation?.trays);'), 5000, 'the automation probe');
  };
  let upload = null;

  const tests = [
    ['a 1000 × 500 PNG drawn in the page is stored with a 720 × 360 WebP thumbnail made in the worker, shown through "omasset"', async () => {
      const result = await page(`${DRAWN_PNG}
        const trays = window.__ombreluteAutomation.trays;
        const storedImage = await trays.storeTrayImageAsset(file);
        return { storedImage, bytes: file.size, place: trays.thumbnailPlace() };`);
      assert.equal(result.error, undefined, JSON.stringify(result));
      const { storedImage, bytes, place } = result.value;
      assert.match(storedImage.content, /^omasset:[0-9a-f]{32}\.png$/);
      assert.deepEqual(storedImage.asset, { mime: 'image/png', bytes, thumb: true });
      // This web view decodes and resizes in a worker, so the page's thread only reads the header.
      assert.equal(place, 'worker');

      const id = storedImage.content.slice('omasset:'.length, -'.png'.length);
      const thumb = fs.readFileSync(stored(`${id}.thumb.webp`));
      assert.equal(thumb.subarray(0, 4).toString('latin1'), 'RIFF');
      assert.equal(thumb.subarray(8, 12).toString('latin1'), 'WEBP');
      assert.equal(execFileSync('identify', ['-format', '%wx%h', `webp:${stored(`${id}.thumb.webp`)}`], { encoding: 'utf8' }), '720x360');

      const shown = await page(SHOW_IMAGE, `omasset://localhost/${id}.thumb.webp`, 'e2e-thumbnail');
      assert.deepEqual(shown, { value: { loaded: true, width: 720, height: 360 } });
      fs.mkdirSync(artifacts, { recursive: true });
      await page('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
      fs.writeFileSync(path.join(artifacts, 'tray-thumbnail-shown.png'), Buffer.from(await run().driver.takeScreenshot(), 'base64'));
      await page("document.getElementById('e2e-thumbnail')?.remove(); return true;");
    }],

    ['a 5 MiB file goes through the asset client in 2 MiB chunks and becomes a tray item', async () => {
      const result = await page(`${RANDOM_FILE('five.bin')}
        const trays = window.__ombreluteAutomation.trays;
        const progress = [];
        const info = await trays.uploadTrayAsset(file, { mime: file.type, ext: 'bin', onProgress: (sent, total) => progress.push([sent, total]) });
        const now = Date.now();
        const d = new Date();
        const dateKey = d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
        const item = { id: crypto.randomUUID(), type: 'file', content: 'omasset:' + info.id + '.' + info.ext,
          asset: { mime: file.type, bytes: info.bytes, thumb: false }, fileName: file.name, timestamp: now, createdAt: now };
        const tray = { id: crypto.randomUUID(), items: [item], createdAt: now, updatedAt: now, dateKey };
        trays.saveTrays([...trays.loadTrays(), tray]);
        return { digest, progress, info, trayId: tray.id, itemId: item.id };`);
      assert.equal(result.error, undefined, JSON.stringify(result));
      upload = result.value;
      assert.deepEqual(upload.progress, [[2097152, 5242880], [4194304, 5242880], [5242880, 5242880]]);
      assert.equal(upload.info.id, upload.digest.slice(0, 32));
      assert.deepEqual({ ext: upload.info.ext, bytes: upload.info.bytes }, { ext: 'bin', bytes: 5242880 });
      assert.equal(sha256(fs.readFileSync(stored(upload.info.name))), upload.digest);
      await waitFor(async () => (await page(`return JSON.parse(localStorage.getItem('om_trays_v1') || '[]').some((tray) => tray.id === args[0]);`, upload.trayId)).value,
        5000, 'the tray saved');
    }],

    ['the uploaded file\'s tray item and its stored file are still there after a restart', async () => {
      assert.ok(upload, 'the upload above passed');
      const dataHome = run().env.XDG_DATA_HOME;
      // The page goes with the program, so the driver may answer the script with an error.
      await run().driver.executeScript("setTimeout(() => window.__ombreluteAutomation.quitApplication('menu-quit'), 50);").catch(() => {});
      assert.equal(await run().ended(10000), 0);
      await run().stop();
      await start({ XDG_DATA_HOME: dataHome });
      const after = await page(`const [trayId, name] = args;
        const tray = window.__ombreluteAutomation.trays.loadTrays().find((each) => each.id === trayId);
        const verified = await window.__OMBRELUTE_IPC__.invoke('tray_asset_verify', { name });
        return { items: tray?.items ?? null, verified };`, upload.trayId, upload.info.name);
      assert.equal(after.error, undefined, JSON.stringify(after));
      assert.deepEqual(after.value.items.map(({ id, type, content, asset, fileName }) => ({ id, type, content, asset, fileName })), [{
        id: upload.itemId,
        type: 'file',
        content: `omasset:${upload.info.id}.bin`,
        asset: { mime: 'application/octet-stream', bytes: 5242880, thumb: false },
        fileName: 'five.bin',
      }]);
      assert.equal(after.value.verified, 5242880);
      assert.equal(sha256(fs.readFileSync(stored(upload.info.name))), upload.digest);
    }],
  ];

  return {
    name: 'program: tray thumbnails and uploads',
    available: fs.existsSync(binary),
    before: () => start(),
    after: async () => {
      if (session.run) await session.run.stop();
    },
    tests,
  };
}
