// The backup flows as a user runs them in the program: in the integrated board, the title bar's
// More menu exports everything (todos, memos, trays and their stored files) to the Downloads
// folder with a progress line; a second program with a fresh data folder imports that archive
// through the menu's file picker, confirms, and has the same todos, memos, trays and stored files;
// a third program whose user closes the menu while the archive is being checked is left with no
// staging folder and its data folder as it was.
// Screenshots of the progress and result lines go to the artifacts, taken under a compositor.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { inPage, openBoardWindow, sleep, waitFor } from './harness.mjs';
import { storeFile } from './program-export.tests.mjs';
import { PAGE_READY } from './program-quit.tests.mjs';

const BOARD_OPTIONS = {
  title: '통합 보드', width: 960, height: 720, resizable: true, fullscreen: false, focus: true, visible: false,
  decorations: false, devtools: false, transparent: true,
};

// Stored files big enough that the export and the import each run for more than a second, so
// that their progress line (shown after a second) appears: the export writes and proves about
// 1 GB a second here on several threads, so eight files of 190 MiB (each below the store's 200 MiB
// cap for one file) make about 1.6 GB.
const BIG_FILE_BYTES = 190 * 1024 * 1024;
const BIG_FILES = 8;
// The page sends an archive to the import in chunks of this size.
const CHUNK_BYTES = 2 * 1024 * 1024;

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

const storedPath = (appData, name) => path.join(appData, 'tray-assets', name.slice(0, 2), name);

// Every file below `folder` (relative path → SHA-256 of its bytes), skipping the `skip` folders.
function filesBelow(folder, skip = []) {
  const found = {};
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const relative = path.relative(folder, full);
      if (skip.includes(relative)) continue;
      if (entry.isDirectory()) walk(full);
      else found[relative] = sha256(fs.readFileSync(full));
    }
  };
  if (fs.existsSync(folder)) walk(folder);
  return found;
}

const emptyOrGone = (folder) => !fs.existsSync(folder) || fs.readdirSync(folder).length === 0;

// A real picture larger than a thumbnail, so that the import makes its thumbnail from the image.
const picture = (bench) => execFileSync('convert', ['-size', '1200x900', 'gradient:#f97316-#0ea5e9', 'png:-'], { env: bench.env });

function seedData(names) {
  const now = Date.UTC(2026, 2, 10, 9);
  const leaf = (id, name, type, fileName, order, thumb = false) => ({
    kind: 'leaf', id, type, content: `omasset:${name}`, asset: { mime: type === 'image' ? 'image/png' : 'text/plain', bytes: 1, thumb },
    fileName, timestamp: now, createdAt: now, order, offset: { x: 0, y: 0 }, rotation: 0,
  });
  return {
    'ombrelute-todos': { '2026-03-10': [{ id: 'todo-1', text: '우유 사기', completed: false, createdAt: now, updatedAt: now }],
      inbox: [{ id: 'todo-2', text: 'Call the bank', completed: false, createdAt: now, updatedAt: now }] },
    om_widgets: [{ id: 'memo-1', type: 'postit', date: '2026-03-10', createdAt: '2026-03-10T09:00:00.000Z', x: 0, y: 0, z_index: 1,
      parent_id: null, content: '백업 메모', created_at: '2026-03-10T09:00:00.000Z', updated_at: '2026-03-10T09:00:00.000Z', color: 'pink' }],
    om_trays_v1: [{ id: 'tray-1', dateKey: '2026-03-10', createdAt: now, updatedAt: now, caption: 'Trip',
      items: [leaf('item-1', names[0], 'image', 'beach.png', 0), leaf('item-2', names[1], 'file', 'notes.txt', 1),
        ...names.slice(2, -1).map((name, index) => leaf(`item-big-${index}`, name, 'file', `big-${index}.bin`, 2 + index)),
        leaf('item-last', names.at(-1), 'image', 'gradient.png', names.length - 1, true)] }],
  };
}

// What the stores hold, in the page of the current window.
const readStores = `
  const parse = (key) => JSON.parse(window.localStorage.getItem(key) ?? 'null');
  return { todos: parse('ombrelute-todos'), widgets: parse('om_widgets'), trays: parse('om_trays_v1') };`;

const BOARD_TODO_WIDGET_STORED = `
  const widgets = JSON.parse(window.localStorage.getItem('om_widgets') ?? '[]');
  return Array.isArray(widgets) && widgets.some((widget) => widget.type === 'todo');`;

const facts = (stores) => ({
  todos: Object.values(stores.todos ?? {}).flat().map((todo) => todo.text).sort(),
  memos: (stores.widgets ?? []).filter((widget) => widget.type === 'postit').map((memo) => memo.content),
  // The board keeps its own todo widget beside the memos; a backup carries every widget.
  widgets: (stores.widgets ?? []).length,
  trays: (stores.trays ?? []).map((tray) => ({ caption: tray.caption, items: tray.items.map((item) => [item.content, item.fileName]) })),
});

async function shot(bench, artifacts, name) {
  fs.mkdirSync(artifacts, { recursive: true });
  execFileSync('import', ['-window', 'root', path.join(artifacts, name)], { env: bench.env });
}

// Opens the board, shows it and moves the driver onto it.
async function openBoard(run) {
  await waitFor(async () => run.driver.executeScript(PAGE_READY), 15000, 'the page ready');
  const { boardHandle } = await openBoardWindow(run.driver, BOARD_OPTIONS);
  const shown = await inPage(run.driver, "return await window.__OMBRELUTE_IPC__.invoke('enable_integrated_board_native_shadow');");
  assert.equal(shown.error, undefined, shown.error);
  await run.driver.switchTo().window(boardHandle);
  await waitFor(async () => (await run.driver.findElements(By.css('[data-board-more-button]'))).length === 1, 15000,
    'the board\'s More button');
  // The board stores its own todo widget beside the memos when it first loads them; the stores are
  // read as they stand only once that save has landed.
  await waitFor(async () => (await inPage(run.driver, BOARD_TODO_WIDGET_STORED)).value === true, 5000,
    'the board\'s todo widget stored');
}

async function openMenu(run) {
  await run.driver.findElement(By.css('[data-board-more-button]')).click();
  await waitFor(async () => (await run.driver.findElements(By.css('[data-board-more-menu]'))).length === 1, 3000, 'the menu');
}

const menuRow = (run, text) => run.driver.findElement(By.xpath(`//*[@role='menuitem'][contains(., '${text}')]`));

// Waits for the progress line and answers its text. Screenshots are taken while it shows; the
// last one taken before it went away is kept, as the window paints a moment after the page.
async function progressShot(bench, artifacts, run, name) {
  const lineNow = async () => {
    const lines = await run.driver.findElements(By.css('[data-backup-progress]'));
    return lines.length > 0 ? lines[0].getText().catch(() => '') : '';
  };
  let text = '';
  await waitFor(async () => (text = await lineNow()) !== '', 15000, 'the progress line').catch(async (error) => {
    const status = await run.driver.findElements(By.css('[data-backup-status]'));
    const shown = status.length > 0 ? await status[0].getText() : '(no status line)';
    throw new Error(`${error.message}; the menu shows: ${shown}`);
  });
  const draft = path.join(artifacts, `draft-${name}`);
  for (let i = 0; i < 40; i += 1) {
    await shot(bench, artifacts, `draft-${name}`);
    if ((await lineNow()) === '') break;
    fs.renameSync(draft, path.join(artifacts, name));
    await sleep(100);
  }
  fs.rmSync(draft, { force: true });
  return text;
}

// Waits for the progress line, then for the final message, and answers both texts.
async function progressThenMessage(bench, artifacts, run, prefix) {
  const progress = await progressShot(bench, artifacts, run, `${prefix}-progress.png`);
  let message = null;
  await waitFor(async () => {
    const found = await run.driver.findElements(By.css('[data-backup-message]'));
    if (found.length === 0) return false;
    message = { type: await found[0].getAttribute('data-backup-message'), text: await found[0].getText() };
    return true;
  }, 120000, 'the result message');
  await sleep(300);
  await shot(bench, artifacts, `${prefix}-result.png`);
  return { progress, message };
}

export function backupFlowTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const downloads = path.join(bench.root, 'backup-flow-downloads');
  const runs = [];
  const state = { archive: null, before: null, names: [], digests: [] };
  let compositor = null;
  return {
    name: 'program: backup flows',
    available: fs.existsSync(binary),
    before: async () => {
      fs.mkdirSync(downloads, { recursive: true });
      compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
    },
    after: async () => {
      for (const run of runs) await run.stop();
      compositor?.kill('SIGTERM');
    },
    tests: [
      ['the board\'s More menu exports todos, memos, trays and stored files to the Downloads folder, with progress', async () => {
        const run = await bench.programSession(binary, { env: { XDG_DOWNLOAD_DIR: downloads } });
        runs.push(run);
        const bigFiles = Array.from({ length: BIG_FILES - 1 }, () => crypto.randomBytes(BIG_FILE_BYTES));
        const contents = [crypto.randomBytes(BIG_FILE_BYTES), Buffer.from('메모 — stored notes\n'), ...bigFiles, picture(bench)];
        const extensions = ['png', 'txt', ...bigFiles.map(() => 'bin'), 'png'];
        state.names = contents.map((bytes, index) => storeFile(run.appData, bytes, extensions[index]));
        state.digests = contents.map(sha256);
        await waitFor(async () => run.driver.executeScript(PAGE_READY), 15000, 'the page ready');
        const seeded = await inPage(run.driver, `
          for (const [key, value] of Object.entries(args[0])) window.localStorage.setItem(key, JSON.stringify(value));
          return null;`, seedData(state.names));
        assert.equal(seeded.error, undefined, seeded.error);

        await openBoard(run);
        // The board stores its own todo widget beside the memos once it has loaded; the backup carries
        // it, and its messages count only the memos as notes.
        await waitFor(async () => (await inPage(run.driver, readStores)).value.widgets?.some((widget) => widget.type !== 'postit'),
          10000, 'the board\'s todo widget stored');
        state.before = facts((await inPage(run.driver, readStores)).value);
        assert.equal(state.before.todos.length, 2, JSON.stringify(state.before));
        assert.deepEqual([state.before.memos.length, state.before.widgets], [1, 2], JSON.stringify(state.before));
        await openMenu(run);
        await menuRow(run, 'Export backup file').click();
        const { progress, message } = await progressThenMessage(bench, artifacts, run, 'backup-export');
        assert.match(progress, /^Creating backup file… \d+%$/);
        assert.equal(message.type, 'success', message.text);
        assert.match(message.text, /^Backup file saved to your Downloads folder\.\nombrelute-backup-\d{4}-\d{2}-\d{2}\.zip\n\(2 tasks · (\d+) notes · 1 trays · (\d+) photos\/files\)/);
        assert.equal(Number(/(\d+) photos/.exec(message.text)[1]), state.names.length);
        assert.equal(Number(/(\d+) notes/.exec(message.text)[1]), state.before.memos.length);
        const fileName = message.text.split('\n')[1];
        state.archive = path.join(downloads, fileName);
        assert.ok(fs.existsSync(state.archive), `${state.archive} is missing`);
        assert.match(execFileSync('unzip', ['-t', state.archive], { encoding: 'utf8', maxBuffer: 1 << 24 }), /No errors detected/);
        // The driver holds one session at a time: the importing program is another start.
        await run.stop();
      }],

      ['a fresh data folder imports the archive through the menu\'s file picker and has everything back', async () => {
        assert.ok(state.archive, 'the export did not run');
        const run = await bench.programSession(binary, { env: { XDG_DOWNLOAD_DIR: downloads } });
        runs.push(run);
        assert.equal(fs.existsSync(path.join(run.appData, 'tray-assets')), false, 'the data folder is not fresh');
        await openBoard(run);
        await openMenu(run);
        // The picker's input answers the web view's file chooser with the archive.
        await run.driver.findElement(By.css('[data-backup-file-input]')).sendKeys(state.archive);
        const progress = await progressShot(bench, artifacts, run, 'backup-import-progress.png');
        assert.match(progress, /^Checking backup file… \d+%$/);
        await waitFor(async () => (await run.driver.findElements(By.css('[role="dialog"]'))).length === 1, 120000, 'the confirm dialog');
        await sleep(300);
        await shot(bench, artifacts, 'backup-import-confirm.png');
        await run.driver.findElement(By.xpath("//*[@role='dialog']//button[normalize-space(.)='Import']")).click();
        await waitFor(async () => (await run.driver.findElements(By.css('[data-backup-message]'))).length === 1, 60000,
          'the import message');
        const found = await run.driver.findElement(By.css('[data-backup-message]'));
        const message = { type: await found.getAttribute('data-backup-message'), text: await found.getText() };
        await sleep(300);
        await shot(bench, artifacts, 'backup-import-result.png');
        assert.deepEqual(message, { type: 'success', text: `Import complete\n(2 tasks · ${state.before.memos.length} notes · 1 trays)` });

        assert.deepEqual(facts((await inPage(run.driver, readStores)).value), state.before);
        for (const [index, name] of state.names.entries()) {
          assert.equal(sha256(fs.readFileSync(storedPath(run.appData, name))), state.digests[index], `${name} differs`);
        }
        // The picture's thumbnail was not in the archive (its program had none): the import made one.
        const thumb = storedPath(run.appData, `${state.names.at(-1).slice(0, 32)}.thumb.webp`);
        const webp = fs.readFileSync(thumb);
        assert.equal(webp.subarray(0, 4).toString('latin1'), 'RIFF');
        assert.equal(webp.subarray(8, 12).toString('latin1'), 'WEBP');
        await waitFor(() => run.perfLines().some((line) => /backup-import-thumbs want=1 same=0 kept-local=0 zip=0 regenerated=1 off=0 /.test(line)),
          5000, 'the thumbnail line').catch((error) =>
          assert.fail(`${error.message}: ${run.perfLines().filter((line) => line.includes('backup-import')).join(' | ')}`));
        const staging = path.join(run.appData, 'tray-assets', '.import');
        await waitFor(() => emptyOrGone(staging), 5000, 'the staging folder removed');
        await run.stop();
      }],

      ['closing the menu while the archive is checked cancels the import: no staging folder, the data folder as it was', async () => {
        assert.ok(state.archive, 'the export did not run');
        const run = await bench.programSession(binary, { env: { XDG_DOWNLOAD_DIR: downloads } });
        runs.push(run);
        // One of the archive's files is already here, so the import has something to leave alone.
        storeFile(run.appData, Buffer.from('메모 — stored notes\n'), 'txt');
        const assets = path.join(run.appData, 'tray-assets');
        const staging = path.join(assets, '.import');
        await openBoard(run);
        const storesBefore = facts((await inPage(run.driver, readStores)).value);
        const filesBefore = filesBelow(assets, ['.import']);
        assert.equal(Object.keys(filesBefore).length, 1, JSON.stringify(filesBefore));
        await openMenu(run);
        await run.driver.findElement(By.css('[data-backup-file-input]')).sendKeys(state.archive);
        // Part-way: several chunks have gone through, the first large file is being staged and the
        // progress line shows.
        let staged = {};
        let progress = '';
        await waitFor(async () => {
          const lines = await run.driver.findElements(By.css('[data-backup-progress]'));
          progress = lines.length > 0 ? await lines[0].getText().catch(() => '') : '';
          try {
            staged = filesBelow(staging);
          } catch {
            staged = {};  // a file went away while the folder was walked
          }
          const stagedBytes = Object.keys(staged).reduce((sum, name) => {
            try {
              return sum + fs.statSync(path.join(staging, name)).size;
            } catch {
              return sum;
            }
          }, 0);
          return progress !== '' && stagedBytes >= 3 * CHUNK_BYTES;
        }, 30000, 'three chunks of a file staged while the progress line shows');
        assert.match(progress, /^Checking backup file… \d+%$/);
        assert.ok(Number(/(\d+)%/.exec(progress)[1]) < 90, `the check was nearly over: ${progress}`);
        await shot(bench, artifacts, 'backup-import-cancel-progress.png');
        await run.driver.findElement(By.css('body')).sendKeys(Key.ESCAPE);

        await waitFor(() => emptyOrGone(staging), 10000, `the staging folder removed (it held ${Object.keys(staged)})`);
        await waitFor(async () => (await run.driver.findElements(By.css('[data-board-more-menu]'))).length === 0, 3000, 'the menu closed');
        await sleep(300);
        await shot(bench, artifacts, 'backup-import-cancel-closed.png');
        assert.deepEqual(filesBelow(assets, ['.import']), filesBefore);
        assert.deepEqual(facts((await inPage(run.driver, readStores)).value), storesBefore);
        assert.equal(run.perfLines().some((line) => /backup-import commit /.test(line)), false, 'nothing was committed');
        // The program goes on working: the same archive is checked again from its start, and
        // cancelling the confirm dialog ends that job too.
        await openMenu(run);
        await run.driver.findElement(By.css('[data-backup-file-input]')).sendKeys(state.archive);
        await waitFor(async () => (await run.driver.findElements(By.css('[role="dialog"]'))).length === 1, 120000, 'the confirm dialog');
        await run.driver.findElement(By.xpath("//*[@role='dialog']//button[@type='button']")).click();
        await waitFor(() => emptyOrGone(staging), 10000, 'the second staging folder removed');
        assert.deepEqual(filesBelow(assets, ['.import']), filesBefore);
      }],
    ],
  };
}
