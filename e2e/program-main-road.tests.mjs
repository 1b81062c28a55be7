// The main road in the real program: whatever happens to the web view's storage between two
// starts, the todos, memos and trays come back from the snapshot files before the panel shows,
// and a drop that was cut short is recovered from the drop journal, with its toast once the panel
// is open (a screenshot of it goes to the artifacts); a file it stored ahead of any entry is
// removed from the store, one an entry holds is kept.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import { pinPanelOpen } from './drag.mjs';
import { inPage, readSnapshot, sleep, waitFor } from './harness.mjs';
import { PAGE_READY } from './program-quit.tests.mjs';

const TODO_ID = 'road-todo';
const MEMO_ID = 'road-memo';
const TRAY_ID = 'road-tray';
const ITEM_ID = 'road-item';

// Saves a todo, a memo and a tray text item the way the stores do: merged into local storage, the
// revision raised and the snapshot queued (the todos store itself for todos, the widget list's
// own commit for the memo).
const SEED = `
  const automation = window.__ombreluteAutomation;
  const now = Date.now();
  const iso = new Date(now).toISOString();
  automation.saveTodos({ inbox: [{ id: ${JSON.stringify(TODO_ID)}, text: 'buy milk', completed: false, createdAt: now, updatedAt: now }] });
  const memo = { id: ${JSON.stringify(MEMO_ID)}, type: 'postit', date: 'inbox', createdAt: iso, x: 0, y: 0, z_index: 1,
    parent_id: null, content: 'call the bakery', created_at: iso, updated_at: iso, color: 'yellow' };
  automation.widgetStore.commit([...automation.widgetStore.widgets(), memo]);
  const trays = [{ id: ${JSON.stringify(TRAY_ID)}, items: [{ kind: 'leaf', order: 0, offset: { x: 0, y: 0 }, rotation: 0,
    id: ${JSON.stringify(ITEM_ID)}, type: 'text', content: 'a kept note', timestamp: now, createdAt: now }],
    createdAt: now, updatedAt: now, dateKey: 'inbox' }];
  localStorage.setItem('om_trays_v1', JSON.stringify(trays));
  automation.recordMainWrite('trays', JSON.stringify(trays));
  return true;`;

const STORED = `return {
  todos: localStorage.getItem('ombrelute-todos'),
  widgets: localStorage.getItem('om_widgets'),
  trays: localStorage.getItem('om_trays_v1'),
};`;

// The page's own lines in the perf log of a data folder, without their "js " mark.
function pageLinesOf(dataHome) {
  const file = path.join(dataHome, 'com.ombrelute.app', 'logs', 'perf.log');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').map((line) => line.replace(/^\S+ \S+ /, ''))
    .filter((line) => line.startsWith('js ')).map((line) => line.slice(3));
}

// The page lines of this run only: the data folder's log also holds those of earlier starts.
const pageLines = (run) => pageLinesOf(run.env.XDG_DATA_HOME).slice(run.pageLinesBefore);

// Waits for a page line starting with `prefix`; a time-out shows the lines there were.
async function waitForLine(run, prefix, timeoutMs = 10000) {
  await waitFor(() => pageLines(run).some((line) => line.startsWith(prefix)), timeoutMs, `"${prefix}"`)
    .catch((error) => assert.fail(`${error.message}; page lines:\n${pageLines(run).join('\n')}`));
  return pageLines(run);
}

const holdsAll = (stored) =>
  Boolean(stored?.todos?.includes(TODO_ID) && stored?.widgets?.includes(MEMO_ID) && stored?.trays?.includes(ITEM_ID));

export function mainRoadTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const runs = [];
  const start = async (env = {}) => {
    const before = env.XDG_DATA_HOME ? pageLinesOf(env.XDG_DATA_HOME).length : 0;
    const run = await bench.programSession(binary, { env });
    run.pageLinesBefore = before;
    runs.push(run);
    await waitFor(async () => run.driver.executeScript(PAGE_READY), 15000, 'the page ready');
    await waitFor(async () => Boolean(await run.driver.executeScript('return Boolean(window.__ombreluteAutomation?.widgetStore)')),
      5000, 'the automation probe');
    return run;
  };
  const quit = async (run) => {
    await run.driver.executeScript('setTimeout(() => window.__ombreluteAutomation.quitApplication("e2e").catch(() => {}), 50);');
    assert.equal(await run.ended(10000), 0);
    await run.stop();
  };
  const stored = async (run) => (await inPage(run.driver, STORED)).value;
  // Each test ends every run it started, passed or failed, so the next one gets a driver session.
  const ending = (test) => async () => {
    try {
      await test();
    } finally {
      for (const run of runs.splice(0)) await run.stop();
    }
  };

  // One data folder carried from start to start, as a user's.
  let dataHome = null;

  return {
    name: 'program: main road',
    available: fs.existsSync(binary),
    before: async () => {},
    after: async () => {
      for (const run of runs.splice(0)) await run.stop();
    },
    tests: [
      ['a todo, a memo and a tray item come back from the snapshot files after the web view storage is deleted', ending(async () => {
        const first = await start();
        dataHome = first.env.XDG_DATA_HOME;
        assert.deepEqual(await inPage(first.driver, SEED), { value: true });
        await waitFor(() => ['todos', 'widgets', 'trays'].every((domain) => {
          const envelope = readSnapshot(first, domain);
          return envelope?.data.includes({ todos: TODO_ID, widgets: MEMO_ID, trays: ITEM_ID }[domain]);
        }), 10000, 'the three snapshot files');
        await quit(first);

        fs.rmSync(path.join(first.appData, 'webview'), { recursive: true, force: true });
        const second = await start({ XDG_DATA_HOME: dataHome });
        const back = await stored(second);
        assert.ok(holdsAll(back), JSON.stringify(back));
        // The stores loaded them at mount: they were restored before the gate let the panel in.
        const todos = (await inPage(second.driver, 'return window.__ombreluteAutomation.todos;')).value;
        assert.ok(JSON.stringify(todos).includes(TODO_ID), JSON.stringify(todos));
        const lines = await waitForLine(second, 'data-backup-restore domain=trays');
        for (const domain of ['todos', 'widgets', 'trays']) {
          assert.ok(lines.some((line) => line.startsWith(`data-backup-restore domain=${domain} reason=main-missing `)), lines.join('\n'));
        }
        assert.ok(!lines.some((line) => line.startsWith('data-backup-check-slow')), lines.join('\n'));
        await quit(second);
      })],

      ['damaged todos in a kept storage come back from their snapshot, the other domains stay as they are', ending(async () => {
        assert.ok(dataHome, 'needs the data folder of the test before');
        const run = await start({ XDG_DATA_HOME: dataHome });
        await inPage(run.driver, `localStorage.setItem('ombrelute-todos', '{"inbox": [broken'); return true;`);
        // WebKit writes local storage to disk on its own schedule; give it time before the quit.
        await new Promise((resolve) => setTimeout(resolve, 1500));
        await quit(run);

        const again = await start({ XDG_DATA_HOME: dataHome });
        const back = await stored(again);
        assert.ok(holdsAll(back), JSON.stringify(back));
        assert.equal(back.todos, readSnapshot(again, 'todos').data);
        const lines = await waitForLine(again, 'data-backup-check domain=trays');
        assert.ok(lines.some((line) => line.startsWith('data-backup-restore domain=todos reason=main-corrupt ')), lines.join('\n'));
        assert.ok(lines.some((line) => /^data-backup-check domain=widgets .* action=none why=same-rev$/.test(line)), lines.join('\n'));
        const preserved = fs.readdirSync(path.join(again.appData, 'data-backup', 'preserved'));
        assert.ok(preserved.some((name) => name.startsWith('todos-') && name.endsWith('-before-restore-main-corrupt.json')), preserved.join(', '));
        await quit(again);
      })],

      ['an interrupted drop in the journal is recovered into its tray, with its toast once the panel shows', ending(async () => {
        // A fresh data folder with a journal left by a drop of three files: two got their
        // entries, and the store took in one more (with a thumbnail) that never got one.
        const folder = fs.mkdtempSync(path.join(bench.root, 'road-journal-'));
        const assets = path.join(folder, 'com.ombrelute.app', 'tray-assets');
        const journal = path.join(assets, 'drop-journal.json');
        fs.mkdirSync(assets, { recursive: true });
        const storeFile = (content, ext) => {
          const id = createHash('sha256').update(content).digest('hex').slice(0, 32);
          fs.mkdirSync(path.join(assets, id.slice(0, 2)), { recursive: true });
          fs.writeFileSync(path.join(assets, id.slice(0, 2), `${id}.${ext}`), content);
          return { id, name: `${id}.${ext}`, file: path.join(assets, id.slice(0, 2), `${id}.${ext}`) };
        };
        const kept = storeFile('a file whose entry was written\n', 'txt');
        const ahead = storeFile('a photo stored ahead of its entry', 'jpg');
        fs.writeFileSync(path.join(assets, ahead.id.slice(0, 2), `${ahead.id}.thumb.webp`), 'RIFF');
        const at = Date.now() - 60000;
        const meta = { dateKey: 'inbox', caption: 'Crash', createdAt: at };
        fs.writeFileSync(journal, JSON.stringify({
          format: 1,
          batches: [{ batchId: 'b-road', trayId: 'road-drop-tray', planned: 3, done: 2, startedAt: at, stored: [ahead.name, kept.name] }],
          entries: [{
            itemId: 'road-drop-item', trayId: 'road-drop-tray', batchId: 'b-road',
            item: { id: 'road-drop-item', type: 'text', content: 'dropped before the crash', timestamp: at, createdAt: at },
            trayMeta: meta, createdAt: at,
          }, {
            itemId: 'road-drop-file', trayId: 'road-drop-tray', batchId: 'b-road',
            item: { id: 'road-drop-file', type: 'file', content: `omasset:${kept.name}`, fileName: 'kept.txt',
              asset: { mime: 'text/plain', bytes: 31, thumb: false }, timestamp: at + 1, createdAt: at + 1 },
            trayMeta: meta, createdAt: at + 1,
          }],
        }));
        const run = await start({ XDG_DATA_HOME: folder });

        const trays = JSON.parse((await stored(run)).trays ?? '[]');
        const tray = trays.find((item) => item.id === 'road-drop-tray');
        assert.ok(tray, JSON.stringify(trays));
        assert.equal(tray.caption, 'Crash');
        assert.deepEqual(tray.items.map((node) => node.id), ['road-drop-file', 'road-drop-item']);
        assert.ok(!fs.existsSync(ahead.file), 'the file stored ahead of any entry is removed');
        assert.ok(!fs.existsSync(path.join(assets, ahead.id.slice(0, 2), `${ahead.id}.thumb.webp`)), 'with its thumbnail');
        assert.ok(fs.existsSync(kept.file), 'the file an entry holds stays');

        // The warning waits for the panel to be visible (under the driver the focused window opens
        // it at start; the pin makes sure), then shows the interrupted count in the panel.
        const toastText = "return document.getElementById('app-toast-root')?.textContent ?? '';";
        await pinPanelOpen(bench, run.driver);
        await waitFor(async () => (await run.driver.executeScript(toastText)).includes("1 files you were adding last time weren't saved"),
          5000, 'the interrupted-drop toast');
        assert.ok((await run.driver.executeScript(toastText)).includes('Please add them again'));
        fs.mkdirSync(artifacts, { recursive: true });
        const compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
        try {
          await sleep(500);
          execFileSync('import', ['-window', 'root', path.join(artifacts, 'main-road-recovery-toast.png')], { env: bench.env });
        } finally {
          compositor.kill('SIGTERM');
        }

        const lines = await waitForLine(run, 'tray-drop-recover ');
        assert.ok(lines.includes('tray-drop-recover entries=2 present=0 deleted=0 restored=2 failed=0 interrupted=1 unreadable=false'),
          lines.join('\n'));
        assert.ok(lines.includes('tray-drop-recover-removed files=1'), lines.join('\n'));
        // Once the restored trays reach their snapshot file, the journal lets the entry go.
        const journalFile = path.join(run.appData, 'tray-assets', 'drop-journal.json');
        await waitFor(() => {
          const journal = JSON.parse(fs.readFileSync(journalFile, 'utf8'));
          return journal.batches.length === 0 && journal.entries.length === 0;
        }, 10000, 'the journal emptied');
      })],
    ],
  };
}
