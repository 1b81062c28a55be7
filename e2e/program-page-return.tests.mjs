// A window is never left without its page, in the real program. The shared web process ends while
// the board stores 40 photos, and the web process that loads the pages again ends too, before the
// reload commits: each window loads its page again after a short pause, each try logged, both
// windows draw their pages on screen again, and the panel says once how many photos were not saved,
// which with those in the tray make the 40 dropped. E2E_DROP_WINDOW=panel drops on the panel's tile
// instead. And a web process that never takes the reload is ended once the pages' time to draw is
// up, which brings both pages back.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { dragOnto, pinPanelOpen, screenPointOf } from './drag.mjs';
import { chooseBoardView, inPage, programGroup, sleep, waitFor } from './harness.mjs';
import { catchNewWebProcesses, pageWatch } from './page-return.mjs';
import { webProcesses } from './program-board.tests.mjs';
import { makeNoisyPhotos } from './program-drops.tests.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';
import { photoCount, seedTrays, todayKey } from './program-tray-import-safety.tests.mjs';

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
    const { logSize, shellLines, coloursIn, composited, boardX, bothDrawn, showBoard } = pageWatch(bench, session, artifacts);

    return [
      ['the web process ended during a drop and again right after the reload: both windows draw their pages again and the panel says once how many were not saved', async () => {
        await waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the panel ready');
        const today = (await inPage(driver(), todayKey)).value;
        await inPage(driver(), `window.__ombreluteAutomation.trays.saveTrays(${JSON.stringify(seedTrays(today, Date.now()))});`);
        const { mainHandle: main, boardHandle, lasted } = await showBoard();
        await lasted();
        const before = photoCount(await driver().executeScript(STORED_TRAYS), trayId);

        const photos = makeNoisyPhotos(fs.mkdtempSync(path.join(bench.root, 'page-return-')), 40);
        const batchesBefore = new Set(readJournal().batches.map((each) => each.batchId));
        const batch = () => readJournal().batches.find((each) => !batchesBefore.has(each.batchId) && each.planned === 40);
        if (where === 'board') {
          await driver().switchTo().window(boardHandle);
          await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-integrated-board]"));'), 15000, 'the board page');
          await chooseBoardView(driver(), 'trays-recent');
          await dragOnto(bench, ['--files', ...photos], await screenPointOf(driver(), `[data-board-tray="${trayId}"] [data-tray-tile]`, boardX));
        } else {
          await driver().switchTo().window(main);
          await pinPanelOpen(bench, driver());
          await dragOnto(bench, ['--files', ...photos], await screenPointOf(driver(), `[data-tray-tile][data-tray-id="${trayId}"]`,
            () => panelWindow(bench, session.run)));
        }
        await waitFor(() => (batch()?.done ?? 0) >= 5, 60000, `the ${where} storing the photos`);

        // The driver's session ends with the web process: from here on the program's files, its
        // logs and the screen tell what happens.
        const logFrom = logSize();
        const linesBefore = session.run.perfLines().length;
        const first = webProcesses(session.run.pid());
        assert.equal(first.length, 1, 'one web process for both pages');
        process.kill(first[0], 'SIGKILL');
        // Ended again before the reload committed, as a page that crashes its web process as it
        // starts would.
        const second = await catchNewWebProcesses(session.run, first, WINDOWS.length);
        for (const pid of second.pids) process.kill(pid, 'SIGKILL');
        second.resume();
        const ends = (label) => shellLines(logFrom).filter((line) => line.startsWith(`the page of window "${label}" ended`)).length;
        await waitFor(() => WINDOWS.every((label) => ends(label) === 2), 10000, 'both pages ended twice')
          .catch(() => assert.fail(shellLines(logFrom).join(' | ')));
        await waitFor(() => !batch(), 30000, 'the drop settled').catch(() => assert.fail(JSON.stringify(readJournal().batches)));

        await bothDrawn(`page-return-after-two-ends-${where}`);
        const since = () => session.run.perfLines().slice(linesBefore);
        const told = () => since().filter((line) => /^js tray-drop-told kind=interrupted /.test(line));
        await waitFor(() => told().length > 0, 30000, 'the not-saved toast shown in the panel')
          .catch(() => assert.fail(since().filter((line) => /tray-drop|drop-journal/.test(line)).join(' | ')));

        // Long enough for a second settle or a second telling to show itself. The count is the told
        // one: a page that ends soon after its settle has not logged the settle.
        await sleep(4000);
        assert.equal(told().length, 1, `told once: ${told().join(' | ')}`);
        const notSaved = Number(told()[0].match(/^js tray-drop-told kind=interrupted count=(\d+)( |$)/)?.[1]);
        assert.ok(notSaved > 0 && notSaved < 40, told()[0]);
        const settles = since().filter((line) => /^js tray-drop-recover entries=/.test(line) && !/interrupted=0 /.test(line));
        assert.ok(settles.length <= 1, `settled once: ${settles.join(' | ')}`);
        for (const settle of settles) assert.match(settle, new RegExp(` interrupted=${notSaved}( |$)`));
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
        console.log(`# ${where}: ${settles.join(' | ')} | ${told()[0]} | ${logged.join(' | ')}`);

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

      ['a web process that never takes the reload is ended once the time to draw is up: both windows draw their pages again', async () => {
        await session.run.stop();
        session.run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
        await waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the panel ready');
        await (await showBoard()).lasted();
        const logFrom = logSize();
        const first = webProcesses(session.run.pid());
        assert.equal(first.length, 1, 'one web process for both pages');
        process.kill(first[0], 'SIGKILL');
        // The new web processes stop before the program has handed them the reloads.
        const second = await catchNewWebProcesses(session.run, first, WINDOWS.length);
        try {
          for (const pid of second.pids) process.kill(pid, 'SIGSTOP');
          second.resume();
          // Meanwhile the board shows its empty background, nothing of its ended page.
          await sleep(2000);
          fs.mkdirSync(artifacts, { recursive: true });
          assert.equal(coloursIn({ ...boardX(), width: 400 }, 'page-return-during-a-stalled-load-board.png'), 1);
          await composited('page-return-during-a-stalled-load');
          const tries = (label) => shellLines(logFrom).filter((line) => line.startsWith(`the page of window "${label}" is loaded again (try `));
          await waitFor(() => WINDOWS.every((label) => tries(label).length === 2), 60000, 'both pages loaded a second time')
            .catch(() => assert.fail(shellLines(logFrom).join(' | ')));
          await bothDrawn('page-return-after-a-stalled-load');
          assert.equal(session.run.exitCode(), null, 'the program still runs');
          const left = webProcesses(session.run.pid());
          assert.ok(second.pids.every((pid) => !left.includes(pid)), 'the stalled web processes ended');

          // Each window's time ran out, and it ended its own web process.
          const logged = shellLines(logFrom);
          for (const label of WINDOWS) {
            assert.deepEqual(logged.filter((line) => line.startsWith(`the page of window "${label}" `)), [
              `the page of window "${label}" ended (crash); it is loaded again`,
              `the page of window "${label}" is loaded again (try 1)`,
              `the page of window "${label}" did not reach its web process in 30 s; its web process is ended`,
              `the page of window "${label}" ended again right after a reload (ended for a stalled load, 1 in a row); it is loaded again in 1 s`,
              `the page of window "${label}" is loaded again (try 2)`]);
          }
          console.log(`# ${logged.join(' | ')}`);
        } finally {
          for (const pid of second.pids) {
            try {
              process.kill(pid, 'SIGKILL');
            } catch {
              // ended by the program, as it should be
            }
          }
        }
      }],
    ];
  });
}
