// The panel's tray section in the real program: a PNG, a text file and a folder dragged from
// another program onto a tray tile become two items (the image shown by its thumbnail through
// "omasset"), the folder is reported, each file is journalled and the entries are pruned once the
// trays snapshot holds them, and the stored files carry their SHA-256 names; a dragged link
// becomes a link card whose title the tile shows whole; a tile opens its expansion panel, which
// in the panel only browses; its footer opens the integrated board, where the tray's expansion
// has the focus viewer: the full photo, arrows and the strip's buttons step through photos and
// links (never files), a web link opens through the system's handler and a script link does not,
// Escape goes back. Screenshots of the section and of the focus viewer in both themes. A tile
// dragged over its neighbour keeps its width while it moves (screenshots mid-drag in both
// themes), and the drop reorders the trays. A tile under a resting drag whose last move entered its
// pile keeps its highlight until the drag leaves the window (screenshot). Last, the program without the
// driver (which keeps the web view from showing any menu): a right click on a tile shows no menu
// and reloads nothing, nor do a browser's keys; in a text field the menu selects, copies and pastes.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { dragOnto, mouseDrag, screenPointOf } from './drag.mjs';
import { readSnapshot, sleep, waitFor } from './harness.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';
import { xdotool } from './program-window.tests.mjs';

const HANDLE_LABEL = `return document.querySelector('[data-ombrelute-handle]')?.getAttribute('aria-label') ?? null;`;
const STORED_TRAYS = `return JSON.parse(localStorage.getItem('om_trays_v1') || '[]');`;
const BOARD_READY = 'return Boolean(document.querySelector("[data-integrated-board]")) && Boolean(window.__ombreluteAutomation);';
const TIDE_ADDRESS = 'https://example.com/articles/tide-tables';
const SCRIPT_ADDRESS = 'javascript:alert(1)';
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Leaves of a stored tray, stacks opened.
const leavesOf = (tray) => tray.items.flatMap((node) => (node.kind === 'stack' ? node.children : [node]));

export function traySectionTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const session = { run: null, main: null, board: null };
  const run = () => session.run;
  const driver = () => run().driver;
  const screen = () => bench.screenSize();
  const ready = () => waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the page ready');

  const pinOpen = async () => {
    const [hx, hy] = [screen().width - 8, Math.round(screen().height / 2)];
    xdotool(bench, 'mousemove', 200, 200);
    await sleep(200);
    xdotool(bench, 'mousemove', hx, hy);
    await waitFor(async () => ['Close Ombrelute', 'Unpin Ombrelute'].includes(await driver().executeScript(HANDLE_LABEL)), 5000, 'the panel open');
    if ((await driver().executeScript(HANDLE_LABEL)) !== 'Unpin Ombrelute') xdotool(bench, 'click', 1);
    await waitFor(async () => (await driver().executeScript(HANDLE_LABEL)) === 'Unpin Ombrelute', 5000, 'the panel pinned');
  };

  // The screen point of an element's centre, scrolled into view first.
  const pointOf = (selector) => screenPointOf(driver(), selector, () => panelWindow(bench, run()));
  const clickAt = async (point) => {
    xdotool(bench, 'mousemove', point.x, point.y);
    await sleep(150);
    xdotool(bench, 'click', 1);
  };
  const storedTray = async () => (await driver().executeScript(STORED_TRAYS))[0];
  const panelMode = (current) => current.executeScript(`return document.querySelector('[data-today-tray-expansion]')?.getAttribute('data-tray-panel-mode') ?? null;`);

  // On the board the driver clicks and types into the page itself: the pinned panel may stand
  // above part of the board on the screen.
  const boardClick = async (selector) => {
    const element = await driver().findElement(By.css(selector));
    await driver().executeScript('arguments[0].scrollIntoView({ block: "center" });', element);
    await element.click();
  };
  const pressKey = (key) => driver().actions().sendKeys(key).perform();
  const counter = () => driver().executeScript(`return document.querySelector('[data-tray-focus-counter]')?.textContent ?? null;`);
  // The board's tile of the tray opens its expansion, and a click on the photo focuses it.
  const openBoardFocus = async (trayId, imageId) => {
    await waitFor(async () => driver().executeScript(`return Boolean(document.querySelector('[data-tray-tile][data-tray-id="${trayId}"]'));`),
      8000, 'the tray on the board');
    await boardClick(`[data-tray-tile][data-tray-id="${trayId}"]`);
    await waitFor(async () => panelMode(driver()).then((mode) => mode === 'browse'), 5000, 'the board\'s expansion panel');
    await boardClick(`[data-today-tray-expansion] [data-tray-expansion-item="${imageId}"]`);
    await waitFor(async () => panelMode(driver()).then((mode) => mode === 'focus'), 5000, 'the focus viewer');
  };

  // Under a compositor (as a desktop shows the transparent window), `body(theme)` once in each
  // theme, the page reloaded in it and the panel pinned open.
  const inEachTheme = async (body) => {
    fs.mkdirSync(artifacts, { recursive: true });
    const compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
    try {
      await sleep(500);
      for (const theme of ['light', 'dark']) {
        await driver().executeScript(`localStorage.setItem('ombrelute-theme', ${JSON.stringify(theme)});`);
        await driver().navigate().refresh();
        await ready();
        await pinOpen();
        await body(theme);
      }
    } finally {
      compositor.kill('SIGTERM');
    }
  };

  const folder = () => {
    const made = path.join(bench.root, 'tray-drops');
    fs.mkdirSync(made, { recursive: true });
    return made;
  };
  let pngBytes;
  let textBytes;

  const tests = [
    ['a PNG, a text file and a folder dropped on a tray: two items, the folder reported, journalled then pruned, stored by SHA-256', async () => {
      await ready();
      await pinOpen();
      await driver().executeScript(`window.__journalEvents = [];
        window.__OMBRELUTE_IPC__.listen('drop-journal-changed', (event) => window.__journalEvents.push(event.payload));`);
      await clickAt(await pointOf('[data-tray-add]'));
      await waitFor(async () => (await driver().executeScript(STORED_TRAYS)).length === 1, 5000, 'the new tray stored');

      const dir = folder();
      const png = path.join(dir, 'harbour.png');
      execFileSync('convert', ['-size', '1000x600', 'gradient:#1e3a8a-#f59e0b', png]);
      pngBytes = fs.readFileSync(png);
      const text = path.join(dir, 'packing list.txt');
      textBytes = Buffer.from('passport\ncharger\numbrella\n');
      fs.writeFileSync(text, textBytes);
      const photos = path.join(dir, 'photos');
      fs.mkdirSync(photos, { recursive: true });

      await dragOnto(bench, ['--files', png, text, photos], await pointOf('[data-tray-tile]'));
      await waitFor(async () => leavesOf(await storedTray()).length === 2, 15000, 'two items in the tray').catch(async () =>
        assert.fail(`the tray holds ${JSON.stringify(await storedTray())}; ${run().perfLines().filter((line) => line.includes('tray-drop')).join(' | ')}`));
      const leaves = leavesOf(await storedTray());
      const image = leaves.find((leaf) => leaf.type === 'image');
      const file = leaves.find((leaf) => leaf.type === 'file');
      assert.ok(image && file, JSON.stringify(leaves));
      assert.equal(image.content, `omasset:${sha256(pngBytes).slice(0, 32)}.png`);
      assert.deepEqual(image.asset, { mime: 'image/png', bytes: pngBytes.length, thumb: true });
      assert.equal(file.content, `omasset:${sha256(textBytes).slice(0, 32)}.txt`);
      assert.equal(file.fileName, 'packing list.txt');

      const stored = (name) => path.join(run().appData, 'tray-assets', name.slice(0, 2), name);
      const imageName = image.content.slice('omasset:'.length);
      const fileName = file.content.slice('omasset:'.length);
      assert.equal(sha256(fs.readFileSync(stored(imageName))), sha256(pngBytes));
      assert.equal(sha256(fs.readFileSync(stored(fileName))), sha256(textBytes));
      assert.ok(fs.existsSync(stored(`${imageName.slice(0, 32)}.thumb.webp`)), 'the thumbnail is stored');

      // The tile shows the photo through its thumbnail's "omasset" address, loaded.
      await waitFor(async () => driver().executeScript(`const img = document.querySelector('[data-tray-tile] [data-tray-card="image"] img');
        return Boolean(img && img.complete && img.naturalWidth > 0 && img.src.endsWith('.thumb.webp'));`), 8000, 'the thumbnail shown');
      const src = await driver().executeScript(`return document.querySelector('[data-tray-tile] [data-tray-card="image"] img').src;`);
      assert.match(src, /^omasset:\/\/localhost\/[0-9a-f]{32}\.thumb\.webp$/);

      // The folder is reported in the toast and the drop's line.
      await waitFor(async () => /Folders can't be added/.test(await driver().executeScript(`return document.body.innerText;`)), 5000, 'the folder toast');
      await waitFor(() => run().perfLines().some((line) => line.includes('tray-drop files=3 accepted=2 added=2 excluded=folder:1 failed=- stopped=-')),
        8000, 'the drop line').catch(() => assert.fail(run().perfLines().filter((line) => line.includes('tray-drop')).join('\n')));

      // Both entries were journalled, then pruned once the trays snapshot held them.
      await waitFor(async () => {
        const events = await driver().executeScript('return window.__journalEvents');
        return events.some((ids) => ids.includes(image.id) && ids.includes(file.id)) && events.at(-1).length === 0;
      }, 10000, 'journalled then pruned').catch(async () => assert.fail(JSON.stringify(await driver().executeScript('return window.__journalEvents'))));
      const snapshot = readSnapshot(run(), 'trays');
      assert.ok(snapshot && snapshot.data.includes(`"id":"${image.id}"`) && snapshot.data.includes(`"id":"${file.id}"`), 'the snapshot holds both');
      const journal = JSON.parse(fs.readFileSync(path.join(run().appData, 'tray-assets', 'drop-journal.json'), 'utf8'));
      assert.equal(JSON.stringify(journal).includes(image.id), false, 'no entry left in the journal file');
    }],

    ['a link dragged onto the tray becomes a link card whose title the tile shows whole', async () => {
      const address = TIDE_ADDRESS;
      await dragOnto(bench, ['--text', address, `<a href="${address}">Tide tables</a>`], await pointOf('[data-tray-tile]'));
      await waitFor(async () => leavesOf(await storedTray()).some((leaf) => leaf.type === 'link'), 8000, 'the link item');
      const link = leavesOf(await storedTray()).find((leaf) => leaf.type === 'link');
      assert.equal(link.content, address);
      await waitFor(async () => driver().executeScript(`return Boolean(document.querySelector('[data-tray-tile] [data-tray-link-card]'));`), 5000, 'the link card');
      // Without a network neither favicon service answers: the globe shows.
      await waitFor(async () => driver().executeScript(`return document.querySelector('[data-tray-tile] [data-tray-link-card] [data-tray-favicon]')?.getAttribute('data-tray-favicon');`)
        .then((tier) => tier === 'globe'), 15000, 'the globe').catch(() => {});
      // The title takes two lines and the card shows both: none of it is clipped by the card.
      const title = await driver().executeScript(`const card = document.querySelector('[data-tray-tile] [data-tray-link-card]');
        const title = card.querySelector('[data-tray-link-title]');
        const box = card.getBoundingClientRect();
        const text = title.getBoundingClientRect();
        const lineHeight = parseFloat(getComputedStyle(title).lineHeight);
        return { text: title.textContent, lines: Math.round(title.scrollHeight / lineHeight), cut: title.scrollHeight - title.clientHeight,
          inside: text.top >= box.top - 0.5 && text.bottom <= box.bottom + 0.5 };`);
      assert.deepEqual({ ...title, lines: undefined }, { text: 'Tide tables', lines: undefined, cut: 0, inside: true }, JSON.stringify(title));
      assert.ok(title.lines >= 1 && title.lines <= 2, JSON.stringify(title));
    }],

    ['a click on the tile opens its expansion panel with every item, and a click outside closes it', async () => {
      await clickAt(await pointOf('[data-tray-tile]'));
      await waitFor(async () => driver().executeScript(`return document.querySelector('[data-today-tray-expansion]')?.getAttribute('data-tray-panel-mode') ?? null;`)
        .then((mode) => mode === 'browse'), 5000, 'the expansion panel');
      const shown = await driver().executeScript(`return document.querySelectorAll('[data-today-tray-expansion] [data-tray-expansion-item]').length;`);
      assert.equal(shown, 3);
      const hint = await driver().executeScript(`return document.querySelector('[data-tray-open-board]')?.textContent;`);
      assert.equal(hint, 'View in detail on Integrated Board');
      // The empty second column beside the tile is outside both the tile and its panel.
      await clickAt(await pointOf('[data-tray-tile]').then((point) => ({ x: point.x + 150, y: point.y })));
      await waitFor(async () => driver().executeScript(`return !document.querySelector('[data-today-tray-expansion]');`), 5000, 'the panel closed');
    }],

    ['screenshots of the tray section with its expansion, light and dark, under a compositor', async () => {
      await inEachTheme(async (theme) => {
        await clickAt(await pointOf('[data-tray-tile]'));
        await waitFor(async () => driver().executeScript(`return Boolean(document.querySelector('[data-today-tray-expansion]'));`), 5000, 'the expansion');
        await driver().executeScript(`document.querySelector('[data-board-section="tray"]').scrollIntoView({ block: 'start' });`);
        xdotool(bench, 'mousemove', screen().width - 60, screen().height - 20);
        await sleep(800);
        execFileSync('import', ['-window', 'root', path.join(artifacts, `tray-section-${theme}.png`)], { env: bench.env });
      });
    }],

    ['in the panel the expansion only browses; its footer opens the board, where the tray opens the focus viewer', async () => {
      // A link whose address is a script: stored beside the others, to show it is never opened.
      await driver().executeScript(`const trays = JSON.parse(localStorage.getItem('om_trays_v1'));
        const tray = trays[0];
        const order = Math.max(...tray.items.map((node) => node.order)) + 1;
        tray.items.unshift({ kind: 'leaf', id: 'script-link', type: 'link', content: ${JSON.stringify(SCRIPT_ADDRESS)}, linkTitle: 'Script link',
          order, offset: { x: 0, y: 0 }, rotation: 0, timestamp: Date.now(), createdAt: Date.now() });
        localStorage.setItem('om_trays_v1', JSON.stringify(trays));`);
      await driver().navigate().refresh();
      await ready();
      await pinOpen();
      const stored = await storedTray();
      const leaves = leavesOf(stored);
      const image = leaves.find((leaf) => leaf.type === 'image');
      const file = leaves.find((leaf) => leaf.type === 'file');
      const tide = leaves.find((leaf) => leaf.content === TIDE_ADDRESS);

      await clickAt(await pointOf('[data-tray-tile]'));
      await waitFor(async () => panelMode(driver()).then((mode) => mode === 'browse'), 5000, 'the expansion panel');
      await clickAt(await pointOf(`[data-today-tray-expansion] [data-tray-expansion-item="${image.id}"]`));
      await sleep(300);
      assert.equal(await panelMode(driver()), 'browse', 'the panel focused an item');

      const mainHandle = await driver().getWindowHandle();
      await clickAt(await pointOf('[data-tray-open-board]'));
      let boardHandle;
      await waitFor(async () => (boardHandle = (await driver().getAllWindowHandles()).find((handle) => handle !== mainHandle)) !== undefined,
        15000, 'the board window');
      session.main = mainHandle;
      session.board = boardHandle;
      await driver().switchTo().window(boardHandle);
      await waitFor(async () => driver().executeScript(BOARD_READY), 15000, 'the board page');
      await openBoardFocus(stored.id, image.id);

      // The photo in full through "omasset", not its thumbnail; files are not stepped to.
      await waitFor(async () => driver().executeScript(`const img = document.querySelector('[data-tray-focus-viewer="image"] img');
        return Boolean(img && img.complete && img.naturalWidth === 1000);`), 8000, 'the full photo');
      const full = await driver().executeScript(`return document.querySelector('[data-tray-focus-viewer="image"] img').src;`);
      assert.equal(full, `omasset://localhost/${image.content.slice('omasset:'.length)}`);
      assert.equal(await counter(), '1 / 3');

      const viewer = () => driver().executeScript(`const element = document.querySelector('[data-tray-focus-viewer]');
        return element ? [element.getAttribute('data-tray-focus-viewer'), element.getAttribute('aria-label')] : null;`);
      await pressKey(Key.ARROW_RIGHT);
      await waitFor(async () => (await counter()) === '2 / 3', 3000, 'the link focused');
      assert.deepEqual(await viewer(), ['link', 'Open link: Tide tables']);
      // A click on the file's tile changes nothing: files are not shown larger.
      await boardClick(`[data-tray-expansion-item="${file.id}"]`);
      await sleep(300);
      assert.equal(await counter(), '2 / 3');

      const before = bench.opened().length;
      await boardClick('[data-tray-focus-viewer="link"]');
      await waitFor(() => bench.opened().length > before, 8000, 'the link handed to the system').catch(() =>
        assert.fail(`opened: ${JSON.stringify(bench.opened())}`));
      assert.deepEqual(bench.opened().slice(before), [TIDE_ADDRESS]);

      await boardClick('[aria-label="Next item"]');
      await waitFor(async () => (await counter()) === '3 / 3', 3000, 'the script link focused');
      assert.deepEqual(await viewer(), ['link', 'Open link: Script link']);
      assert.equal(await driver().executeScript(`return document.querySelector('[aria-label="Next item"]').disabled;`), true);
      const opened = bench.opened().length;
      await boardClick('[data-tray-focus-viewer="link"]');
      await sleep(1500);
      assert.equal(bench.opened().length, opened, `a script link was opened: ${JSON.stringify(bench.opened())}`);

      // Back to the photo with the arrow key, then Escape leaves the viewer.
      await pressKey(Key.ARROW_LEFT);
      await pressKey(Key.ARROW_LEFT);
      await waitFor(async () => (await counter()) === '1 / 3', 3000, 'the photo focused again');
      await pressKey(Key.ESCAPE);
      await waitFor(async () => panelMode(driver()).then((mode) => mode === 'browse'), 3000, 'browse mode again');
    }],

    ['screenshots of the focus viewer on the board, light and dark, under a compositor', async () => {
      const stored = await storedTray();
      const image = leavesOf(stored).find((leaf) => leaf.type === 'image');
      // The pinned panel stands above the board's right side: a click on its handle puts it away.
      await driver().switchTo().window(session.main);
      xdotool(bench, 'mousemove', screen().width - 8, Math.round(screen().height / 2));
      await sleep(200);
      xdotool(bench, 'click', 1);
      await waitFor(async () => (await driver().executeScript(HANDLE_LABEL)) === 'Open Ombrelute', 5000, 'the panel closed');
      const compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
      try {
        await sleep(500);
        for (const theme of ['light', 'dark']) {
          await driver().switchTo().window(session.board);
          await driver().executeScript(`localStorage.setItem('ombrelute-theme', ${JSON.stringify(theme)});`);
          await driver().navigate().refresh();
          await waitFor(async () => driver().executeScript(BOARD_READY), 15000, 'the board page');
          await openBoardFocus(stored.id, image.id);
          await waitFor(async () => driver().executeScript(`const img = document.querySelector('[data-tray-focus-viewer="image"] img');
            return Boolean(img && img.complete && img.naturalWidth > 0);`), 8000, 'the full photo');
          // The photo's viewer in sight, the pointer off the board.
          xdotool(bench, 'mousemove', Math.round(screen().width / 2), screen().height - 5);
          await driver().executeScript(`document.querySelector('[data-tray-focus-viewer]').scrollIntoView({ block: 'end' });`);
          // On a loaded machine the window's picture trails the page by a second or more.
          await sleep(2500);
          const shown = await driver().executeScript(`const rect = document.querySelector('[data-tray-focus-viewer]').getBoundingClientRect();
            return rect.top >= 0 && rect.bottom <= window.innerHeight;`);
          assert.equal(shown, true, 'the viewer is not in sight');
          execFileSync('import', ['-window', 'root', path.join(artifacts, `tray-focus-viewer-${theme}.png`)], { env: bench.env });
        }
      } finally {
        compositor.kill('SIGTERM');
      }
    }],

    ['a tile dragged over its neighbour keeps its width and its pile, and the drop reorders the trays', async () => {
      await driver().switchTo().window(session.main);
      await pinOpen();
      await clickAt(await pointOf('[data-tray-add]'));
      await waitFor(async () => (await driver().executeScript(STORED_TRAYS)).length === 2, 5000, 'a second tray');
      const full = (await driver().executeScript(STORED_TRAYS)).find((tray) => tray.items.length > 0).id;
      const tile = `[data-tray-grid-item="${full}"]`;
      const shownOrder = () => driver().executeScript(`return [...document.querySelectorAll('[data-tray-grid-item]')].map((tile) => tile.getAttribute('data-tray-grid-item'));`);
      const tileStyle = () => driver().executeScript(`const tile = document.querySelector(arguments[0]);
        return { width: tile.getBoundingClientRect().width, lock: [tile.style.width, tile.style.minWidth, tile.style.maxWidth], moved: tile.style.transform };`, tile);
      // Dragged once in each theme: over to its neighbour's place, then back.
      await inEachTheme(async (theme) => {
        const order = await shownOrder();
        const { width } = await tileStyle();
        const from = await pointOf(tile);
        const to = await pointOf(`[data-tray-grid-item="${order.find((id) => id !== full)}"]`);
        let during = null;
        await mouseDrag(bench, from, to, async () => {
          await sleep(350);
          during = await tileStyle();
          execFileSync('import', ['-window', 'root', path.join(artifacts, `tray-tile-drag-${theme}.png`)], { env: bench.env });
        });
        assert.notEqual(during.moved, '', 'the tile did not follow the pointer');
        assert.deepEqual({ width: during.width, lock: during.lock }, { width, lock: Array(3).fill(`${width}px`) }, JSON.stringify(during));
        await waitFor(async () => JSON.stringify(await shownOrder()) === JSON.stringify([...order].reverse()), 4000, 'the trays reordered')
          .catch(async () => assert.fail(JSON.stringify({ before: order, after: await shownOrder() })));
        assert.deepEqual((await tileStyle()).lock, ['', '', ''], 'the lock stayed after the drop');
      });
    }],

    ['a tile resting under a drag whose last move entered its pile keeps its highlight until the drag leaves the window', async () => {
      if (session.main) await driver().switchTo().window(session.main);
      await pinOpen();
      const full = (await driver().executeScript(STORED_TRAYS)).find((tray) => tray.items.length > 0);
      const tile = `[data-tray-tile][data-tray-id="${full.id}"]`;
      const highlight = () => driver().executeScript(`const tile = document.querySelector(arguments[0]);
        return { over: tile.hasAttribute('data-drag-over'), border: getComputedStyle(tile).borderTopColor };`, tile);
      const to = await pointOf(`${tile} [data-tray-pile-card]:last-child`);
      const box = await driver().executeScript(`const rect = document.querySelector(arguments[0]).getBoundingClientRect();
        return { left: rect.left, top: rect.top, dpr: window.devicePixelRatio };`, tile);
      const window = panelWindow(bench, run());
      const padding = { x: window.x + Math.round((box.left + 6) * box.dpr), y: to.y };
      fs.mkdirSync(artifacts, { recursive: true });
      const compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
      let resting = null;
      try {
        await sleep(500);
        // The drag rests in the tile's padding, long enough for the page to hear it there; then its
        // last move goes onto the top card of the pile.
        const result = await dragOnto(bench, ['--text', 'Resting note', '<p>Resting note</p>'], padding, {
          beforeRelease: async () => {
            xdotool(bench, 'mousemove', padding.x, padding.y + 1);
            await sleep(300);
            xdotool(bench, 'mousemove', to.x, to.y);
            await sleep(400);
            resting = await highlight();
            execFileSync('import', ['-window', 'root', path.join(artifacts, 'tray-tile-resting-drag.png')], { env: bench.env });
            // Out of the window to the desktop's bottom left, below the board, where nothing takes it.
            const away = { x: 200, y: screen().height - 10 };
            for (let step = 1; step <= 10; step += 1) {
              xdotool(bench, 'mousemove', Math.round(to.x + ((away.x - to.x) * step) / 10), Math.round(to.y + ((away.y - to.y) * step) / 10));
              await sleep(40);
            }
            await waitFor(async () => !(await highlight()).over, 3000, 'the highlight gone once the drag left the window');
          },
        });
        assert.equal(result.failed, 'no-target', 'a drag let go on the desktop found a target');
      } finally {
        compositor.kill('SIGTERM');
      }
      assert.deepEqual(resting, { over: true, border: 'rgb(29, 78, 216)' });
      assert.equal((await driver().executeScript(STORED_TRAYS)).find((tray) => tray.id === full.id).items.length, full.items.length);
    }],

    ['without the driver: a right click on a tile shows no menu and reloads nothing, nor do a browser\'s keys; a text field\'s menu selects, copies and pastes', async () => {
      // Points taken with the page scrolled to its top, where the next start shows it.
      await pinOpen();
      await driver().executeScript(`document.querySelector('.ombrelute-scroll')?.scrollTo(0, 0);`);
      const full = (await driver().executeScript(STORED_TRAYS)).find((tray) => tray.items.length > 0);
      const boxes = await driver().executeScript(`const box = (selector) => {
          const rect = document.querySelector(selector).getBoundingClientRect();
          return { left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom };
        };
        return { tile: box(arguments[0]), add: box('[data-todo-add]'), dpr: window.devicePixelRatio, height: window.innerHeight };`,
      `[data-tray-tile][data-tray-id="${full.id}"]`);
      assert.ok(boxes.tile.bottom < boxes.height, `the tile is not in sight at the top: ${JSON.stringify(boxes)}`);
      const dataHome = run().env.XDG_DATA_HOME;
      await run().stop();
      session.run = bench.startProgram(binary, { env: { XDG_DATA_HOME: dataHome } });
      await waitFor(() => panelWindow(bench, run())?.mapped, 20000, 'the panel on screen');
      await waitFor(() => run().perfLines().some((line) => line.startsWith('js start')), 20000, 'the page running');
      await sleep(1500);
      const panel = panelWindow(bench, run());
      const at = (x, y) => ({ x: panel.x + Math.round(x * boxes.dpr), y: panel.y + Math.round(y * boxes.dpr) });
      const pageStarts = () => run().perfLines().filter((line) => line.startsWith('js start')).length;
      // The program's shown override-redirect windows bigger than a few pixels: a menu is one.
      const popups = () => {
        let ids = [];
        try {
          ids = xdotool(bench, 'search', '--onlyvisible', '--pid', run().pid(), '--name', '').trim().split('\n').filter(Boolean);
        } catch {
          return [];
        }
        return ids.filter((id) => {
          let info = '';
          try {
            info = execFileSync('xwininfo', ['-id', id], { env: bench.env, encoding: 'utf8' });
          } catch {
            return false;
          }
          const size = (label) => Number(info.match(new RegExp(`${label}:\\s*(\\d+)`))?.[1] ?? 0);
          return /Override Redirect State: yes/.test(info) && size('Width') > 20 && size('Height') > 20;
        });
      };
      const rightClick = async (point) => {
        xdotool(bench, 'mousemove', point.x, point.y);
        await sleep(250);
        xdotool(bench, 'click', 3);
        await sleep(800);
      };
      // Hovering the handle opens the panel; a click pins it.
      xdotool(bench, 'mousemove', screen().width - 8, Math.round(screen().height / 2));
      await sleep(1200);
      xdotool(bench, 'click', 1);
      await sleep(800);

      fs.mkdirSync(artifacts, { recursive: true });
      const compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
      try {
        await sleep(500);
        const starts = pageStarts();
        const before = popups();
        await rightClick(at((boxes.tile.left + boxes.tile.right) / 2, (boxes.tile.top + boxes.tile.bottom) / 2));
        execFileSync('import', ['-window', 'root', path.join(artifacts, 'tray-tile-right-click.png')], { env: bench.env });
        assert.deepEqual(popups().filter((id) => !before.includes(id)), [], 'a menu opened over the tile');
        // The web view's menu would take "r" for its Reload; the page takes none of these.
        for (const key of ['r', 'F5', 'ctrl+r', 'XF86Reload', 'alt+Left', 'XF86Back', 'BackSpace', 'alt+Right']) xdotool(bench, 'key', key);
        xdotool(bench, 'click', 8);
        xdotool(bench, 'click', 9);
        await sleep(1500);
        assert.equal(pageStarts(), starts, 'the page was loaded again');

        const addMiddle = (boxes.add.top + boxes.add.bottom) / 2;
        const field = at(boxes.add.right - 24, addMiddle);
        xdotool(bench, 'mousemove', field.x, field.y);
        await sleep(200);
        xdotool(bench, 'click', 1);
        await sleep(600);
        xdotool(bench, 'type', 'Harbour');
        await sleep(300);
        await rightClick(field);
        execFileSync('import', ['-window', 'root', path.join(artifacts, 'text-field-right-click.png')], { env: bench.env });
        assert.equal(popups().filter((id) => !before.includes(id)).length, 1, 'no menu in the text field');
        // Its entries by their access keys: Select All, Copy on the selected word, then Paste at the
        // end of the text, where a right click past the word puts the caret.
        xdotool(bench, 'key', 'a');
        await sleep(300);
        await rightClick(at(boxes.add.left + 30, addMiddle));
        xdotool(bench, 'key', 'c');
        await sleep(300);
        xdotool(bench, 'key', 'End');
        await rightClick(field);
        xdotool(bench, 'key', 'p');
        await sleep(300);
        xdotool(bench, 'key', 'Return');
        await waitFor(() => readSnapshot(run(), 'todos')?.data?.includes('"HarbourHarbour"'), 15000, 'the pasted task stored').catch(() =>
          assert.fail(`todos: ${readSnapshot(run(), 'todos')?.data}`));
      } finally {
        compositor.kill('SIGTERM');
      }
    }],
  ];

  return {
    name: 'program: tray section',
    available: fs.existsSync(binary),
    before: async () => {
      session.run = await bench.programSession(binary);
    },
    after: async () => {
      if (session.run) await session.run.stop();
    },
    tests,
  };
}

