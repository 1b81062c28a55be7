// What a user writes into trays, deletes from them or imports is never lost, in the real program:
// a note being written in the board's focus viewer is saved when Escape leaves the viewer; a tray
// caption is saved when Escape is pressed and the board then switches views; a bulk delete that the
// drop journal refuses (its file cannot be written) leaves the tray stored, untombstoned and
// selected, also through later saves; a backup of Korean tasks that fits the storage only when counted in UTF-16
// units is refused with the storage-full message before anything changes. The panel's page loading
// again while the board stores a drop of many photos leaves that drop whole: a page load settles
// only work whose page has gone. An import confirmed while the panel stores photos changes
// nothing and says why; the drop's toast counts what the tray holds. While an import holds the
// data, a file let go on a tile is refused, its source told so and the panel saying why; after
// the import the same file is added. A drop whose page goes (the panel's page reloaded during its
// own drop, the shared web process ended during the board's or the panel's) is settled at once in
// the same run and its count told once in the panel, and a restart after it finds nothing to do.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { By, Key, until } from 'selenium-webdriver';
import { dragOnto, pinPanelOpen, screenPointOf } from './drag.mjs';
import { chooseBoardView, clickWhenShown, inPage, openBoardWindow, programGroup, sleep, waitFor } from './harness.mjs';
import { makeNoisyPhotos } from './program-drops.tests.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';
import { webProcesses } from './program-board.tests.mjs';

const artifacts = path.join(path.dirname(fileURLToPath(import.meta.url)), 'artifacts');

export const BOARD_OPTIONS = {
  title: '통합 보드', width: 960, height: 720, resizable: true, fullscreen: false, focus: true, visible: false,
  decorations: false, devtools: false, transparent: true,
};
const STORED_TRAYS = `return JSON.parse(localStorage.getItem('om_trays_v1') || '[]');`;
const TRAY_TOMBSTONES = `return JSON.parse(localStorage.getItem('om_tombstones_trays_v1') || '[]');`;
const STORAGE_FULL = "There isn't enough storage space to import the backup. Your existing data is unchanged.";

export const todayKey = `const d = new Date();
  return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');`;

export function seedTrays(today, now) {
  const leaf = (id, content, order) => ({ kind: 'leaf', id, type: 'text', content, order, offset: { x: 0, y: 0 }, rotation: 0, timestamp: now, createdAt: now });
  const tray = (id, leaves, minutesAgo) => ({ id, dateKey: today, createdAt: now, updatedAt: now - minutesAgo * 60000, items: leaves });
  return [
    tray('e2e-note-tray', [leaf('e2e-note-a', 'Tide at six', 0), leaf('e2e-note-b', 'Second note', 1)], 1),
    tray('e2e-cap-tray', [leaf('e2e-cap-leaf', 'Caption me', 0)], 2),
    tray('e2e-refuse-tray', [leaf('e2e-refuse-item', 'Keep me', 0)], 3),
  ];
}

const leafById = (trays, id) => trays.flatMap((tray) => tray.items).find((item) => item.id === id);
// The ids of every leaf of the trays, stacks included.
const leafIds = (trays) => {
  const ids = new Set();
  const walk = (nodes) => nodes.forEach((node) => (node.kind === 'stack' ? walk(node.children ?? []) : ids.add(node.id)));
  trays.forEach((tray) => walk(tray.items));
  return ids;
};
// The photos a tray holds, stacks included.
export const photoCount = (trays, trayId) => {
  const count = (nodes) => nodes.reduce((sum, node) => sum + (node.kind === 'stack' ? count(node.children ?? []) : node.type === 'image' ? 1 : 0), 0);
  return count(trays.find((tray) => tray.id === trayId)?.items ?? []);
};

// The screen's place `geometry` ("WxH+X+Y", screen pixels) as the picture `file`.
export function screenPicture(bench, geometry, file) {
  execFileSync('import', ['-window', 'root', '-crop', geometry, '+repage', file], { env: bench.env });
  return file;
}

// The mean difference per channel of two pictures of one size, 0 to 1.
export function pictureDifference(bench, first, second) {
  try {
    execFileSync('compare', ['-metric', 'MAE', first, second, 'null:'], { env: bench.env, stdio: ['ignore', 'ignore', 'pipe'] });
    return 0;
  } catch (error) {
    return Number(String(error.stderr).match(/\(([\d.e+-]+)\)/)?.[1] ?? 1);
  }
}

// How many colours the picture `file` holds: a flat place holds one or two, drawn text dozens.
export function pictureColours(bench, file) {
  return Number(execFileSync('identify', ['-format', '%k', file], { env: bench.env, encoding: 'utf8' }));
}

export function trayImportSafetyTests(bench) {
  return programGroup(bench, 'program: tray and import safety', (session) => {
    const driver = () => session.run.driver;
    const handles = { main: null, board: null };
    const onBoard = () => driver().switchTo().window(handles.board);
    const onMain = () => driver().switchTo().window(handles.main);
    const journalFile = () => path.join(session.run.appData, 'tray-assets', 'drop-journal.json');
    const chooseView = (view) => chooseBoardView(driver(), view);
    // The driver clicks and types into the board's page itself.
    const boardClick = async (selector) => {
      const element = await driver().wait(until.elementLocated(By.css(selector)), 3000, `${selector} to click`);
      await driver().executeScript('arguments[0].scrollIntoView({ block: "center" });', element);
      await element.click();
    };
    const type = (text) => driver().actions().sendKeys(text).perform();
    const panelMode = () => driver().executeScript(`return document.querySelector('[data-today-tray-expansion]')?.getAttribute('data-tray-panel-mode') ?? null;`);
    // What both windows read back: the stored list, and the main window's store loading it afresh.
    const storedInBoth = async () => {
      await onMain();
      const main = (await inPage(driver(), 'return window.__ombreluteAutomation.trays.loadTrays();')).value;
      const mainStored = await driver().executeScript(STORED_TRAYS);
      await onBoard();
      const board = await driver().executeScript(STORED_TRAYS);
      return { main, mainStored, board };
    };

    // The photos each tray must hold after the drops below, for the restart to find again.
    const expectedPhotos = {};
    const readJournal = () => {
      try {
        return JSON.parse(fs.readFileSync(journalFile(), 'utf8'));
      } catch {
        return { batches: [], entries: [] };
      }
    };
    const storedTraysOfMain = async () => {
      await onMain();
      return driver().executeScript(STORED_TRAYS);
    };
    // Every stored file (not a thumbnail) is held by a stored tray's item or a journal entry; the
    // trays as the main window's storage holds them, or as given.
    const everyStoredFileHeld = async (trays = null, why = '') => {
      const held = new Set();
      const hold = (content) => typeof content === 'string' && content.startsWith('omasset:') && held.add(content.slice('omasset:'.length));
      const walk = (nodes) => nodes.forEach((node) => (node.kind === 'stack' ? walk(node.children ?? []) : hold(node.content)));
      for (const tray of trays ?? await storedTraysOfMain()) walk(tray.items);
      for (const entry of readJournal().entries) hold(entry.item?.content);
      const assets = path.join(session.run.appData, 'tray-assets');
      const stored = fs.readdirSync(assets).filter((dir) => /^[0-9a-f]{2}$/.test(dir))
        .flatMap((dir) => fs.readdirSync(path.join(assets, dir))).filter((name) => !name.endsWith('.thumb.webp'));
      const lines = session.run.perfLines().filter((line) => /tray-drop-(recover|fail|error)|tray-drop |drop-journal/.test(line)).slice(-10);
      const unheld = stored.filter((name) => !held.has(name));
      assert.deepEqual(unheld, [], `stored files nothing holds ${why} ${lines.join(' | ')}`);
    };
    // Drops 40 camera-sized photos on the panel's tile of `trayId`; answers the drop's open batch.
    const dropOnPanelTile = async (trayId, folder) => {
      const photos = makeNoisyPhotos(fs.mkdtempSync(path.join(bench.root, folder)), 40);
      await onMain();
      await pinPanelOpen(bench, driver());
      const batchesBefore = new Set(readJournal().batches.map((batch) => batch.batchId));
      const batch = () => readJournal().batches.find((each) => !batchesBefore.has(each.batchId) && each.trayId === trayId);
      await dragOnto(bench, ['--files', ...photos], await screenPointOf(driver(), `[data-tray-tile][data-tray-id="${trayId}"]`,
        () => panelWindow(bench, session.run)));
      return { batch };
    };
    // The drop whose page has gone, settled by the page loads that follow in this run: no batch
    // open, its journalled items in the tray, every stored file held, and the count of the files not
    // saved told in the panel, which with the photos in the tray makes the 40 dropped.
    const settledAtOnce = async (drop, trayId, before, why) => {
      await waitFor(() => !drop.batch(), 20000, 'the drop\'s batch ended').catch(() => assert.fail(JSON.stringify(readJournal().batches)));
      let trays = [];
      await waitFor(async () => {
        trays = await storedTraysOfMain();
        const ids = leafIds(trays);
        return readJournal().entries.every((entry) => ids.has(entry.itemId));
      }, 20000, 'the journalled items in the trays').catch(() => assert.fail(JSON.stringify(readJournal().entries.map((entry) => entry.itemId))));
      await everyStoredFileHeld(null, why);
      const inTray = photoCount(trays, trayId) - before;
      // Told in the panel once it is open, whichever page settled it.
      await onMain();
      await pinPanelOpen(bench, driver());
      let toasts = '';
      await waitFor(async () => /weren't saved/.test(toasts = await driver().executeScript(`return document.getElementById('app-toast-root')?.textContent ?? '';`)),
        10000, 'the not-saved toast').catch(() => assert.fail(`toasts: ${toasts}; ${session.run.perfLines().filter((line) => /tray-drop-recover/.test(line)).join(' | ')}`));
      const notSaved = Number(toasts.match(/(\d+) files you were adding last time weren't saved/)?.[1]);
      assert.ok(inTray > 0 && inTray < 40, `${inTray} photos in the tray`);
      assert.equal(notSaved + inTray, 40, `${notSaved} not saved, ${inTray} in the tray`);
      // The notice is told once its toast has been on screen for its whole time; the next case
      // starts with nothing left to tell.
      await waitFor(() => (readJournal().notices ?? []).length === 0, 30000, 'the notice told')
        .catch(() => assert.fail(`left to tell: ${JSON.stringify(readJournal().notices)}`));
      expectedPhotos[trayId] = before + inTray;
      fs.mkdirSync(artifacts, { recursive: true });
      execFileSync('import', ['-window', 'root', path.join(artifacts, `settled-${trayId}.png`)], { env: bench.env });
    };

    // The dropping page's "Saving files…" toast as the screen holds it without a compositor (an X
    // window keeps what it last drew until it draws again), in the window `windowOf()` of the
    // driver's current page. `watchUntil(done)` then looks at that place until `done()` holds and
    // one more second, and answers the looks that still show the toast: the picture of the place
    // differs from the one taken here about as little as a changed count does.
    // Measured: the toast with another count differs by 0.002, the window's empty background by
    // 0.038 (white) or 0.96 (black).
    const LEFT_OVER = 0.012;
    const progressOnScreen = async (windowOf) => {
      const toastText = `return document.getElementById('app-toast-root')?.textContent ?? '';`;
      await waitFor(async () => /Saving files/.test(await driver().executeScript(toastText)), 10000, 'the progress toast');
      const box = await driver().executeScript(`const rect = document.getElementById('app-toast-root').getBoundingClientRect();
        return { x: rect.left, y: rect.top, width: rect.width, height: rect.height, dpr: window.devicePixelRatio };`);
      const window = windowOf();
      const geometry = `${Math.round(box.width * box.dpr)}x${Math.round(box.height * box.dpr)}+${window.x + Math.round(box.x * box.dpr)}+${window.y + Math.round(box.y * box.dpr)}`;
      fs.mkdirSync(artifacts, { recursive: true });
      const shot = (name) => screenPicture(bench, geometry, path.join(artifacts, name));
      // The toast's text is in the page before its frame is on screen, and it fades in for 200 ms:
      // the picture to compare with is one taken once it is drawn and the fade is over.
      await waitFor(() => pictureColours(bench, shot(`dead-progress-before.png`)) > 8, 10000, 'the progress toast drawn');
      await sleep(400);
      const before = shot(`dead-progress-before.png`);
      const difference = (file) => pictureDifference(bench, before, file);
      return {
        async watchUntil(done, where) {
          const seen = [];
          const start = Date.now();
          let doneAt = null;
          for (let look = 0; doneAt === null || Date.now() - doneAt < 1000; look += 1) {
            if (doneAt === null && await done()) doneAt = Date.now();
            assert.ok(look < 400, 'the pages never came back');
            const file = shot(`dead-progress-look-${where}.png`);
            seen.push({ look, ms: Date.now() - start, difference: difference(file) });
            if (look === 0 || seen.at(-1).difference < LEFT_OVER) fs.copyFileSync(file, path.join(artifacts, `dead-progress-${where}-${look}.png`));
            await sleep(100);
          }
          console.log(`# ${where}: differences from the progress ${seen.map((each) => `${each.ms}ms:${each.difference.toFixed(3)}`).join(' ')}`);
          return seen.filter((each) => each.difference < LEFT_OVER);
        },
      };
    };

    // The shared web process ends while the board's page (`where` "board") or the panel's stores
    // 40 photos on the tile of `trayId`. The driver's session ends with the web process, so what
    // follows is read from the program's files and its log, and seen on screen: exactly one settle
    // counts N > 0 files not saved, the panel opened by its handle shows "N files … weren't saved"
    // once (the page logs "tray-drop-told" once the toast is on screen), and no progress of the
    // pages that went is left. The restart after it checks that the tray holds the other 40 - N.
    const webProcessEndsDuringDrop = async (trayId, where) => {
      const before = photoCount(await storedTraysOfMain(), trayId);
      let batch;
      if (where === 'board') {
        await onBoard();
        await chooseView('trays-recent');
        const photos = makeNoisyPhotos(fs.mkdtempSync(path.join(bench.root, 'crash-drop-')), 40);
        await inPage(driver(), "await window.__OMBRELUTE_IPC__.invoke('focus_integrated_board_window');");
        const boardX = () => bench.x11Windows(session.run.pid(), BOARD_OPTIONS.title)[0] ?? null;
        await waitFor(() => boardX()?.mapped, 5000, 'the board on screen');
        const batchesBefore = new Set(readJournal().batches.map((each) => each.batchId));
        batch = () => readJournal().batches.find((each) => !batchesBefore.has(each.batchId) && each.planned === 40);
        await dragOnto(bench, ['--files', ...photos], await screenPointOf(driver(), `[data-board-tray="${trayId}"] [data-tray-tile]`, boardX));
      } else {
        ({ batch } = await dropOnPanelTile(trayId, 'crash-panel-drop-'));
      }
      await waitFor(() => (batch()?.done ?? 0) >= 5, 60000, `the ${where} storing the photos`);
      const progress = await progressOnScreen(where === 'board'
        ? () => bench.x11Windows(session.run.pid(), BOARD_OPTIONS.title)[0]
        : () => bench.x11Windows(session.run.pid(), 'Ombrelute').find((window) => window.mapped));
      const linesBefore = session.run.perfLines().length;
      const processes = webProcesses(session.run.pid());
      assert.equal(processes.length, 1, 'one web process for both pages');
      process.kill(processes[0], 'SIGKILL');
      // The shell loads the pages again as soon as it hears their end, in a new web process.
      await waitFor(() => webProcesses(session.run.pid()).some((pid) => pid !== processes[0]), 10000, 'a new web process');
      // From then on, until the pages are back, the place of the progress never shows it again.
      const leftovers = await progress.watchUntil(async () => !batch(), where);
      assert.deepEqual(leftovers, [], `the dead page's progress still on screen (${where}): ${JSON.stringify(leftovers)}`);
      // What the windows show while the pages load again, without a compositor (an X window keeps
      // what it last drew until it draws again) and with one: nothing of the pages that went.
      await sleep(1000);
      fs.mkdirSync(artifacts, { recursive: true });
      execFileSync('import', ['-window', 'root', path.join(artifacts, `pages-back-uncomposited-${where}.png`)], { env: bench.env });
      const compositor = bench.spawn('xcompmgr', ['-n'], `xcompmgr-crash-${where}.log`);
      const since = () => session.run.perfLines().slice(linesBefore);
      const told = () => since().filter((line) => /^js tray-drop-told kind=/.test(line));
      try {
        await waitFor(() => !batch(), 30000, 'the batch ended').catch(() => assert.fail(JSON.stringify(readJournal().batches)));
        await sleep(1000);
        execFileSync('import', ['-window', 'root', path.join(artifacts, `pages-back-after-web-process-ended-${where}.png`)], { env: bench.env });
        // The panel opened by its handle.
        const { width, height } = bench.screenSize();
        execFileSync('xdotool', ['mousemove', String(width - 8), String(Math.round(height / 2))], { env: bench.env });
        await waitFor(() => told().length > 0, 30000, 'the not-saved toast shown in the panel')
          .catch(() => assert.fail(since().filter((line) => /tray-drop|drop-journal/.test(line)).join(' | ')));
        await sleep(700);
        execFileSync('import', ['-window', 'root', path.join(artifacts, `settled-after-web-process-ended-${where}.png`)], { env: bench.env });
      } finally {
        compositor.kill();
      }
      // Long enough for a second settle or a second telling to show itself.
      await sleep(4000);
      const settles = since().filter((line) => /^js tray-drop-recover entries=/.test(line) && !/interrupted=0 /.test(line));
      assert.equal(settles.length, 1, `settled once: ${settles.join(' | ')}`);
      const notSaved = Number(settles[0].match(/interrupted=(\d+)/)[1]);
      assert.ok(notSaved > 0 && notSaved < 40, settles[0]);
      assert.deepEqual(told(), [`js tray-drop-told kind=interrupted count=${notSaved} notices=1`], 'told once, in the panel');
      console.log(`# ${where}: ${settles[0]} | ${told()[0]}`);
      assert.deepEqual(readJournal().notices ?? [], [], 'nothing left to tell');
      expectedPhotos[trayId] = before + 40 - notSaved;
      assert.equal(session.run.exitCode(), null);
    };

    // A restart finds nothing left to do: every tray holds its expected photos, nothing is added,
    // nothing is said, and every stored file is held.
    const restartFindsNothingToDo = async () => {
      const dataHome = session.run.env.XDG_DATA_HOME;
      const linesBefore = session.run.perfLines().length;
      await bench.clickTrayItem('종료|Quit');
      assert.equal(await session.run.ended(10000), 0);
      await session.run.stop();
      session.run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'), { env: { XDG_DATA_HOME: dataHome } });
      await waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the panel ready');
      handles.main = await driver().getWindowHandle();
      await waitFor(async () => driver().executeScript('return Boolean(window.__ombreluteAutomation?.trays);'), 5000, 'the automation probe');
      await pinPanelOpen(bench, driver());
      await sleep(2500);
      const after = await storedTraysOfMain();
      assert.deepEqual(Object.fromEntries(Object.keys(expectedPhotos).map((id) => [id, photoCount(after, id)])), expectedPhotos);
      const ids = leafIds(after);
      assert.deepEqual(readJournal().entries.filter((entry) => !ids.has(entry.itemId)), [], 'journalled items not in the trays');
      const toasts = await driver().executeScript(`return document.getElementById('app-toast-root')?.textContent ?? '';`);
      assert.ok(!/weren't saved|Couldn't restore|Couldn't check|Saving files/.test(toasts), toasts);
      // Entries whose items are saved may wait for the next trays snapshot to leave the journal.
      assert.deepEqual(session.run.perfLines().slice(linesBefore).filter((line) => /tray-drop-told|tray-drop-recover(-removed)? /.test(line)
        && !/deleted=0 restored=0 failed=0 interrupted=0 unreadable=false$/.test(line)), []);
      assert.deepEqual(readJournal().batches, []);
      await everyStoredFileHeld(after, 'after the restart');
      fs.mkdirSync(artifacts, { recursive: true });
      execFileSync('import', ['-window', 'root', path.join(artifacts, 'restart-after-settled-drops.png')], { env: bench.env });
      // The board again, for the cases that follow.
      const { boardHandle } = await openBoardWindow(driver(), BOARD_OPTIONS);
      handles.board = boardHandle;
      await onBoard();
      await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-integrated-board]")) && Boolean(window.__ombreluteAutomation);'),
        15000, 'the board page');
      await onMain();
    };

    return [
      ['the board opens over seeded trays, one item of them still held by the drop journal', async () => {
        await waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the panel ready');
        handles.main = await driver().getWindowHandle();
        const today = (await inPage(driver(), todayKey)).value;
        const now = Date.now();
        await inPage(driver(), `window.__ombreluteAutomation.trays.saveTrays(${JSON.stringify(seedTrays(today, now))});
          localStorage.setItem('ombrelute-settings', JSON.stringify({ ...JSON.parse(localStorage.getItem('ombrelute-settings') || '{}'), confirmBeforeDelete: false }));`);
        // The trays' snapshot lands first: its pruning must not take the entry added next.
        await sleep(2500);
        const entry = { itemId: 'e2e-refuse-item', trayId: 'e2e-refuse-tray', batchId: 'e2e-batch', item: { id: 'e2e-refuse-item', type: 'text' }, trayMeta: null, createdAt: now };
        const added = await inPage(driver(), `return await window.__OMBRELUTE_IPC__.invoke('drop_journal_entry_add', ${JSON.stringify({ entry })});`);
        assert.equal(added.error, undefined, added.error);
        // From now on the journal cannot be written: a folder stands where its file is renamed to.
        fs.rmSync(journalFile(), { force: true });
        fs.mkdirSync(path.join(journalFile(), 'blocked'), { recursive: true });

        const { boardHandle } = await openBoardWindow(driver(), BOARD_OPTIONS);
        handles.board = boardHandle;
        const shown = await inPage(driver(), "return await window.__OMBRELUTE_IPC__.invoke('enable_integrated_board_native_shadow');");
        assert.equal(shown.error, undefined, shown.error);
        await onBoard();
        await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-integrated-board]")) && Boolean(window.__ombreluteAutomation);'),
          15000, 'the board page');
        await chooseView('trays-recent');
        await waitFor(async () => driver().executeScript(`return Boolean(document.querySelector('[data-board-tray="e2e-refuse-tray"]'));`), 8000,
          'the seeded trays on the board');
      }],

      ['Escape while writing a note in the focus viewer saves the note, and both windows read it', async () => {
        await onBoard();
        await boardClick('[data-board-tray="e2e-note-tray"] [data-tray-tile]');
        await waitFor(async () => (await panelMode()) === 'browse', 5000, 'the expansion panel');
        await boardClick('[data-today-tray-expansion] [data-tray-expansion-item="e2e-note-a"]');
        await waitFor(async () => (await panelMode()) === 'focus', 5000, 'the focus viewer');
        await boardClick('[data-tray-focus-viewer="text"] [role="button"]');
        await waitFor(async () => (await driver().findElements(By.css('[data-tray-focus-viewer="text"] textarea'))).length === 1, 3000,
          'the note\'s text area');
        // The viewer focuses it two frames on; a window in the background may not paint them yet.
        if (!(await driver().executeScript('return document.activeElement?.tagName === "TEXTAREA";'))) {
          await boardClick('[data-tray-focus-viewer="text"] textarea');
        }
        await driver().executeScript('const area = document.activeElement; area.setSelectionRange(area.value.length, area.value.length);');
        await type(', moved to seven');
        await type(Key.ESCAPE);
        await waitFor(async () => (await panelMode()) === 'browse', 3000, 'the viewer left');
        const expected = 'Tide at six, moved to seven';
        const seen = [];
        await waitFor(async () => {
          const content = leafById(await driver().executeScript(STORED_TRAYS), 'e2e-note-a')?.content;
          if (seen.at(-1) !== content) seen.push(content);
          return content === expected;
        }, 8000, 'the note stored').catch(() => assert.fail(`stored, in turn: ${JSON.stringify(seen)}`));
        const both = await storedInBoth();
        assert.deepEqual([both.main, both.mainStored, both.board].map((list) => leafById(list, 'e2e-note-a')?.content), [expected, expected, expected]);
        await onBoard();
        await type(Key.ESCAPE);
      }],

      ['a caption typed on the board is saved by Escape before the view changes', async () => {
        await onBoard();
        await chooseView('trays-recent');
        await boardClick('[data-board-tray="e2e-cap-tray"] [data-tray-caption]');
        await type('Harbour trip');
        await type(Key.ESCAPE);
        await chooseView('today');
        await waitFor(async () => (await driver().executeScript(STORED_TRAYS)).find((tray) => tray.id === 'e2e-cap-tray')?.caption === 'Harbour trip',
          3000, 'the caption stored').catch(async () =>
          assert.fail(`stored: ${JSON.stringify((await driver().executeScript(STORED_TRAYS)).find((tray) => tray.id === 'e2e-cap-tray'))}`));
        const both = await storedInBoth();
        assert.deepEqual([both.main, both.board].map((list) => list.find((tray) => tray.id === 'e2e-cap-tray')?.caption), ['Harbour trip', 'Harbour trip']);
      }],

      ['a bulk delete the drop journal refuses keeps the tray, untombstoned, through later saves', async () => {
        await onBoard();
        await chooseView('trays-recent');
        await clickWhenShown(driver(), '[data-board-tray="e2e-refuse-tray"] button[data-selection-toggle]');
        await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-multiselect-bar]"));'), 3000, 'the bar');
        await inPage(driver(), `[...document.querySelectorAll('[data-multiselect-bar] button')].find((button) => button.textContent.trim() === 'Delete').click();`);
        await waitFor(() => session.run.perfLines().some((line) => line.includes('tray-delete-refused ')), 8000, 'the refusal')
          .catch(() => assert.fail(`no refusal: ${session.run.perfLines().filter((line) => line.includes('tray-delete')).join(' | ')}`));
        // The tray shows again, still selected with the bar open for another try, and the
        // refusal was told once.
        await sleep(800);
        assert.deepEqual(await driver().executeScript(TRAY_TOMBSTONES), []);
        assert.deepEqual(await driver().executeScript(`return {
            bar: Boolean(document.querySelector('[data-multiselect-bar]')),
            selected: document.querySelector('[data-board-tray="e2e-refuse-tray"] button[data-selection-toggle]')?.getAttribute('aria-pressed'),
            toasts: (document.getElementById('app-toast-root')?.textContent ?? '').split("Can't delete right now").length - 1,
            tryAgain: (document.getElementById('app-toast-root')?.textContent ?? '').includes('Please try again in a moment') };`),
        { bar: true, selected: 'true', toasts: 1, tryAgain: true });
        await clickWhenShown(driver(), '[data-board-tray="e2e-refuse-tray"] button[data-selection-toggle]');
        // Later saves from the board and from the panel keep it.
        await boardClick('[data-board-tray="e2e-cap-tray"] [data-tray-caption]');
        await driver().executeScript('const field = document.activeElement; field.setSelectionRange(field.value.length, field.value.length);');
        await type(' again');
        await type(Key.ENTER);
        await waitFor(async () => (await driver().executeScript(STORED_TRAYS)).find((tray) => tray.id === 'e2e-cap-tray')?.caption === 'Harbour trip again',
          5000, 'a later save').catch(async () =>
          assert.fail(`stored: ${JSON.stringify((await driver().executeScript(STORED_TRAYS)).find((tray) => tray.id === 'e2e-cap-tray'))}`));
        await onMain();
        await inPage(driver(), 'window.__ombreluteAutomation.trays.saveTrays(window.__ombreluteAutomation.trays.loadTrays());');
        const both = await storedInBoth();
        for (const list of [both.main, both.mainStored, both.board]) assert.equal(leafById(list, 'e2e-refuse-item')?.content, 'Keep me');
        assert.equal(await driver().executeScript(`return Boolean(document.querySelector('[data-board-tray="e2e-refuse-tray"]'));`), true);
        // The journal can be written again.
        fs.rmSync(journalFile(), { recursive: true, force: true });
      }],

      ['a backup of Korean tasks that fits only when counted in UTF-16 units is refused before anything changes', async () => {
        await onBoard();
        // The storage as the web view counts it: two bytes a character once any is above U+00FF.
        const freeBytes = 1_300_000;
        const filled = await inPage(driver(), `
          const size = (text) => (/[^\\u0000-\\u00ff]/.test(text) ? 2 : 1) * text.length;
          let used = 0;
          for (let i = 0; i < localStorage.length; i += 1) {
            const key = localStorage.key(i);
            used += size(key) + size(localStorage.getItem(key) ?? '');
          }
          const fillerBytes = 5242880 - used - ${freeBytes} - size('e2e-filler');
          localStorage.setItem('e2e-filler', '가'.repeat(Math.floor(fillerBytes / 2)));
          return { used, todos: localStorage.getItem('ombrelute-todos') };`);
        assert.equal(filled.error, undefined, filled.error);
        // 420,000 Korean characters: 840 kB in UTF-16 units for the text and its shadow, 1.68 MB in bytes.
        const backup = { schemaVersion: 1, exportedAt: new Date().toISOString(),
          todosByDate: { inbox: [{ id: 'e2e-ko', text: '장보기 목록 '.repeat(60_000), completed: false, createdAt: 1, updatedAt: 1 }] } };
        const file = path.join(session.run.folder, 'korean-backup.json');
        fs.writeFileSync(file, JSON.stringify(backup));
        try {
          await driver().findElement(By.css('[data-board-more-button]')).click();
          await waitFor(async () => (await driver().findElements(By.css('[data-board-more-menu]'))).length === 1, 3000, 'the menu');
          await driver().findElement(By.css('[data-backup-file-input]')).sendKeys(file);
          await waitFor(async () => (await driver().findElements(By.css('[role="dialog"]'))).length === 1, 30000, 'the confirm dialog');
          await driver().findElement(By.xpath("//*[@role='dialog']//button[normalize-space(.)='Import']")).click();
          await waitFor(async () => (await driver().findElements(By.css('[data-backup-message]'))).length === 1, 30000, 'the import message');
          const found = await driver().findElement(By.css('[data-backup-message]'));
          assert.deepEqual({ type: await found.getAttribute('data-backup-message'), text: await found.getText() }, { type: 'error', text: STORAGE_FULL });
          assert.equal(await driver().executeScript(`return localStorage.getItem('ombrelute-todos');`), filled.value.todos);
          assert.equal(await driver().executeScript(`return localStorage.getItem('om_import_pending_v1');`), null);
        } finally {
          await driver().executeScript(`localStorage.removeItem('e2e-filler');`);
        }
      }],

      // The issue's road: the board stores a drop of many photos when the panel's page loads again
      // (its web process ended, a hidden panel shown). That page's start-up work must leave the
      // drop's open batch and the files it stored ahead of their entries alone.
      ['the panel\'s page loading again while the board stores a drop of 40 photos leaves the drop whole', async () => {
        const photoCount = 40;
        await onBoard();
        // The more menu of the last case closes first.
        await inPage(driver(), "document.querySelector('[data-board-more-menu-layer]')?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));");
        // Counted in the page: the menu may go while the driver makes handles of what it found.
        await waitFor(async () => (await driver().executeScript(`return document.querySelectorAll('[data-board-more-menu]').length;`)) === 0,
          3000, 'the menu closed');
        await chooseView('trays-recent');
        const trayItems = async () => (await driver().executeScript(STORED_TRAYS)).find((tray) => tray.id === 'e2e-cap-tray')?.items ?? [];
        const before = (await trayItems()).length;
        const journal = () => {
          try {
            return JSON.parse(fs.readFileSync(journalFile(), 'utf8'));
          } catch {
            return { batches: [], entries: [] };
          }
        };
        const photos = makeNoisyPhotos(fs.mkdtempSync(path.join(bench.root, 'reload-drop-')), photoCount);
        // A second live batch of this run, begun after the panel's start: whatever the photos'
        // pace, the reload's start-up work meets one batch of this run still open.
        const begun = await inPage(driver(), `return await window.__OMBRELUTE_IPC__.invoke('drop_journal_batch_begin',
          { batch: { batchId: 'e2e-live-batch', trayId: 'e2e-cap-tray', planned: 3, done: 0, startedAt: Date.now() } });`);
        assert.equal(begun.error, undefined, begun.error);
        await inPage(driver(), "await window.__OMBRELUTE_IPC__.invoke('focus_integrated_board_window');");
        const boardX = () => bench.x11Windows(session.run.pid(), BOARD_OPTIONS.title)[0] ?? null;
        await waitFor(() => boardX()?.mapped, 5000, 'the board on screen');
        const linesBefore = session.run.perfLines().length;
        await dragOnto(bench, ['--files', ...photos], await screenPointOf(driver(), '[data-board-tray="e2e-cap-tray"] [data-tray-tile]', boardX));
        const dropBatch = () => journal().batches.find((batch) => batch.planned === photoCount);
        await waitFor(() => (dropBatch()?.done ?? 0) >= 1, 60000, 'the board storing the photos')
          .catch(() => assert.fail(`journal: ${JSON.stringify(journal().batches)}; `
            + session.run.perfLines().slice(linesBefore).filter((line) => /drop|file/.test(line)).slice(-8).join(' | ')));
        assert.ok(dropBatch().runId, 'the batch carries the run');

        // The panel's page loads again, queued in the page so the driver returns first.
        await onMain();
        await driver().executeScript('setTimeout(() => location.reload(), 0);');
        await sleep(500);
        await waitFor(async () => driver().executeScript(PAGE_READY), 30000, 'the panel\'s page again');
        // Its start-up work has run: the gate opened. The drop still runs, its batch still open.
        const atReload = dropBatch();
        assert.ok(atReload && atReload.done < photoCount, `the drop ran on past the reload: ${JSON.stringify(atReload)}`);
        assert.ok(journal().batches.some((batch) => batch.batchId === 'e2e-live-batch'), 'the live batch still open');

        await onBoard();
        let items = [];
        await waitFor(async () => (items = await trayItems()).length >= before + photoCount, 240000, `${photoCount} photos in the tray`)
          .catch(() => assert.fail(`${items.length - before} added; ${session.run.perfLines().filter((line) => line.includes('drop')).slice(-6).join(' | ')}`));
        const added = items.filter((item) => typeof item.content === 'string' && item.content.startsWith('omasset:'));
        const sizes = await inPage(driver(), `const out = [];
          for (const name of args[0]) {
            try { out.push(await window.__OMBRELUTE_IPC__.invoke('tray_asset_verify', { name })); } catch (error) { out.push(String(error)); }
          }
          return out;`, added.map((item) => item.content.slice('omasset:'.length)));
        assert.equal(sizes.error, undefined, sizes.error);
        assert.ok(sizes.value.every((size) => typeof size === 'number' && size > 0), `every file stored: ${JSON.stringify(sizes.value)}`);
        assert.ok(added.length >= photoCount, `${added.length} stored files`);

        const after = session.run.perfLines().slice(linesBefore);
        // A settle may still meet the seeded entry whose item is in its tray (until a save of the
        // trays prunes it); it must end no batch, remove no file and put nothing back.
        assert.deepEqual(after.filter((line) => /tray-drop-recover-removed |tray-drop-recover .*(deleted|restored|failed|interrupted)=[1-9]/.test(line)),
          [], 'the reload\'s start-up work touched no batch');
        assert.deepEqual(after.filter((line) => /^js (tray-drop-fail|tray-drop-error)/.test(line)), [], 'no file of the drop failed');
        // What the user sees in the panel: no toast of files not saved.
        await onMain();
        await pinPanelOpen(bench, driver());
        await sleep(1500);
        const toasts = await driver().executeScript(`return document.getElementById('app-toast-root')?.textContent ?? '';`);
        assert.ok(!toasts.includes("weren't saved"), toasts);
        const compositor = bench.spawn('xcompmgr', ['-n'], 'xcompmgr-reload.log');
        try {
          await sleep(1500);
          fs.mkdirSync(artifacts, { recursive: true });
          execFileSync('import', ['-window', 'root', path.join(artifacts, 'reload-during-board-drop.png')], { env: bench.env });
        } finally {
          compositor.kill();
        }
        await onBoard();
        await inPage(driver(), "await window.__OMBRELUTE_IPC__.invoke('drop_journal_batch_end', { batchId: 'e2e-live-batch' });");
      }],

      // The import waits for no drop: confirmed while the panel stores 40 photos, it changes
      // nothing and says why; the drop goes on whole and its toast counts what the tray holds.
      ['an import confirmed while the panel stores 40 photos changes nothing, and the drop\'s toast counts what the tray holds', async () => {
        await onBoard();
        const backup = { schemaVersion: 1, exportedAt: new Date().toISOString(),
          todosByDate: { inbox: [{ id: 'e2e-imported', text: 'imported task', completed: false, createdAt: 1, updatedAt: 1 }] }, om_trays_v1: [] };
        const file = path.join(session.run.folder, 'during-drop-backup.json');
        fs.writeFileSync(file, JSON.stringify(backup));
        await driver().findElement(By.css('[data-board-more-button]')).click();
        await waitFor(async () => (await driver().findElements(By.css('[data-board-more-menu]'))).length === 1, 3000, 'the menu');
        await driver().findElement(By.css('[data-backup-file-input]')).sendKeys(file);
        await waitFor(async () => (await driver().findElements(By.css('[role="dialog"]'))).length === 1, 30000, 'the confirm dialog');

        const trayId = 'e2e-note-tray';
        const before = photoCount(await storedTraysOfMain(), trayId);
        const toastsSeen = new Set();
        const drop = await dropOnPanelTile(trayId, 'import-drop-');
        await waitFor(() => (drop.batch()?.done ?? 0) >= 3, 60000, 'the panel storing the photos');
        await onBoard();
        await driver().findElement(By.xpath("//*[@role='dialog']//button[normalize-space(.)='Import']")).click();
        await waitFor(async () => (await driver().findElements(By.css('[data-backup-message]'))).length === 1, 30000, 'the import message');
        const message = await driver().findElement(By.css('[data-backup-message]'));
        assert.deepEqual({ type: await message.getAttribute('data-backup-message'), text: await message.getText() },
          { type: 'error', text: "Files are still being added to a tray, so nothing was imported.\nPlease try again once they're added." });
        assert.ok(drop.batch(), 'the drop still runs');
        await sleep(500);
        fs.mkdirSync(artifacts, { recursive: true });
        execFileSync('import', ['-window', 'root', path.join(artifacts, 'import-during-panel-drop.png')], { env: bench.env });

        await onMain();
        await waitFor(async () => {
          toastsSeen.add(await driver().executeScript(`return document.getElementById('app-toast-root')?.textContent ?? '';`));
          return !drop.batch();
        }, 240000, 'the drop ended');
        let added = 0;
        await waitFor(async () => {
          toastsSeen.add(await driver().executeScript(`return document.getElementById('app-toast-root')?.textContent ?? '';`));
          added = photoCount(await storedTraysOfMain(), trayId) - before;
          return [...toastsSeen].some((text) => /Added \d+ files/.test(text)) && added > 0;
        }, 20000, 'the drop\'s toast and its items saved').catch(() => assert.fail(`toasts: ${JSON.stringify([...toastsSeen])}; added ${added}`));
        const counted = Number([...toastsSeen].map((text) => text.match(/Added (\d+) files/)?.[1]).find(Boolean));
        assert.equal(added, 40, 'every photo in the tray');
        assert.equal(counted, added, 'the toast counts what the tray holds');
        expectedPhotos[trayId] = before + added;
        assert.equal(await driver().executeScript(`return localStorage.getItem('ombrelute-todos')?.includes('e2e-imported') ?? false;`), false, 'nothing imported');
        await everyStoredFileHeld();
        await onBoard();
        await inPage(driver(), "document.querySelector('[data-board-more-menu-layer]')?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));");
      }],

      // An import holds the data from emptying the journal until it lets go (held here by the
      // board's page as the import's first step does): a file let go on a panel tile meanwhile is
      // refused at once, its source told the drop failed and the panel saying why; once the import
      // lets go, the same file let go again is added.
      ['a file let go on a panel tile while the board\'s import holds the data is refused and said why; after the import a retry adds it', async () => {
        const trayId = 'e2e-note-tray';
        const name = 'during-import.txt';
        const file = path.join(fs.mkdtempSync(path.join(bench.root, 'during-import-')), name);
        fs.writeFileSync(file, 'let go while a backup is imported\n');
        const inTray = async () => {
          let count = 0;
          const walk = (nodes) => nodes.forEach((node) => (node.kind === 'stack' ? walk(node.children ?? []) : node.fileName === name && (count += 1)));
          walk((await storedTraysOfMain()).find((tray) => tray.id === trayId)?.items ?? []);
          return count;
        };
        const release = async () => {
          await onBoard();
          const released = await inPage(driver(), "return await window.__OMBRELUTE_IPC__.invoke('drop_journal_release');");
          assert.equal(released.error, undefined, released.error);
        };
        const toastText = () => driver().executeScript(`return document.getElementById('app-toast-root')?.textContent ?? '';`);
        const tile = () => screenPointOf(driver(), `[data-tray-tile][data-tray-id="${trayId}"]`, () => panelWindow(bench, session.run));
        const refusals = () => session.run.perfLines().filter((line) => line === 'js drop-refused why=import kind=files').length;
        const refusalsBefore = refusals();

        await onBoard();
        const held = await inPage(driver(), "return await window.__OMBRELUTE_IPC__.invoke('drop_journal_cancel_all');");
        assert.equal(held.error, undefined, held.error);
        let holding = true;
        try {
          await onMain();
          await pinPanelOpen(bench, driver());
          const compositor = bench.spawn('xcompmgr', ['-n'], 'xcompmgr-import-hold.log');
          try {
            const refused = await dragOnto(bench, ['--files', file], await tile());
            assert.equal(refused.succeeded, false, `the source is told the drop failed: ${JSON.stringify(refused)}`);
            let toast = '';
            await waitFor(async () => (toast = await toastText()).includes("Can't add files while a backup is being imported"), 5000, 'the toast')
              .catch(() => assert.fail(`toast: ${toast}`));
            assert.ok(toast.includes("Please add them again once it's done"), toast);
            await sleep(1000);
            fs.mkdirSync(artifacts, { recursive: true });
            execFileSync('import', ['-window', 'root', path.join(artifacts, 'drop-during-import.png')], { env: bench.env });
          } finally {
            compositor.kill();
          }
          // The page's lines reach the log every 2 s.
          await waitFor(() => refusals() > refusalsBefore, 10000, 'the refusal logged');
          assert.equal(await inTray(), 0, 'nothing added');
          assert.deepEqual(readJournal().batches, [], 'no batch begun');

          await release();
          holding = false;
          await onMain();
          const retried = await dragOnto(bench, ['--files', file], await tile());
          assert.equal(retried.succeeded, true, `the retry's source is told the drop was taken: ${JSON.stringify(retried)}`);
          await waitFor(async () => (await inTray()) === 1, 20000, 'the file in the tray');
        } finally {
          if (holding) await release();
        }
      }],

      // The panel's page reloads during its own drop: the drop's page has gone, so the new page
      // settles it at once: the batch ended, its journalled items in the tray, its files stored
      // ahead that nothing holds removed, and the count of files not saved said.
      ['the panel\'s page reloaded during its own drop of 40 photos settles the drop at once and says how many were not saved', async () => {
        const trayId = 'e2e-refuse-tray';
        const before = photoCount(await storedTraysOfMain(), trayId);
        const drop = await dropOnPanelTile(trayId, 'panel-reload-drop-');
        await waitFor(() => (drop.batch()?.done ?? 0) >= 5, 60000, 'the panel storing the photos');
        await driver().executeScript('setTimeout(() => location.reload(), 0);');
        const atReload = drop.batch();
        await sleep(500);
        await waitFor(async () => driver().executeScript(PAGE_READY), 30000, 'the panel\'s page again');
        await settledAtOnce(drop, trayId, before, `at the reload: ${JSON.stringify(atReload)}`);
      }],

      // The shared web process ends during a drop of 40 photos, the board's own and then the
      // panel's: both pages load again, one of them settles the drop, and the panel, once opened,
      // says how many were not saved, once; a restart after each finds nothing to do.
      ['the web process ended while the board stores 40 photos: the panel says once how many were not saved', async () => {
        await webProcessEndsDuringDrop('e2e-cap-tray', 'board');
      }],
      ['a restart after the board\'s drop was settled adds nothing and says nothing', async () => {
        await restartFindsNothingToDo();
      }],
      ['the web process ended while the panel stores 40 photos: the panel says once how many were not saved', async () => {
        await webProcessEndsDuringDrop('e2e-note-tray', 'panel');
      }],
      ['a restart after every settled drop adds nothing and says nothing', async () => {
        await restartFindsNothingToDo();
      }],
    ];
  });
}
