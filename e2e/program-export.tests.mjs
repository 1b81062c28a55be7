// The backup export in the real program: the page prepares an export of two stored files, sends
// the payload in chunks, starts it and polls its status; the archive appears in the download
// folder (an isolated XDG_DOWNLOAD_DIR), unzip finds no error in it and its manifest lists both
// files. A partial archive an interrupted export left there is removed at the next start even when
// the Downloads folder has changed in between, and a file that is not ours is left alone.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, waitFor } from './harness.mjs';

// Puts a file into the store the way the store names it: <first 32 hex of its SHA-256>.<ext>
// under the folder of its first two characters.
export function storeFile(appData, content, ext) {
  const name = `${crypto.createHash('sha256').update(content).digest('hex').slice(0, 32)}.${ext}`;
  const folder = path.join(appData, 'tray-assets', name.slice(0, 2));
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, name), content);
  return name;
}

// The page's side of an export: prepare, data in chunks of `chunkBytes`, start, poll.
const exportFromPage = `
  const [assets, payloadText, chunkBytes] = args;
  const ipc = window.__OMBRELUTE_IPC__;
  const payload = new TextEncoder().encode(payloadText);
  const job = await ipc.invoke('backup_export_prepare', { assets, dataBytes: payload.length, fileDate: '2026-04-23' });
  const received = [];
  for (let at = 0; at < payload.length; at += chunkBytes) {
    received.push(await ipc.invoke('backup_export_data', payload.slice(at, at + chunkBytes), { headers: { 'x-job': job } }));
  }
  await ipc.invoke('backup_export_start', { job });
  const seen = [];
  for (let i = 0; i < 600; i += 1) {
    const status = await ipc.invoke('backup_export_status', { job });
    seen.push(status.state);
    if (status.state === 'done' || status.state === 'failed') return { job, received, status, seen };
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return { job, received, seen };
`;

export function exportTests(bench) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const downloads = path.join(bench.root, 'export-downloads');
  const session = { run: null };
  return {
    name: 'program: backup export',
    available: fs.existsSync(binary),
    before: async () => {
      fs.mkdirSync(downloads, { recursive: true });
      session.run = await bench.programSession(binary, { env: { XDG_DOWNLOAD_DIR: downloads } });
    },
    after: async () => {
      if (session.run) await session.run.stop();
    },
    tests: [
      ['an export of two stored files lands in the download folder, passes unzip -t and lists both files', async () => {
        const picture = storeFile(session.run.appData, crypto.randomBytes(300_000), 'png');
        const note = storeFile(session.run.appData, Buffer.from('메모 — a stored note\n'), 'txt');
        const payloadText = JSON.stringify({ version: 1, todos: [{ id: 't1', text: '우유 사기' }], pad: 'x'.repeat(150_000) });
        const answer = await inPage(session.run.driver, exportFromPage,
          [{ name: picture, thumb: true }, { name: note, thumb: false }], payloadText, 64 * 1024);
        assert.equal(answer.error, undefined, JSON.stringify(answer));
        const { received, status } = answer.value;
        assert.equal(received.length, 3);
        assert.equal(received.at(-1), Buffer.byteLength(payloadText));
        assert.equal(status?.state, 'done', JSON.stringify(answer.value));
        assert.equal(status.result.fileName, 'ombrelute-backup-2026-04-23.zip');
        assert.equal(status.result.originals, 2);
        assert.equal(status.result.thumbs, 0);
        assert.equal(status.result.thumbsSkipped, 1, 'the picture has no thumbnail file');
        assert.equal(status.done, status.total);
        const archive = path.join(downloads, status.result.fileName);
        assert.equal(fs.statSync(archive).size, status.result.bytes);
        const tested = execFileSync('unzip', ['-t', archive], { encoding: 'utf8' });
        assert.match(tested, /No errors detected/);
        const manifest = JSON.parse(execFileSync('unzip', ['-p', archive, 'manifest.json'], { encoding: 'utf8' }));
        assert.deepEqual(manifest.assets.map((asset) => asset.name), [picture, note]);
        assert.equal(execFileSync('unzip', ['-p', archive, 'ombrelute-backup.json'], { encoding: 'utf8' }), payloadText);
        assert.deepEqual(fs.readdirSync(downloads), [status.result.fileName], 'no partial file is left');
        assert.ok(!fs.existsSync(path.join(session.run.appData, 'tray-assets', 'backup-export-pending.json')));
        await waitFor(() => session.run.perfLines().some((line) => line.startsWith('backup-export ok bytes=')), 5000,
          'the export line in the perf log');
      }],

      ['a second export beside the first takes the name " (2)" and a missing file fails with its problem', async () => {
        const note = storeFile(session.run.appData, Buffer.from('second run'), 'txt');
        const done = await inPage(session.run.driver, exportFromPage, [{ name: note, thumb: false }], '{"v":2}', 4);
        assert.equal(done.value?.status?.result?.fileName, 'ombrelute-backup-2026-04-23 (2).zip', JSON.stringify(done));
        const missing = `${'0'.repeat(32)}.png`;
        const failed = await inPage(session.run.driver, exportFromPage, [{ name: missing, thumb: false }], '{}', 1);
        assert.deepEqual(failed.value?.status?.error,
          { code: 'assets', problems: [{ name: missing, problem: 'missing' }], needBytes: 0, detail: '' });
        assert.equal(fs.readdirSync(downloads).length, 2);
      }],

      ['the next start removes a partial archive left in a Downloads folder that has changed since, and only ours', async () => {
        const assets = path.join(session.run.appData, 'tray-assets');
        const dataHome = session.run.env.XDG_DATA_HOME;
        await session.run.stop();
        // What an export interrupted after its first 4 KiB leaves in the old folder, and a file of
        // another program under the same kind of name.
        const partial = path.join(downloads, 'ombrelute-backup-2026-04-23.zip.partial-1a2b');
        const theirs = path.join(downloads, 'ombrelute-backup-2026-04-23.zip.partial-3c4d');
        fs.writeFileSync(partial, fs.readFileSync(path.join(downloads, 'ombrelute-backup-2026-04-23.zip')).subarray(0, 4096));
        fs.writeFileSync(theirs, 'not an archive of this program');
        const record = path.join(assets, 'backup-export-pending.json');
        const restart = async (newDownloads, named) => {
          fs.writeFileSync(record, JSON.stringify({ path: named }));
          fs.mkdirSync(newDownloads, { recursive: true });
          const run = bench.startProgram(binary, { env: { XDG_DATA_HOME: dataHome, XDG_DOWNLOAD_DIR: newDownloads } });
          try {
            await waitFor(() => !fs.existsSync(record), 20000, 'the pending record handled');
            await waitFor(() => run.perfLines().some((line) => line.startsWith('backup-cleanup export-')), 5000, 'the clean-up line');
            return run.perfLines().filter((line) => line.startsWith('backup-cleanup '));
          } finally {
            await run.stop();
          }
        };
        assert.deepEqual(await restart(path.join(bench.root, 'export-downloads-moved'), theirs), ['backup-cleanup export-record invalid']);
        assert.ok(fs.existsSync(theirs), 'another program\'s file was removed');
        const lines = await restart(path.join(bench.root, 'export-downloads-moved-again'), partial);
        assert.equal(lines.at(-1), 'backup-cleanup export-partial removed', lines.join('\n'));
        assert.ok(!fs.existsSync(partial), 'the partial archive is still there');
        assert.ok(fs.existsSync(path.join(downloads, 'ombrelute-backup-2026-04-23.zip')), 'the finished backup went too');
      }],
    ],
  };
}
