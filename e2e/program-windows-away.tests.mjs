// A window that waits for its page to show it, or that cannot draw, still gets its page, in the real
// program. A web process ended before a window's page first showed the window: the page loads again
// and shows it, the panel at start as the board when first opened; a panel page that hangs before
// it shows the panel has its web process ended and comes back. A board minimized or on another
// desktop when its web process ends keeps waiting, with nothing ended meanwhile, and draws its page
// once it is back. And a board minimized during its first load never ends the panel's page, so a
// drop on the panel runs to its end.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { dragOnto, pinPanelOpen, screenPointOf } from './drag.mjs';
import { inPage, programGroup, sleep, waitFor } from './harness.mjs';
import { catchNewWebProcesses, pageWatch } from './page-return.mjs';
import { webProcesses } from './program-board.tests.mjs';
import { makeNoisyPhotos } from './program-drops.tests.mjs';
import { readTrace } from './program-panel.tests.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';
import { BOARD_OPTIONS, photoCount, seedTrays, todayKey } from './program-tray-import-safety.tests.mjs';

const STORED_TRAYS = `return JSON.parse(localStorage.getItem('om_trays_v1') || '[]');`;
const STALLS = /did not (reach its web process|commit|draw)/;

export function windowsAwayTests(bench, artifacts) {
  return programGroup(bench, 'program: windows that wait for their page or cannot draw', (session) => {
    const binary = path.join(bench.buildDir, 'src/app/ombrelute');
    const driver = () => session.run.driver;
    const watch = pageWatch(bench, session, artifacts);
    const { logSize, shellLines, drawn, composited, boardX, showBoard } = watch;
    const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env: bench.env });
    const restart = async () => {
      await session.run.stop();
      session.run = await bench.programSession(binary);
      await waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the panel ready');
    };
    const boardLines = (from) => shellLines(from).filter((line) => line.startsWith('the page of window "integrated-board" '));

    return [
      ['the first web process ended before the panel\'s page was ready: the page loads again and shows the panel', async () => {
        // A run of its own, without the driver, which would need the first page; the group's run
        // would take it as a second launch.
        await session.run.stop();
        const log = path.join(bench.root, 'panel-start.log');
        const own = { run: bench.startProgram(binary, { log }) };
        try {
          const { shellLines: lines, panelDrawn } = pageWatch(bench, own, artifacts, log);
          const first = await catchNewWebProcesses(own.run, [], 1);
          for (const pid of first.pids) process.kill(pid, 'SIGKILL');
          first.resume();
          assert.ok(!panelWindow(bench, own.run)?.mapped, 'the panel was not shown before its page was ready');
          const started = Date.now();
          await panelDrawn('panel-after-its-first-page-ended.png', 60000);
          const mine = lines(0).filter((line) => line.startsWith('the page of window "main" '));
          assert.deepEqual(mine.slice(0, 2), [
            'the page of window "main" ended again right after a reload (crash, 1 in a row); it is loaded again in 1 s',
            'the page of window "main" is loaded again (try 2)']);
          console.log(`# the panel drawn ${Date.now() - started} ms after its first web process ended | ${mine.join(' | ')}`);
          await composited('panel-after-its-first-page-ended-screen');
        } finally {
          await own.run.stop();
        }
      }],

      ['a panel page that hangs before it shows the panel has its web process ended: the page loads again and shows the panel', async () => {
        await session.run.stop();
        const log = path.join(bench.root, 'panel-hang.log');
        const trace = path.join(bench.root, 'panel-hang-trace.txt');
        const own = { run: bench.startProgram(binary, { log, env: { OMBRELUTE_STARTUP_TRACE: trace } }) };
        let hung = null;
        try {
          const { shellLines: lines, panelDrawn } = pageWatch(bench, own, artifacts, log);
          // The page has committed and runs its first script; it hangs before it reports ready.
          await waitFor(() => 'first-script' in readTrace(trace), 20000, 'the page\'s first script');
          [hung] = webProcesses(own.run.pid());
          process.kill(hung, 'SIGSTOP');
          assert.ok(!panelWindow(bench, own.run)?.mapped, 'the panel was not shown before its page hung');
          await panelDrawn('panel-after-its-page-hung.png', 120000);
          const mine = lines(0).filter((line) => line.startsWith('the page of window "main" '));
          assert.equal(mine[0], 'the page of window "main" did not show its window in 30 s; its web process is ended', mine.join(' | '));
          console.log(`# ${mine.join(' | ')}`);
        } finally {
          try {
            if (hung) process.kill(hung, 'SIGKILL');
          } catch {
            // ended by the program, as it should be
          }
          await own.run.stop();
        }
      }],

      ['the board\'s first web process ended before its page showed it: the page loads again and shows the board', async () => {
        await restart();
        const logFrom = logSize();
        const shared = webProcesses(session.run.pid());
        assert.equal(shared.length, 1, 'one web process for both pages');
        // The board as the panel's page makes it, hidden until a page shows it, without the maker's
        // show, which the ended page would never have made; ended as soon as it is made.
        const created = await inPage(driver(), `return await window.__OMBRELUTE_IPC__.invoke('plugin:webview|create_webview_window',
          ${JSON.stringify({ options: { label: 'integrated-board', url: '/integrated-board', ...BOARD_OPTIONS } })});`);
        assert.equal(created.error, undefined);
        process.kill(shared[0], 'SIGKILL');
        assert.ok(!boardX()?.mapped, 'the board was not shown before its web process ended');
        const started = Date.now();
        await drawn(() => boardX() && { ...boardX(), width: 400 }, 'board-after-its-first-page-ended.png');
        const mine = boardLines(logFrom);
        assert.ok(mine.length > 0 && !mine.some((line) => line.endsWith('when the window can draw')), mine.join(' | '));
        console.log(`# the board drawn ${Date.now() - started} ms after its first web process ended | ${mine.join(' | ')}`);
      }],

      ['a board minimized or on another desktop keeps its page away and draws it once back, with nothing ended meanwhile', async () => {
        await restart();
        await (await showBoard()).lasted();
        const ways = [
          ['minimized', (id) => xdotool('windowminimize', id), (id) => xdotool('windowactivate', id)],
          ['on another desktop', (id) => xdotool('set_desktop_for_window', id, 1), (id) => xdotool('set_desktop_for_window', id, 0)],
        ];
        for (const [way, putAway, bringBack] of ways) {
          const id = boardX().id;
          putAway(id);
          await waitFor(() => !boardX()?.mapped, 5000, `the board ${way}`);
          const logFrom = logSize();
          for (const pid of webProcesses(session.run.pid())) process.kill(pid, 'SIGKILL');
          await watch.panelDrawn(`panel-while-the-board-is-${way.replace(/ /g, '-')}.png`);
          // Past the time a load has to draw: a page loaded into a window that cannot draw would be
          // ended by now.
          await sleep(35000);
          const away = shellLines(logFrom);
          assert.ok(!away.some((line) => STALLS.test(line)), `${way}: ${away.join(' | ')}`);
          assert.deepEqual(boardLines(logFrom), [
            'the page of window "integrated-board" ended (crash); it is loaded again when the window can draw'], way);
          bringBack(id);
          const back = Date.now();
          await drawn(() => boardX() && { ...boardX(), width: 400 }, `board-back-from-${way.replace(/ /g, '-')}.png`, 20000);
          console.log(`# ${way}: drawn ${Date.now() - back} ms after coming back | ${shellLines(logFrom).join(' | ')}`);
        }
        await composited('board-back-from-another-desktop-screen');
      }],

      ['a board minimized during its first load ends no page: a 40-photo drop on the panel runs to its end, nothing told', async () => {
        await restart();
        const trayId = 'e2e-cap-tray';
        const today = (await inPage(driver(), todayKey)).value;
        await inPage(driver(), `window.__ombreluteAutomation.trays.saveTrays(${JSON.stringify(seedTrays(today, Date.now()))});`);
        const before = photoCount(await driver().executeScript(STORED_TRAYS), trayId);
        const photos = makeNoisyPhotos(fs.mkdtempSync(path.join(bench.root, 'windows-away-')), 40);
        await pinPanelOpen(bench, driver());
        const logFrom = logSize();
        const linesBefore = session.run.perfLines().length;

        // Made, shown as its maker shows it, and minimized before its page has drawn.
        const created = await inPage(driver(), `await window.__OMBRELUTE_IPC__.invoke('plugin:webview|create_webview_window',
          ${JSON.stringify({ options: { label: 'integrated-board', url: '/integrated-board', ...BOARD_OPTIONS } })});
          return await window.__OMBRELUTE_IPC__.invoke('focus_integrated_board_window');`);
        assert.equal(created.error, undefined);
        const openedAt = Date.now();
        await waitFor(() => boardX()?.mapped, 5000, 'the board on screen');
        xdotool('windowminimize', boardX().id);
        await waitFor(() => !boardX()?.mapped, 5000, 'the board minimized');
        // The drop runs across the moment the board's load has had its 30 s.
        await sleep(Math.max(0, openedAt + 20000 - Date.now()));
        await dragOnto(bench, ['--files', ...photos], await screenPointOf(driver(), `[data-tray-tile][data-tray-id="${trayId}"]`,
          () => panelWindow(bench, session.run)));
        await waitFor(async () => photoCount(await driver().executeScript(STORED_TRAYS), trayId) - before >= 40, 180000,
          'the 40 photos in the tray');
        await sleep(Math.max(0, openedAt + 35000 - Date.now()));

        const since = session.run.perfLines().slice(linesBefore);
        assert.deepEqual(since.filter((line) => /tray-drop-told|tray-drop-recover/.test(line)), [], 'nothing told');
        assert.ok(!shellLines(logFrom).some((line) => / ended /.test(line) || STALLS.test(line)), shellLines(logFrom).join(' | '));
        assert.equal(photoCount(await driver().executeScript(STORED_TRAYS), trayId) - before, 40);
        console.log(`# the drop ended ${Date.now() - openedAt} ms after the board was opened`);
      }],
    ];
  });
}
