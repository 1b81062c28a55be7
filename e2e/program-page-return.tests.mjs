// A window is never left without its page, in the real program. The shared web process ends while
// the board stores 40 photos, and the web process that loads the pages again ends too, right after
// that reload: each window loads its page again after a short pause, each try logged, both windows
// draw their pages on screen again, and the panel says once how many photos were not saved, which
// with those in the tray make the 40 dropped. E2E_DROP_WINDOW=panel drops on the panel's tile instead.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { dragOnto, pinPanelOpen, screenPointOf } from './drag.mjs';
import { chooseBoardView, inPage, openBoardWindow, programGroup, sleep, waitFor } from './harness.mjs';
import { webProcesses } from './program-board.tests.mjs';
import { makeNoisyPhotos } from './program-drops.tests.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';
import { BOARD_OPTIONS, photoCount, seedTrays, todayKey } from './program-tray-import-safety.tests.mjs';

const STORED_TRAYS = `return JSON.parse(localStorage.getItem('om_trays_v1') || '[]');`;
const WINDOWS = ['main', 'integrated-board'];

export function pageReturnTests(bench, artifacts) {
  return programGroup(bench, 'program: page return', (session) => {
    const driver = () => session.run.driver;
    const where = process.env.E2E_DROP_WINDOW === 'panel' ? 'panel' : 'board';
    const trayId = 'e2e-cap-tray';
    const readJournal = () => {
      try {
        return JSON.parse(fs.readFileSync(path.join(session.run.appData, 'tray-assets', 'drop-journal.json'), 'utf8'));
      } catch {
        return { batches: [], entries: [] };
      }
    };
    const boardX = () => bench.x11Windows(session.run.pid(), BOARD_OPTIONS.title)[0] ?? null;
    // The shell's own lines (its standard error reaches the driver's log) since `from`.
    const shellLog = path.join(bench.root, 'webdriver.log');
    const shellLines = (from) => fs.readFileSync(shellLog, 'utf8').slice(from).split('\n')
      .map((line) => line.match(/(the page of window .*)$/)?.[1]).filter(Boolean);
    // The colours the screen shows in `box`: one while a window shows its empty background.
    const coloursIn = (box, name) => {
      const file = path.join(artifacts, name);
      execFileSync('import', ['-window', 'root', '-crop', `${box.width}x${box.height}+${box.x}+${box.y}`, '+repage', file], { env: bench.env });
      return Number(execFileSync('identify', ['-format', '%k', file], { env: bench.env, encoding: 'utf8' }));
    };
    const drawn = async (boxOf, name) => {
      let colours = 0;
      await waitFor(() => (colours = coloursIn(boxOf(), name)) > 64, 60000, `${name} drawn`)
        .catch(() => assert.fail(`${name}: ${colours} colours; ${shellLines(0).join(' | ')}`));
    };

    return [
      ['the web process ended during a drop and again right after the reload: both windows draw their pages again and the panel says once how many were not saved', async () => {
        await waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the panel ready');
        const main = await driver().getWindowHandle();
        const today = (await inPage(driver(), todayKey)).value;
        await inPage(driver(), `window.__ombreluteAutomation.trays.saveTrays(${JSON.stringify(seedTrays(today, Date.now()))});`);
        const { boardHandle } = await openBoardWindow(driver(), BOARD_OPTIONS);
        const before = photoCount(await driver().executeScript(STORED_TRAYS), trayId);

        const photos = makeNoisyPhotos(fs.mkdtempSync(path.join(bench.root, 'page-return-')), 40);
        const batchesBefore = new Set(readJournal().batches.map((each) => each.batchId));
        const batch = () => readJournal().batches.find((each) => !batchesBefore.has(each.batchId) && each.planned === 40);
        if (where === 'board') {
          await driver().switchTo().window(boardHandle);
          await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-integrated-board]"));'), 15000, 'the board page');
          await chooseBoardView(driver(), 'trays-recent');
          await inPage(driver(), "await window.__OMBRELUTE_IPC__.invoke('focus_integrated_board_window');");
          await waitFor(() => boardX()?.mapped, 5000, 'the board on screen');
          await dragOnto(bench, ['--files', ...photos], await screenPointOf(driver(), `[data-board-tray="${trayId}"] [data-tray-tile]`, boardX));
        } else {
          await inPage(driver(), "await window.__OMBRELUTE_IPC__.invoke('focus_integrated_board_window');");
          await waitFor(() => boardX()?.mapped, 5000, 'the board on screen');
          await driver().switchTo().window(main);
          await pinPanelOpen(bench, driver());
          await dragOnto(bench, ['--files', ...photos], await screenPointOf(driver(), `[data-tray-tile][data-tray-id="${trayId}"]`,
            () => panelWindow(bench, session.run)));
        }
        await waitFor(() => (batch()?.done ?? 0) >= 5, 60000, `the ${where} storing the photos`);

        // The driver's session ends with the web process: from here on the program's files, its
        // logs and the screen tell what happens.
        const logFrom = fs.statSync(shellLog).size;
        const linesBefore = session.run.perfLines().length;
        const first = webProcesses(session.run.pid());
        assert.equal(first.length, 1, 'one web process for both pages');
        process.kill(first[0], 'SIGKILL');
        let second = [];
        await waitFor(() => (second = webProcesses(session.run.pid()).filter((pid) => pid !== first[0])).length > 0, 10000, 'a new web process');
        // Ended again right after the reload, as a page that crashes its web process would, once
        // the panel's page runs in it (WebKit ends the whole program when a web process it starts
        // ends before it has said who it is); E2E_SECOND_END_AFTER_MS waits that much longer.
        await waitFor(() => session.run.perfLines().slice(linesBefore).some((line) => line.startsWith('js start ')), 20000, 'the panel\'s page running again');
        await sleep(Number(process.env.E2E_SECOND_END_AFTER_MS) || 0);
        for (const pid of second) process.kill(pid, 'SIGKILL');
        const ends = (label) => shellLines(logFrom).filter((line) => line.startsWith(`the page of window "${label}" ended`)).length;
        await waitFor(() => WINDOWS.every((label) => ends(label) === 2), 10000, 'both pages ended twice')
          .catch(() => assert.fail(shellLines(logFrom).join(' | ')));
        await waitFor(() => !batch(), 30000, 'the drop settled').catch(() => assert.fail(JSON.stringify(readJournal().batches)));

        // Both windows draw their pages: the board where it stands (its left part, which the
        // panel never covers), the panel opened by its handle.
        fs.mkdirSync(artifacts, { recursive: true });
        await drawn(() => ({ ...boardX(), width: 400 }), `page-return-board-${where}.png`);
        const { width, height } = bench.screenSize();
        execFileSync('xdotool', ['mousemove', String(width - 8), String(Math.round(height / 2))], { env: bench.env });
        await drawn(() => {
          const panel = panelWindow(bench, session.run);
          return { ...panel, x: panel.x + panel.width - 280, width: 280 };
        }, `page-return-panel-${where}.png`);
        const compositor = bench.spawn('xcompmgr', ['-n'], `xcompmgr-page-return-${where}.log`);
        try {
          await sleep(1500);
          execFileSync('import', ['-window', 'root', path.join(artifacts, `page-return-after-two-ends-${where}.png`)], { env: bench.env });
        } finally {
          compositor.kill();
        }
        const since = () => session.run.perfLines().slice(linesBefore);
        const told = () => since().filter((line) => /^js tray-drop-told kind=interrupted /.test(line));
        await waitFor(() => told().length > 0, 30000, 'the not-saved toast shown in the panel')
          .catch(() => assert.fail(since().filter((line) => /tray-drop|drop-journal/.test(line)).join(' | ')));

        // Long enough for a second settle or a second telling to show itself.
        await sleep(4000);
        const settles = since().filter((line) => /^js tray-drop-recover entries=/.test(line) && !/interrupted=0 /.test(line));
        assert.equal(settles.length, 1, `settled once: ${settles.join(' | ')}`);
        const notSaved = Number(settles[0].match(/interrupted=(\d+)/)[1]);
        assert.ok(notSaved > 0 && notSaved < 40, settles[0]);
        assert.equal(told().length, 1, `told once: ${told().join(' | ')}`);
        assert.match(told()[0], new RegExp(`^js tray-drop-told kind=interrupted count=${notSaved}( |$)`));
        assert.deepEqual(readJournal().notices ?? [], [], 'nothing left to tell');
        // Each end and each try logged.
        const logged = shellLines(logFrom);
        for (const label of WINDOWS) {
          const mine = logged.filter((line) => line.startsWith(`the page of window "${label}" `));
          assert.deepEqual(mine, [`the page of window "${label}" ended (crash); it is loaded again`,
            `the page of window "${label}" is loaded again (try 1)`,
            `the page of window "${label}" ended again right after a reload (crash, 1 in a row); it is loaded again in 1 s`,
            `the page of window "${label}" is loaded again (try 2)`]);
        }
        console.log(`# ${where}: ${settles[0]} | ${told()[0]} | ${logged.join(' | ')}`);

        // The photos the tray holds, read by the next run: with those not saved, the 40 dropped.
        const dataHome = session.run.env.XDG_DATA_HOME;
        await bench.clickTrayItem('종료|Quit');
        assert.equal(await session.run.ended(10000), 0);
        await session.run.stop();
        session.run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'), { env: { XDG_DATA_HOME: dataHome } });
        await waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the panel ready');
        const inTray = photoCount(await driver().executeScript(STORED_TRAYS), trayId) - before;
        assert.equal(inTray + notSaved, 40, `${inTray} in the tray, ${notSaved} not saved`);
      }],
    ];
  });
}
