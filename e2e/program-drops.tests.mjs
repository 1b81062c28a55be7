// Drops from other programs onto the panel in the real program: a file and a folder dragged from
// an X11 drag source (driven with xdotool) reach the page as entries whose bytes come through the
// native side by token, the folder flagged as one, the drag shown as "Files" alone; a text-and-HTML drag reaches the page as
// before; the window stays on our page; a later drop leaves an earlier drop's tokens readable,
// and tokens never issued read nothing. Onto a tray, with the program on two cores each running a
// busy loop beside it: 45 camera-sized photos, then a small file while they are still being added,
// let go well after the page got busy storing them: both drops' files all stored, by SHA-256, and
// the second source told its drop was taken. A file let go on a tile while photos are being stored,
// the board open beside the panel and the program's main thread held through the drag's last
// moves: the drop at the point where the pointer was let go, the file added, its source told so.
// A file let go where no drop zone is, a link on "Add tray" and a folder alone on a tile: nothing
// added, each source told the drop failed. Links and texts on a tray tile and a memo card, the
// program's cores busy: each added and its source told so. A drag the page itself starts, naming
// a local file, brings no file, and another program that asks for every target it offers finds
// the file's address in none, while a link goes out. Photos get their WebP thumbnails of 720
// pixels, a small photo none. The drop journal's change event reaches both windows. And a text
// let go on the board's "Add task" input, a plain field, is typed into it and its source told so.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { dragOnto, dragSourcePath, mouseDrag, panelMiddle, pinPanelOpen, screenPointOf, startDragSource } from './drag.mjs';
import { inPage, openBoardWindow, programGroup, sleep, waitFor, withBusyCores } from './harness.mjs';
import { panelWindow } from './program-quit.tests.mjs';

const artifacts = path.join(path.dirname(fileURLToPath(import.meta.url)), 'artifacts');

const invoke = (cmd, args) => `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`;

// Records every drop the page receives: its types, its text data, the files the page's own event
// carries, and the bridge's entries with each file's SHA-256 as read through its token.
const RECORD_DROPS = `
  window.__drops = [];
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    window.__overTypes = Array.from(event.dataTransfer.types);
  });
  window.addEventListener('drop', async (event) => {
    if (window.__recordDrops === false) return;
    event.preventDefault();
    const record = {
      types: Array.from(event.dataTransfer.types),
      overTypes: window.__overTypes,
      plain: event.dataTransfer.getData('text/plain'),
      html: event.dataTransfer.getData('text/html'),
      pageFiles: event.dataTransfer.files.length,
    };
    const entries = await window.__OMBRELUTE_IPC__.droppedFiles(event);
    window.__lastEntries = entries;
    record.entries = [];
    for (const entry of entries) {
      const seen = { name: entry.name, size: entry.size, type: entry.type, isDirectory: entry.isDirectory,
        lastModified: entry.lastModified };
      try {
        const file = await entry.getFile();
        const digest = await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
        seen.sha256 = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
        seen.fileName = file.name;
        seen.fileSize = file.size;
      } catch (error) {
        seen.error = String(error);
      }
      record.entries.push(seen);
    }
    window.__drops.push(record);
  });
  return true;`;

// Follows the drops the page hears: for each, whether it landed in the tray tile, whether the
// event is the web view's own or one the shell handed over, its point and the drag-over before it; the last drag events, each with its
// target and whether the page took it; and how many drag events came from the web view itself
// (it sees a drag of another program only when the shell lets it answer the drag's source).
const RECORD_TILE_DROPS = `
  if (window.__tileDrops) return true;
  const drops = [];
  const events = [];
  const name = (node) => (node instanceof Element ? node.tagName.toLowerCase() + [...node.attributes].filter((a) => a.name.startsWith('data-'))
    .map((a) => '[' + a.name + ']').join('') : String(node));
  window.__tileDrops = { drops, events, fromWebView: 0 };
  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
    window.addEventListener(type, (event) => {
      if (event.isTrusted) window.__tileDrops.fromWebView += 1;
      events.push(type + ' ' + name(event.target) + (event.defaultPrevented ? ' taken' : '') + (event.isTrusted ? '' : ' shell'));
      if (events.length > 24) events.shift();
    });
  }
  let lastOver = null;
  window.addEventListener('dragover', (event) => {
    lastOver = { target: event.target, x: event.clientX, y: event.clientY };
  }, true);
  window.addEventListener('drop', (event) => {
    drops.push({ inTile: event.target instanceof Element && event.target.closest('[data-tray-tile]') !== null, trusted: event.isTrusted,
      x: event.clientX, y: event.clientY,
      over: lastOver && { same: lastOver.target === event.target, x: lastOver.x, y: lastOver.y } });
  }, true);
  return true;`;

// `count` distinct camera-sized photos: 4000×3000 progressive JPEGs of noise, slow to decode (a
// few tenths of a second of processor time each, for their thumbnails), one encoded, then copied
// with a different comment each.
export function makeNoisyPhotos(dir, count) {
  const raw = path.join(dir, 'noise.rgb');
  const base = path.join(dir, 'base.jpg');
  fs.writeFileSync(raw, crypto.randomBytes(4000 * 3000 * 3));
  execFileSync('convert', ['-limit', 'thread', '1', '-size', '4000x3000', '-depth', '8', `rgb:${raw}`, '-quality', '85', '-interlace', 'Plane', base]);
  const jpeg = fs.readFileSync(base);
  fs.rmSync(raw);
  fs.rmSync(base);
  return Array.from({ length: count }, (_, index) => {
    const file = path.join(dir, `photo-${String(index + 1).padStart(2, '0')}.jpg`);
    const note = Buffer.from(`copy ${index + 1}`);
    const comment = Buffer.concat([Buffer.from([0xff, 0xfe, 0, note.length + 2]), note]);
    fs.writeFileSync(file, Buffer.concat([jpeg.subarray(0, 2), comment, jpeg.subarray(2)]));
    return file;
  });
}

// The cores this run may use (its own CPU set, as taskset or a container gave it), in order.
export function ownCpus() {
  const status = fs.readFileSync('/proc/self/status', 'utf8');
  const list = status.match(/^Cpus_allowed_list:\s*(\S+)/m)?.[1] ?? '0';
  return list.split(',').flatMap((part) => {
    const [from, to = from] = part.split('-').map(Number);
    return Array.from({ length: to - from + 1 }, (_, index) => from + index);
  });
}

// The two cores the program runs on in this group: the first two of the run's own (E2E_LOADED_CPUS,
// a taskset list, chooses others, so that runs side by side each load their own).
const LOADED_CPUS = process.env.E2E_LOADED_CPUS || ownCpus().slice(0, 2).join(',');

export function dropTests(bench) {
  const dragOntoPanel = (session, sourceArgs) => dragOnto(bench, sourceArgs, panelMiddle(bench, session.run));

  // The program runs on two cores, where the overlapping drops below keep a busy loop beside it.
  return programGroup(bench, 'program: drops from other programs', (session) => {
    const driver = () => session.run.driver;
    const drops = async (count) => {
      let list = [];
      await waitFor(async () => (list = (await driver().executeScript('return window.__drops'))).length >= count,
        10000, `drop ${count} in the page`).catch(() => assert.fail(`the page saw ${JSON.stringify(list)}`));
      return list;
    };
    // A tray to drop on, made with "Add tray" when the panel shows none.
    const ensureTray = async () => {
      if (await driver().executeScript('return Boolean(document.querySelector("[data-tray-tile]"))')) return;
      const add = await screenPointOf(driver(), '[data-tray-add]', () => panelWindow(bench, session.run));
      execFileSync('xdotool', ['mousemove', add.x, add.y, 'click', '1'], { env: bench.env });
      await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-tray-tile]"))'), 10000, 'a tray');
    };
    let folder;
    const fileBytes = crypto.randomBytes(3 * 1024 * 1024 + 17);

    return [
      ['a file and a folder dragged onto the panel reach the page as Files alone, the file\'s bytes equal, the folder flagged', async () => {
        assert.ok(fs.existsSync(dragSourcePath(bench)), 'the drag source is built');
        folder = fs.mkdtempSync(path.join(bench.root, 'drag-'));
        const file = path.join(folder, 'notes 1.txt');
        fs.writeFileSync(file, fileBytes);
        fs.mkdirSync(path.join(folder, 'photos'));
        assert.equal(await driver().executeScript(RECORD_DROPS), true);
        await pinPanelOpen(bench, driver());
        const before = await driver().getCurrentUrl();

        await dragOntoPanel(session, ['--files', file, path.join(folder, 'photos')]);
        const [drop] = await drops(1);
        assert.equal(drop.entries.length, 2, JSON.stringify(drop));
        // A drag of files shows the page "Files" alone, while it passes as at the drop: never the
        // paths its list names, so no text zone takes it for text.
        assert.deepEqual({ over: drop.overTypes, drop: drop.types, plain: drop.plain }, { over: ['Files'], drop: ['Files'], plain: '' });
        const [dropped, photos] = drop.entries;
        assert.deepEqual(
          { name: dropped.name, size: dropped.size, type: dropped.type, isDirectory: dropped.isDirectory },
          { name: 'notes 1.txt', size: fileBytes.length, type: 'text/plain', isDirectory: false });
        assert.equal(dropped.sha256, crypto.createHash('sha256').update(fileBytes).digest('hex'));
        assert.equal(dropped.fileName, 'notes 1.txt');
        assert.equal(dropped.lastModified, Math.floor(fs.statSync(file).mtimeMs));
        assert.deepEqual({ name: photos.name, isDirectory: photos.isDirectory, error: photos.error },
          { name: 'photos', isDirectory: true, error: 'folder' });
        assert.equal(await driver().getCurrentUrl(), before, 'the window stays on our page');
      }],

      ['a text-and-HTML drag reaches the page as text and HTML, with no files', async () => {
        const before = await driver().getCurrentUrl();
        await dragOntoPanel(session, ['--text', 'https://example.org/a buy milk', '<p>buy <b>milk</b></p>']);
        const list = await drops(2);
        const drop = list[1];
        assert.ok(drop.types.includes('text/plain') && drop.types.includes('text/html'), JSON.stringify(drop));
        assert.equal(drop.plain, 'https://example.org/a buy milk');
        assert.match(drop.html, /buy.*<b>milk<\/b>/);
        assert.deepEqual(drop.entries, []);
        await sleep(300);
        assert.equal(await driver().getCurrentUrl(), before, 'the window stays on our page');
      }],

      ['tokens never issued read nothing; a later drop leaves an earlier drop\'s tokens readable', async () => {
        assert.deepEqual(await inPage(driver(), 'return window.__lastEntries.length'), { value: 0 }, 'the text drop had no files');
        const made = await inPage(driver(), invoke('plugin:drop|read', { token: '0'.repeat(32), offset: 0, length: 10 }));
        assert.deepEqual(made, { error: 'unknown drop file' });
        // Drop the file again and keep its entry; a later drop leaves its token readable.
        await driver().executeScript('window.__kept = null; window.addEventListener("drop", async (e) => { window.__kept = window.__kept || (await window.__OMBRELUTE_IPC__.droppedFiles(e))[0]; });');
        await dragOntoPanel(session, ['--files', path.join(folder, 'notes 1.txt')]);
        await drops(3);
        const fresh = await inPage(driver(), 'const f = await window.__kept.getFile(); return f.size;');
        assert.deepEqual(fresh, { value: fileBytes.length });
        await dragOntoPanel(session, ['--files', path.join(folder, 'photos')]);
        await drops(4);
        const kept = await inPage(driver(), 'return (await window.__kept.getFile()).size;');
        assert.deepEqual(kept, { value: fileBytes.length });
      }],

      ['45 photos dropped on a tray, then a text file dropped while they are still being added, the program on two busy cores: every file of both drops in the tray, the second source told its drop was taken', async () => {
        await driver().executeScript('window.__recordDrops = false;');
        await pinPanelOpen(bench, driver());
        const pointOf = (selector) => screenPointOf(driver(), selector, () => panelWindow(bench, session.run));
        const stored = () => driver().executeScript(`return (JSON.parse(localStorage.getItem('om_trays_v1') || '[]')[0]?.items || [])
          .flatMap((node) => (node.kind === 'stack' ? node.children : [node]));`);
        const add = await pointOf('[data-tray-add]');
        execFileSync('xdotool', ['mousemove', add.x, add.y], { env: bench.env });
        await sleep(150);
        execFileSync('xdotool', ['click', '1'], { env: bench.env });
        await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-tray-tile]"))'), 10000, 'the tray');
        const photos = makeNoisyPhotos(fs.mkdtempSync(path.join(bench.root, 'overlap-drop-')), 45);
        const small = path.join(path.dirname(photos[0]), 'later.txt');
        fs.writeFileSync(small, 'dropped while the photos were being added\n');
        assert.equal(await driver().executeScript(RECORD_TILE_DROPS), true);
        const tile = await pointOf('[data-tray-tile]');
        const batches = () => session.run.perfLines().filter((line) => line.startsWith('js tray-drop files='));
        let leaves = [];
        let told;
        // The program shares its two cores with a busy loop on each, as on a loaded machine: its
        // page answers late while it stores the photos.
        await withBusyCores(LOADED_CPUS.split(',').map(Number), async () => {
          // The second source stands ready below the first, so its drag starts as the first ends.
          const later = startDragSource(bench, ['--files', small], { x: 20, y: 140 });
          await later.point();
          await dragOnto(bench, ['--files', ...photos], tile);
          // The pointer rests on the tile, button held, until the page is well into storing the
          // photos (a few stored, each taking the page's time), as a user waiting a moment before
          // letting go: every move the page is handed meanwhile it answers late.
          told = await dragOnto(bench, later, tile, {
            beforeRelease: () => waitFor(async () => (await stored()).length >= 3, 240000, 'the page busy storing the photos'),
          });
          // Both batches logged (the page's lines reach the log every 2 s), or the photos' alone
          // and nothing more for a while: the second drop was lost.
          let quietSince = null;
          await waitFor(async () => {
            leaves = await stored();
            if (batches().length >= 2 && leaves.length >= 46) return true;
            if (batches().length === 0) return false;
            quietSince ??= Date.now();
            return Date.now() - quietSince > 20000;
          }, 400000, 'the drops stored');
        });
        const trace = async () => `; the second source was told ${JSON.stringify(told)}; the page saw ${
          JSON.stringify(await driver().executeScript('return window.__tileDrops'))}; ${
          session.run.perfLines().filter((line) => /drop/.test(line)).join(' | ')}`;
        const sha = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex').slice(0, 32);
        assert.deepEqual(leaves.map((leaf) => leaf.content.slice('omasset:'.length).split('.')[0]).sort(), [...photos, small].map(sha).sort(),
          `${leaves.length} stored${await trace()}`);
        assert.deepEqual(told, { succeeded: true, failed: null }, `the second source is told its drop was taken${await trace()}`);
        // Both drops the shell's, each handed to the tile under the pointer when it was let go,
        // whatever the page had answered to the drag before.
        // The web view never answered either drag: no answer of its own, late, could end a drag.
        assert.equal(await driver().executeScript('return window.__tileDrops.fromWebView'), 0, await trace());
        const drops = await driver().executeScript('return window.__tileDrops.drops');
        assert.deepEqual(drops.map(({ inTile, trusted }) => ({ inTile, trusted })), [{ inTile: true, trusted: false }, { inTile: true, trusted: false }],
          JSON.stringify(drops));
        const failed = session.run.perfLines().filter((line) => /^js (tray-drop-fail|tray-drop-error|drop-untaken)/.test(line));
        assert.deepEqual(failed, [], 'no file failed, every drop took its files');
        assert.equal(await driver().executeScript('return document.querySelector("[data-tray-count-badge]")?.textContent'), '46');
        // What the user sees: the tile's pile and its count of both drops' files.
        await driver().executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
        fs.mkdirSync(artifacts, { recursive: true });
        execFileSync('import', ['-window', 'root', path.join(artifacts, 'drops-overlapping.png')], { env: bench.env });
      }],

      ['a file let go on a tile while photos are being stored, the program on two busy cores and the board open beside the panel: the drop goes where the pointer was let go, the file is added and its source told so', async () => {
        // Run first of all, it may find the program still loading its page on its two cores.
        await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-ombrelute-handle]"))'), 30000, 'the panel\'s page');
        await pinPanelOpen(bench, driver());
        const pointOf = (selector) => screenPointOf(driver(), selector, () => panelWindow(bench, session.run));
        await ensureTray();
        const leaves = () => driver().executeScript(`return (JSON.parse(localStorage.getItem('om_trays_v1') || '[]')[0]?.items || [])
          .flatMap((node) => (node.kind === 'stack' ? node.children : [node]));`);
        const dir = fs.mkdtempSync(path.join(bench.root, 'let-go-'));
        const photos = makeNoisyPhotos(dir, 20);
        const small = path.join(dir, 'let-go-here.txt');
        fs.writeFileSync(small, 'let go on the tile\n');
        const before = (await leaves()).length;

        // The board stands beside the panel, between it and the drag sources: the drags cross it.
        const panel = panelWindow(bench, session.run);
        const title = 'Board beside the panel';
        const { mainHandle, boardHandle } = await openBoardWindow(driver(), { title, x: 140, y: 60, width: Math.max(320, panel.x - 180), height: 600 });
        try {
          await inPage(driver(), "await window.__OMBRELUTE_IPC__.invoke('focus_integrated_board_window');");
          await waitFor(() => bench.x11Windows(session.run.pid(), title)[0]?.mapped, 10000, 'the board on screen');
          await pinPanelOpen(bench, driver());
          assert.equal(await driver().executeScript(`delete window.__tileDrops; ${RECORD_TILE_DROPS}`), true);
          const tile = await pointOf('[data-tray-tile]');
          // Where the drag first enters the panel: near its left edge, level with the tile.
          const edge = { x: panelWindow(bench, session.run).x + 14, y: tile.y };
          const pid = session.run.pid();
          let told;
          let pointer;
          await withBusyCores(LOADED_CPUS.split(',').map(Number), async () => {
            const later = startDragSource(bench, ['--files', small], { x: 20, y: 140 });
            await later.point();
            await dragOnto(bench, ['--files', ...photos], tile);
            await waitFor(async () => (await leaves()).length >= before + 2, 240000, 'the page busy storing the photos');
            // The drag's last moves reach a main thread that is not running, as on a machine too
            // busy to run it: its source sends a move and holds the next ones until the move is
            // answered, and sends the drop without them.
            told = await dragOnto(bench, later, tile, {
              enterFrom: edge,
              beforeLastMove: async () => {
                process.kill(pid, 'SIGSTOP');
                execFileSync('xdotool', ['mousemove', edge.x + 3, edge.y], { env: bench.env });
                await sleep(100);
              },
              beforeRelease: async () => {
                pointer = Object.fromEntries(execFileSync('xdotool', ['getmouselocation', '--shell'], { env: bench.env, encoding: 'utf8' })
                  .trim().split('\n').map((line) => line.split('=')).map(([key, value]) => [key, Number(value)]));
              },
              afterRelease: async () => process.kill(pid, 'SIGCONT'),
            });
            // Every photo, and the file when its source was told it was taken.
            let stored = [];
            await waitFor(async () => (stored = await leaves()).length >= before + photos.length + (told.succeeded ? 1 : 0), 240000, 'the files stored')
              .catch(() => assert.fail(`${stored.length - before} of ${photos.length} photos and the file stored; the source was told ${
                JSON.stringify(told)}; ${session.run.perfLines().filter((line) => /drop/.test(line)).slice(-8).join(' | ')}`));
          });
          const seen = await driver().executeScript('return window.__tileDrops');
          const trace = `; the source was told ${JSON.stringify(told)}; the page saw ${JSON.stringify(seen)}; ${
            session.run.perfLines().filter((line) => /drop/.test(line)).slice(-6).join(' | ')}`;
          const shown = panelWindow(bench, session.run);
          const dropped = seen.drops.at(-1);
          assert.deepEqual({ x: dropped?.x, y: dropped?.y, inTile: dropped?.inTile },
            { x: pointer.X - shown.x, y: pointer.Y - shown.y, inTile: true }, `the drop went where the pointer was let go${trace}`);
          // The tile heard the drag pass over it there before the drop, so it decided on that point.
          assert.deepEqual(dropped.over, { same: true, x: dropped.x, y: dropped.y }, trace);
          assert.deepEqual(told, { succeeded: true, failed: null }, `its source told the drop was taken${trace}`);
          assert.equal((await leaves()).filter((leaf) => leaf.fileName === 'let-go-here.txt').length, 1, `the file added${trace}`);
        } finally {
          process.kill(session.run.pid(), 'SIGCONT');
          await driver().switchTo().window(boardHandle).then(() => driver().close()).catch(() => {});
          await driver().switchTo().window(mainHandle);
        }
      }],

      ['a file let go where no drop zone is: nothing added, and its source told the drop failed', async () => {
        await pinPanelOpen(bench, driver());
        const badge = () => driver().executeScript('return document.querySelector("[data-tray-count-badge]")?.textContent');
        const before = await badge();
        const untaken = () => session.run.perfLines().filter((line) => line.startsWith('js drop-untaken kind=files')).length;
        const untakenBefore = untaken();
        const dir = fs.mkdtempSync(path.join(bench.root, 'no-zone-'));
        const file = path.join(dir, 'nowhere.txt');
        fs.writeFileSync(file, 'let go beside the trays\n');
        // The tray section's "Add tray" button takes no drop.
        const button = await screenPointOf(driver(), '[data-tray-add]', () => panelWindow(bench, session.run));
        const told = await dragOnto(bench, ['--files', file], button);
        assert.equal(told.succeeded, false, `the source is told the drop failed: ${JSON.stringify(told)}`);
        // The page's lines reach the log every 2 s.
        await waitFor(() => untaken() > untakenBefore, 10000, 'the untaken drop logged');
        assert.equal(await badge(), before, 'nothing added');
      }],

      ['a link let go on "Add tray" and a folder alone on a tray tile are refused: nothing added, each source told the drop failed', async () => {
        await pinPanelOpen(bench, driver());
        const pointOf = (selector) => screenPointOf(driver(), selector, () => panelWindow(bench, session.run));
        const trays = () => driver().executeScript(`return JSON.parse(localStorage.getItem('om_trays_v1') || '[]')
          .map((tray) => tray.items.flatMap((node) => (node.kind === 'stack' ? node.children : [node])).length);`);
        const before = await trays();
        const link = await dragOnto(bench, ['--link', 'https://example.org/refused'], await pointOf('[data-tray-add]'));
        const dir = fs.mkdtempSync(path.join(bench.root, 'folder-alone-'));
        fs.mkdirSync(path.join(dir, 'holiday photos'));
        const folderAlone = await dragOnto(bench, ['--files', path.join(dir, 'holiday photos')], await pointOf('[data-tray-tile]'));
        assert.deepEqual({ link: link.succeeded, folderAlone: folderAlone.succeeded }, { link: false, folderAlone: false });
        await waitFor(() => session.run.perfLines().some((line) => line.startsWith('js drop-untaken kind=text')), 10000, 'the untaken link logged');
        assert.deepEqual(await trays(), before, 'nothing added');
      }],

      ['a link and a text let go on a tray tile and on a memo card, the program on two busy cores: each added, and its source told the drop was taken', async () => {
        await pinPanelOpen(bench, driver());
        const pointOf = (selector) => screenPointOf(driver(), selector, () => panelWindow(bench, session.run));
        await ensureTray();
        await driver().executeScript(`const expand = document.querySelector('[data-board-section="memo"] button[aria-label="Expand memo section"]');
          if (expand) expand.click();`);
        const memosBefore = await driver().executeScript('return [...document.querySelectorAll("[data-memo-card]")].map((c) => c.getAttribute("data-memo-card"));');
        const addMemo = await pointOf('[data-memo-add]');
        execFileSync('xdotool', ['mousemove', addMemo.x, addMemo.y, 'click', '1'], { env: bench.env });
        let memo = null;
        await waitFor(async () => Boolean(memo = await driver().executeScript(`return [...document.querySelectorAll("[data-memo-card]")]
          .map((c) => c.getAttribute("data-memo-card")).find((c) => !arguments[0].includes(c)) || null;`, memosBefore)), 5000, 'a new memo card');
        // The new card's editor has the focus, and the panel keeps it in view: let it go, so the
        // page stays where each drag's target was found.
        await driver().executeScript('document.activeElement?.blur();');
        await sleep(300);
        const tileText = () => driver().executeScript(`return JSON.stringify(JSON.parse(localStorage.getItem('om_trays_v1') || '[]')[0]?.items || [])`);
        const memoText = () => driver().executeScript('return document.querySelector(`[data-memo-card="${arguments[0]}"] textarea`)?.value ?? "";', memo);
        const cases = [
          ['a link on the tile', ['--link', 'https://example.org/tile-link'], '[data-tray-tile]', tileText, 'https://example.org/tile-link'],
          ['a text on the tile', ['--text', 'tile note from elsewhere', '<p>tile note from elsewhere</p>'], '[data-tray-tile]', tileText, 'tile note from elsewhere'],
          ['a link on the memo card', ['--link', 'https://example.org/memo-link'], `[data-memo-card="${memo}"]`, memoText, 'https://example.org/memo-link'],
          ['a text on the memo card', ['--text', 'memo line from elsewhere', '<p>memo line from elsewhere</p>'], `[data-memo-card="${memo}"]`, memoText, 'memo line from elsewhere'],
        ];
        assert.equal(await driver().executeScript(RECORD_TILE_DROPS), true);
        const fromWebView = () => driver().executeScript('return window.__tileDrops.fromWebView');
        const webViewBefore = await fromWebView();
        const outcomes = [];
        await withBusyCores(LOADED_CPUS.split(',').map(Number), async () => {
          for (const [what, source, selector, text, expected] of cases) {
            // Found anew for each drag: finding one scrolls it into view.
            const told = await dragOnto(bench, source, await pointOf(selector));
            let added = false;
            await waitFor(async () => (added = (await text()).includes(expected)), told.succeeded ? 20000 : 3000, what).catch(() => {});
            outcomes.push({ what, told: told.succeeded, added });
          }
        });
        assert.deepEqual(outcomes, cases.map(([what]) => ({ what, told: true, added: true })), `${JSON.stringify(outcomes)}; ${
          session.run.perfLines().filter((line) => /drop/.test(line)).join(' | ')}; ${await tileText()}`);
        assert.equal(await fromWebView(), webViewBefore, 'the web view never saw the drags');
      }],

      ['a drag the page itself starts naming a local file brings no file, here or to another program, which is offered it in no target and gets its links; the same file from another program is added', async () => {
        await pinPanelOpen(bench, driver());
        await ensureTray();
        const pointOf = (selector) => screenPointOf(driver(), selector, () => panelWindow(bench, session.run));
        const secret = path.join(fs.mkdtempSync(path.join(bench.root, 'page-drag-')), 'private-notes.txt');
        fs.writeFileSync(secret, 'not for the page\n');
        const named = () => driver().executeScript(`return (JSON.parse(localStorage.getItem('om_trays_v1') || '[]')[0]?.items || [])
          .flatMap((node) => (node.kind === 'stack' ? node.children : [node])).filter((leaf) => leaf.fileName === 'private-notes.txt').length;`);
        // A script of the page makes an element draggable and names the address in every form its
        // drag can carry: text, a list of links, HTML and a type of its own.
        await driver().executeScript(`const handle = document.createElement('div');
          handle.id = 'page-made-drag';
          handle.textContent = 'drag me';
          handle.draggable = true;
          handle.style.cssText = 'position:fixed;top:12px;left:40px;width:80px;height:30px;z-index:99999;background:#fc0;';
          window.__pageDragUri = arguments[0];
          handle.addEventListener('dragstart', (event) => {
            const uri = window.__pageDragUri;
            event.dataTransfer.setData('text/uri-list', uri);
            event.dataTransfer.setData('text/plain', window.__pageDragText ?? uri);
            event.dataTransfer.setData('text/html', window.__pageDragHtml ?? '<a href="' + uri + '">notes</a>');
            event.dataTransfer.setData('application/x-page-note', uri);
          });
          document.body.appendChild(handle);`, `file://${secret}`);
        const from = await pointOf('#page-made-drag');
        const tile = await pointOf('[data-tray-tile]');
        const sizesBefore = await named();
        await mouseDrag(bench, from, tile);
        await sleep(1500);
        assert.equal(await named(), sizesBefore, 'the page\'s own drag brought no file');
        // Let go on another program that asks for every target offered: none holds a file's
        // address, in any of its forms; a link goes out as it was set.
        const link = 'https://example.org/page-link';
        // HTML that names the file only once its references are decoded, and prose beside a link.
        const prose = 'Attach the file: report.txt before Friday';
        const written = [{ uri: link, text: prose, html: `<a href="fi&Tab;le://${secret}">notes</a>` },
          { uri: link, text: prose, html: `<a href="file&#58;//${secret}">notes</a>` },
          { uri: link, text: prose, html: '<p>Tom&#39;s notes, the file: report.txt</p>' }];
        const drops = [];
        for (const uri of [`file://${secret}`, `FILE://${secret}`, ` file://${secret}`, `file:${secret}`, link, ...written]) {
          const { uri: set, text = null, html = null } = typeof uri === 'string' ? { uri } : uri;
          await driver().executeScript('[window.__pageDragUri, window.__pageDragText, window.__pageDragHtml] = arguments;', set, text, html);
          const target = startDragSource(bench, ['--receive'], { x: 20, y: 300 });
          try {
            await mouseDrag(bench, await pointOf('#page-made-drag'), await target.point());
            await waitFor(() => target.output().includes('drop-done'), 10000, 'the drop on the other program');
            const lines = target.output().split('\n');
            const offered = (lines.find((line) => line.startsWith('offered ')) ?? '').split(' ').slice(1);
            const received = lines.filter((line) => line.startsWith('received ')).map((line) => {
              const [, name, length, hex = ''] = line.split(' ');
              // The data as text, NULs (of UTF-16) left out, to look for the address in any case.
              const text = Buffer.from(hex, 'hex').toString('latin1').replaceAll('\0', '');
              return { name, length: Number(length), text };
            });
            drops.push({ uri, offered, received });
          } finally {
            target.end();
          }
        }
        await driver().executeScript('document.getElementById("page-made-drag")?.remove(); delete window.__pageDragText; delete window.__pageDragHtml;');
        const shown = JSON.stringify(drops.map(({ uri, offered, received }) => ({ uri, offered, received: received.map(({ name, length, text }) => `${name} ${length} ${text.slice(0, 80)}`) })));
        for (const { uri, offered, received } of drops) {
          assert.deepEqual(received.map(({ name }) => name).sort(), [...offered].sort(), `every target offered was asked for: ${shown}`);
          for (const wanted of ['UTF8_STRING', 'text/plain', 'text/html', 'text/uri-list', 'org.webkitgtk.WebKit.custom-pasteboard-data']) {
            assert.ok(offered.includes(wanted), `${wanted} offered for ${uri}: ${shown}`);
          }
          if (typeof uri !== 'string') {
            const html = received.find(({ name }) => name === 'text/html');
            assert.equal(html.length <= 0, uri.html.includes(secret), `the HTML refused only where it names the file: ${shown}`);
            // WebKit's own data holds the page's HTML as it was set, for a receiver built on WebKit.
            const own = received.find(({ name }) => name === 'org.webkitgtk.WebKit.custom-pasteboard-data');
            assert.equal(own.length <= 0, uri.html.includes(secret), `WebKit's own data refused only where its HTML names the file: ${shown}`);
            assert.ok(received.some(({ name, text }) => name === 'text/plain' && text.includes(prose)), `the prose offered: ${shown}`);
            continue;
          }
          if (uri === link) continue;
          const leaking = received.filter(({ text }) => /file:/i.test(text)).map(({ name }) => name);
          assert.deepEqual(leaking, [], `no target names the file for ${uri}: ${shown}`);
        }
        const linked = drops.at(-1 - written.length).received;
        for (const name of ['text/uri-list', 'UTF8_STRING', 'text/plain', 'text/html']) {
          assert.ok(linked.some((got) => got.name === name && got.text.includes(link)), `the link offered as ${name}: ${shown}`);
        }
        const told = await dragOnto(bench, ['--files', secret], tile);
        assert.equal(told.succeeded, true, JSON.stringify(told));
        await waitFor(async () => (await named()) === sizesBefore + 1, 20000, 'the file from another program added');
      }],

      ['an image the page shows, dragged onto another program, goes out in every image form GTK makes of it, however large', async () => {
        await pinPanelOpen(bench, driver());
        // 1200 by 900 pixels of noise: its PNG, BMP and TIFF are each over the drag text cap.
        assert.equal(await driver().executeAsyncScript(`const done = arguments[0];
          const canvas = document.createElement('canvas');
          canvas.width = 1200;
          canvas.height = 900;
          const context = canvas.getContext('2d');
          const pixels = context.createImageData(1200, 900);
          for (let i = 0; i < pixels.data.length; i += 1) pixels.data[i] = i % 4 === 3 ? 255 : Math.floor(Math.random() * 256);
          context.putImageData(pixels, 0, 0);
          canvas.toBlob((blob) => {
            // A selection left by an earlier check would be dragged instead of the image.
            window.getSelection()?.removeAllRanges();
            const image = document.createElement('img');
            image.id = 'page-made-image';
            image.style.cssText = 'position:fixed;top:12px;left:40px;width:80px;height:60px;z-index:99999;';
            image.onload = () => done(true);
            image.onerror = () => done(false);
            image.src = URL.createObjectURL(blob);
            document.body.appendChild(image);
          }, 'image/png');`), true);
        const target = startDragSource(bench, ['--receive'], { x: 20, y: 300 });
        let lines = [];
        try {
          const from = await screenPointOf(driver(), '#page-made-image', () => panelWindow(bench, session.run));
          await mouseDrag(bench, from, await target.point());
          await waitFor(() => target.output().includes('drop-done'), 30000, 'the drop on the other program');
          lines = target.output().split('\n');
        } finally {
          target.end();
          await driver().executeScript('document.getElementById("page-made-image")?.remove();');
        }
        const received = Object.fromEntries(lines.filter((line) => line.startsWith('received ')).map((line) => {
          const [, name, length, hex = ''] = line.split(' ');
          return [name, { length: Number(length), head: hex.slice(0, 16) }];
        }));
        const shown = JSON.stringify(received);
        for (const [name, head] of [['image/png', '89504e470d0a1a0a'], ['image/bmp', '424d'], ['image/tiff', '49492a00']]) {
          assert.ok(received[name]?.length > 2 * 1024 * 1024, `${name} whole: ${shown}`);
          assert.ok(received[name].head.startsWith(head), `${name} an image: ${shown}`);
        }
        assert.ok(received['image/jpeg']?.length > 0, `image/jpeg: ${shown}`);
      }],

      ['photos dropped on the tray are stored with 720-pixel WebP thumbnails made by the native side; a small one keeps its original', async () => {
        const dir = fs.mkdtempSync(path.join(bench.root, 'photo-drop-'));
        const photos = [['wide.jpg', '2000x1500', '720x540'], ['tall.png', '800x1600', '360x720'], ['small.jpg', '600x400', null]];
        for (const [name, size] of photos) {
          execFileSync('convert', ['-size', size, 'gradient:navy-orange', path.join(dir, name)]);
        }
        const tile = await screenPointOf(driver(), '[data-tray-tile]', () => panelWindow(bench, session.run));
        await dragOnto(bench, ['--files', ...photos.map(([name]) => path.join(dir, name))], tile);
        const images = () => driver().executeScript(`return (JSON.parse(localStorage.getItem('om_trays_v1') || '[]')[0]?.items || [])
          .flatMap((node) => (node.kind === 'stack' ? node.children : [node])).filter((leaf) => leaf.type === 'image');`);
        let leaves = [];
        const names = photos.map(([name]) => name);
        await waitFor(async () => (leaves = await images()).filter((leaf) => names.includes(leaf.fileName)).length >= 3, 60000, 'three photos')
          .catch(() => assert.fail(`${leaves.length} stored; ${session.run.perfLines().filter((line) => line.includes('tray-drop')).join(' | ')}`));
        for (const [name, , thumbSize] of photos) {
          const leaf = leaves.find((item) => item.fileName === name);
          assert.ok(leaf, name);
          assert.equal(leaf.asset.thumb, thumbSize !== null, name);
          const id = leaf.content.slice('omasset:'.length).split('.')[0];
          const thumb = path.join(session.run.appData, 'tray-assets', id.slice(0, 2), `${id}.thumb.webp`);
          if (thumbSize === null) {
            assert.ok(!fs.existsSync(thumb), `${name} has no thumbnail`);
            continue;
          }
          const bytes = fs.readFileSync(thumb);
          assert.equal(`${bytes.subarray(0, 4).toString('latin1')}/${bytes.subarray(8, 12).toString('latin1')}`, 'RIFF/WEBP', name);
          assert.equal(execFileSync('identify', ['-format', '%wx%h', `webp:${thumb}`], { encoding: 'utf8' }), thumbSize, name);
        }
      }],

      ['"drop-journal-changed" reaches both windows', async () => {
        const listen = `window.__journalEvents = []; window.__OMBRELUTE_IPC__.listen('drop-journal-changed', (e) => window.__journalEvents.push(e.payload)); return true;`;
        const mainHandle = await driver().getWindowHandle();
        assert.equal(await driver().executeScript(listen), true);
        assert.deepEqual(await inPage(driver(), invoke('plugin:webview|create_webview_window', {
          options: { label: 'integrated-board', url: '/integrated-board' },
        })), { value: null });
        let boardHandle;
        await waitFor(async () => Boolean(boardHandle = (await driver().getAllWindowHandles()).find((h) => h !== mainHandle)),
          10000, 'the board window');
        try {
          await driver().switchTo().window(boardHandle);
          await waitFor(async () => (await driver().executeScript('return document.readyState')) === 'complete', 10000, 'the board');
          assert.equal(await driver().executeScript(listen), true);
          await driver().switchTo().window(mainHandle);
          // Entries of the drops before stay until the trays' next snapshot prunes them.
          await inPage(driver(), invoke('drop_journal_cancel_all'));
          await driver().executeScript('window.__journalEvents = []; return true;');
          await driver().switchTo().window(boardHandle);
          await driver().executeScript('window.__journalEvents = []; return true;');
          await driver().switchTo().window(mainHandle);
          const entry = { itemId: 'item-1', trayId: 't1', batchId: 'b1', item: { type: 'file', id: 'item-1' }, createdAt: 1 };
          assert.deepEqual(await inPage(driver(), invoke('drop_journal_entry_add', { entry })), { value: null });
          for (const handle of [mainHandle, boardHandle]) {
            await driver().switchTo().window(handle);
            let events = [];
            await waitFor(async () => (events = await driver().executeScript('return window.__journalEvents')).length > 0,
              5000, 'the event').catch(() => {});
            assert.deepEqual(events, [['item-1']], handle === mainHandle ? 'main' : 'board');
          }
          await driver().switchTo().window(mainHandle);
          assert.deepEqual(await inPage(driver(), invoke('drop_journal_cancel_all')), { value: 1 });
        } finally {
          await driver().switchTo().window(boardHandle).then(() => driver().close()).catch(() => {});
          await driver().switchTo().window(mainHandle);
          // Emptying the journal holds drops off as an import does, until the page lets go.
          await inPage(driver(), invoke('drop_journal_release'));
        }
      }],

      ['a text let go on the board\'s "Add task" input, no drop zone, is typed into it, not added as a todo, and its source told the drop was taken', async () => {
        const { mainHandle, boardHandle } = await openBoardWindow(driver(), { title: '통합 보드', width: 900, height: 640 });
        const boardX = () => bench.x11Windows(session.run.pid(), '통합 보드')[0] ?? null;
        try {
          await inPage(driver(), invoke('focus_integrated_board_window'));
          await waitFor(() => boardX()?.mapped, 10000, 'the board on screen');
          await driver().switchTo().window(boardHandle);
          await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-board-add-task], [data-board-add-task-input]"))'),
            10000, 'the board\'s "Add task"');
          const input = () => driver().executeScript('return document.querySelector("[data-board-add-task-input]")?.value ?? null;');
          if ((await input()) === null) {
            const add = await screenPointOf(driver(), '[data-board-add-task]', boardX);
            execFileSync('xdotool', ['mousemove', add.x, add.y, 'click', '1'], { env: bench.env });
            await waitFor(async () => (await input()) !== null, 5000, 'the "Add task" input');
          }
          const told = await dragOnto(bench, ['--text', 'bread from elsewhere', '<p>bread from elsewhere</p>'],
            await screenPointOf(driver(), '[data-board-add-task-input]', boardX));
          let typed = null;
          await waitFor(async () => (typed = await input())?.includes('bread from elsewhere'), told.succeeded ? 10000 : 2000, 'the text in the input')
            .catch(() => {});
          assert.deepEqual({ told, typed }, { told: { succeeded: true, failed: null }, typed: 'bread from elsewhere' },
            session.run.perfLines().filter((line) => /drop/.test(line)).slice(-4).join(' | '));
          // The page's own input handler saw it as typing: its draft, kept for a reload, holds it.
          const drafts = await driver().executeScript(`return Object.keys(localStorage).filter((key) => key.startsWith('ombrelute-pending-add:'))
            .map((key) => JSON.parse(localStorage.getItem(key)).text);`);
          assert.ok(drafts.includes('bread from elsewhere'), JSON.stringify(drafts));
          const todos = await driver().executeScript('return localStorage.getItem("ombrelute-todos") ?? "";');
          assert.ok(!todos.includes('bread from elsewhere'), '"Add task" adds only on Enter: no todo made');
          // What the user sees: the dropped text in the board's input, once drawn.
          await driver().executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
          fs.mkdirSync(artifacts, { recursive: true });
          execFileSync('import', ['-window', 'root', path.join(artifacts, 'drops-text-into-add-task.png')], { env: bench.env });
        } finally {
          await driver().switchTo().window(boardHandle).then(() => driver().close()).catch(() => {});
          await driver().switchTo().window(mainHandle);
        }
      }],
    ];
  }, { cpus: LOADED_CPUS });
}
