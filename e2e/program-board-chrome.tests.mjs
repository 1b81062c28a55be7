// The integrated board's chrome in the real program: pointed at with the mouse, a sidebar badge
// shows its whole tooltip beside its row, over the main area, and the sidebar gains no horizontal
// scroll (captured under a compositor in light and dark, artifacts/board-badge-tooltip-*.png).
// The title strip of the maximized board: a real double click restores it; a press on it (a real
// one through the X test extension, or a synthetic one from the driver, which holds no button on
// the X server) leaves the window as it was, so that restore, close and reopen bring the board
// back at 960 x 720, not maximized, its button saying "Maximize".

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { screenPointOf } from './drag.mjs';
import { inPage, programGroup, sleep, waitFor } from './harness.mjs';
import { PAGE_READY } from './program-quit.tests.mjs';
import { xdotool } from './program-window.tests.mjs';

const BOARD_TITLE = '통합 보드';
const SHORTCUT = 'CommandOrControl+Shift+I';
const BOARD_READY = 'return Boolean(document.querySelector("[data-integrated-board]")) && Boolean(window.__ombreluteAutomation);';
const MAXIMIZE_BUTTON = 'return document.querySelector(\'[data-board-title-buttons] button[aria-label="Maximize"], [data-board-title-buttons] button[aria-label="Restore"]\')?.getAttribute("aria-label") ?? null;';

export function boardChromeTests(bench, artifacts) {
  return programGroup(bench, 'program: integrated board chrome', (session) => {
    const driver = () => session.run.driver;
    const handles = { main: null, board: null };
    const boardX = () => bench.x11Windows(session.run.pid(), BOARD_TITLE)[0] ?? null;
    const onBoard = () => driver().switchTo().window(handles.board);
    const onMain = () => driver().switchTo().window(handles.main);
    const pressShortcut = async () =>
      assert.equal(await bench.runToEnd(path.join(bench.buildDir, 'e2e/programs/ombrelute_press_keys'), [SHORTCUT]), 0);
    const maximizedX = () => {
      const id = boardX()?.id;
      if (!id) return false;
      const state = execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { env: bench.env, encoding: 'utf8' });
      return /_NET_WM_STATE_MAXIMIZED_VERT/.test(state) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(state);
    };
    const buttonLabel = async () => driver().executeScript(MAXIMIZE_BUTTON);
    const clickMaximizeButton = () => inPage(driver(), `setTimeout(() => document.querySelector('[data-board-title-buttons] button[aria-label="Maximize"], [data-board-title-buttons] button[aria-label="Restore"]').click(), 0);`);
    const maximize = async () => {
      await onBoard();
      assert.equal(await buttonLabel(), 'Maximize');
      await clickMaximizeButton();
      const { width, height } = bench.screenSize();
      await waitFor(() => maximizedX() && boardX()?.width === width && boardX()?.height === height, 5000, 'the board maximized');
      await waitFor(async () => (await buttonLabel()) === 'Restore', 3000, 'the button saying Restore');
    };
    const restoredAt960x720 = async (what) => {
      await waitFor(() => {
        const board = boardX();
        return board?.mapped && !maximizedX() && board.width === 960 && board.height === 720;
      }, 5000, what).catch(() => assert.fail(`${what}: the board is ${JSON.stringify(boardX())}, maximized ${maximizedX()}`));
      await waitFor(async () => (await buttonLabel()) === 'Maximize', 3000, `${what}: the button saying Maximize`)
        .catch(async () => assert.fail(`${what}: the button says ${await buttonLabel()}`));
    };
    // The middle of the title strip's left half: no button, no title text.
    const titleStripPoint = async () => {
      const point = await screenPointOf(driver(), '[data-integrated-board-chrome] header', boardX);
      const board = boardX();
      return { x: board.x + Math.round((point.x - board.x) / 2), y: point.y };
    };

    return [
      ['the shortcut opens the board', async () => {
        await waitFor(async () => driver().executeScript(PAGE_READY), 40000, 'the panel ready');
        handles.main = await driver().getWindowHandle();
        // Inbox todos, so the inbox badge shows.
        await inPage(driver(), `const map = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
          const todo = (id, text) => ({ id, text, completed: false, createdAt: Date.now(), updatedAt: Date.now() });
          map.inbox = [todo('e2e-badge-1', 'Sketch the spring garden plan'), todo('e2e-badge-2', 'Call the plumber'), ...(map.inbox || [])];
          window.__ombreluteAutomation.saveTodos(map);`);
        await sleep(500);
        await pressShortcut();
        await waitFor(() => boardX()?.mapped, 10000, 'the board on screen');
        await waitFor(async () => Boolean(handles.board = (await driver().getAllWindowHandles()).find((h) => h !== handles.main)),
          5000, 'the board\'s page');
        await onBoard();
        await waitFor(async () => driver().executeScript(BOARD_READY), 10000, 'the board page');
        await restoredAt960x720('the new board');
      }],

      ['a badge pointed at shows its whole tooltip beside its row, over the main area, in light and dark', async () => {
        const compositor = bench.spawn('xcompmgr', ['-n'], 'xcompmgr-chrome.log');
        try {
          await sleep(1500);
          fs.mkdirSync(artifacts, { recursive: true });
          for (const theme of ['light', 'dark']) {
            await onMain();
            await inPage(driver(), `localStorage.setItem('ombrelute-theme', ${JSON.stringify(theme)});`);
            await onBoard();
            await waitFor(async () => driver().executeScript(`return document.documentElement.classList.contains('dark') === ${theme === 'dark'};`),
              3000, `the ${theme} theme`);
            await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("nav [data-sidebar-badge]"));'),
              5000, 'the inbox badge');
            // The real pointer moves onto the inbox badge (the first badge of the sidebar).
            xdotool(bench, 'mousemove', 5, 5);
            await sleep(200);
            const badge = await screenPointOf(driver(), 'nav [data-sidebar-badge]', boardX);
            xdotool(bench, 'mousemove', badge.x, badge.y);
            await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[role=tooltip]"));'), 3000, 'the tooltip');
            const seen = await driver().executeScript(`const tip = document.querySelector('[role=tooltip]');
              const rect = tip.getBoundingClientRect();
              const hit = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
              const nav = document.querySelector('nav');
              const row = document.querySelector('nav [data-sidebar-badge]').closest('button').getBoundingClientRect();
              const main = document.querySelector('[data-integrated-board-sidebar]').getBoundingClientRect();
              return { text: tip.textContent, inside: Boolean(hit) && (hit === tip || tip.contains(hit)),
                scrollWidth: nav.scrollWidth, clientWidth: nav.clientWidth, left: rect.left, right: rect.right, width: window.innerWidth,
                rowRight: row.right, rowMiddle: row.top + row.height / 2, middle: rect.top + rect.height / 2, sidebarRight: main.right };`);
            assert.equal(seen.text, 'Inbox items (tasks · notes · trays)');
            assert.ok(seen.inside, `the tooltip's centre is covered: ${JSON.stringify(seen)}`);
            assert.equal(seen.scrollWidth, seen.clientWidth, 'the sidebar scrolls sideways');
            assert.ok(Math.abs(seen.left - (seen.rowRight + 8)) <= 1 && Math.abs(seen.middle - seen.rowMiddle) <= 1, JSON.stringify(seen));
            assert.ok(seen.right > seen.sidebarRight && seen.right <= seen.width, `not over the main area: ${JSON.stringify(seen)}`);
            await sleep(800);
            execFileSync('import', ['-window', 'root', path.join(artifacts, `board-badge-tooltip-${theme}.png`)], { env: bench.env });
            xdotool(bench, 'mousemove', 5, 5);
            await waitFor(async () => driver().executeScript('return !document.querySelector("[role=tooltip]");'), 3000, 'the tooltip gone');
          }
          await onMain();
          await inPage(driver(), `localStorage.setItem('ombrelute-theme', 'light');`);
        } finally {
          compositor.kill();
        }
      }],

      ['a real double click on the maximized board\'s title strip restores it', async () => {
        await maximize();
        const point = await titleStripPoint();
        xdotool(bench, 'mousemove', point.x, point.y);
        await sleep(200);
        xdotool(bench, 'click', '--repeat', 2, '--delay', 80, 1);
        await restoredAt960x720('after the double click');
      }],

      ...[
        ['a real press (the X test extension)', async () => {
          const point = await titleStripPoint();
          xdotool(bench, 'mousemove', point.x, point.y);
          await sleep(200);
          xdotool(bench, 'click', 1);
        }],
        ['a synthetic press moved while held (the driver)', async () => {
          const header = await driver().findElement({ css: '[data-integrated-board-chrome] h1' });
          await driver().actions({ async: true }).move({ origin: header }).press().move({ origin: header, x: 40, y: 0, duration: 100 })
            .move({ origin: header, x: 80, y: 0, duration: 100 }).release().perform();
        }],
      ].map(([kind, pressTitle]) => [`after ${kind} on the maximized title strip, restore, close and reopen give 960 x 720 and "Maximize"`, async () => {
        await maximize();
        await pressTitle();
        await sleep(600);
        assert.ok(maximizedX(), 'the press changed the maximized window');
        assert.equal(await buttonLabel(), 'Restore');
        await clickMaximizeButton();
        await restoredAt960x720('after the restore');
        // Closed with its own button (queued in the page: the window goes away), opened again.
        await inPage(driver(), 'setTimeout(() => document.querySelector("[data-board-close]").click(), 0);');
        await waitFor(() => boardX()?.mapped === false, 5000, 'the board hidden');
        await onMain();
        await pressShortcut();
        await waitFor(() => boardX()?.mapped, 5000, 'the board shown again');
        await onBoard();
        await restoredAt960x720('after the reopening');
      }]),
    ];
  });
}
