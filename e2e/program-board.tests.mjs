// The integrated board's window in the real program: created hidden from the panel's page, shown
// by its first raise, hidden by its close request while the program keeps running (the panel's
// page hears "ombrelute-integrated-board-closed"), brought back by focus as the same window;
// always-on-top only while focused, with the panel stacked above it, also after a click into the
// board and after a drag by its title; a board page that paints late takes no focus back. And the
// session monitor: a panel page stopped with SIGSTOP for 7 s is reported silent once, and the
// program goes on.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { dragWindowBy, screenPointOf } from './drag.mjs';
import { inPage, openBoardWindow, programGroup, sleep, waitFor } from './harness.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';
import { activeWindow, startWitness, xdotool } from './program-window.tests.mjs';

const invoke = (cmd, args) => `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`;

// The window options the panel's page creates the board with.
const BOARD_OPTIONS = {
  label: 'integrated-board', url: '/integrated-board', title: '통합 보드', width: 960, height: 720,
  resizable: true, fullscreen: false, focus: true, visible: false, decorations: false, devtools: false,
  transparent: true,
};

function xprop(bench, ...args) {
  return execFileSync('xprop', args, { env: bench.env, encoding: 'utf8' });
}

// The board's X window: the program's window titled as the board.
function boardWindow(bench, run) {
  return bench.x11Windows(run.pid(), BOARD_OPTIONS.title)[0] ?? null;
}

function keptAbove(bench, id) {
  return /_NET_WM_STATE_ABOVE/.test(xprop(bench, '-id', id, '_NET_WM_STATE'));
}

// Client windows bottom to top.
function stacking(bench) {
  const text = xprop(bench, '-root', '_NET_CLIENT_LIST_STACKING');
  return [...text.matchAll(/0x[0-9a-f]+/g)].map(([id]) => Number(id));
}

// Waits until the board is kept above with the panel stacked over it; fails with what was seen.
async function pinnedWithThePanelAbove(bench, boardId, panelId, what) {
  let seen = '';
  const held = await waitFor(() => {
    const order = stacking(bench);
    const above = keptAbove(bench, `0x${boardId.toString(16)}`);
    seen = `kept above ${above}, stacking ${order.map((id) => id.toString(16))}`;
    return above && order.indexOf(panelId) > order.indexOf(boardId);
  }, 3000, what).then(() => true, () => false);
  assert.ok(held, `${what}: ${seen} (board ${boardId.toString(16)}, panel ${panelId.toString(16)})`);
}

export function webProcesses(pid) {
  let children = '';
  try {
    children = execFileSync('ps', ['-o', 'pid=,comm=', '--ppid', String(pid)], { encoding: 'utf8' });
  } catch (error) {
    // ps lists nothing, and fails, while the program has no child yet.
    if (error.status !== 1) throw error;
  }
  return children
    .split('\n').map((line) => line.trim().split(/\s+/)).filter(([, comm]) => comm?.startsWith('WebKitWebProces'))
    .map(([child]) => Number(child));
}

export function boardTests(bench) {
  return programGroup(bench, 'program: integrated board window', (session) => {
    const run = () => session.run;
    return [
      ['the board is created hidden, raised above with the panel on top, hidden by its close request and brought back', async () => {
        await waitFor(async () => run().driver.executeScript(PAGE_READY), 10000, 'the page ready');
        await inPage(run().driver, `window.__boardClosed = 0;
          window.addEventListener('ombrelute-integrated-board-closed', () => { window.__boardClosed += 1; }); return null;`);
        const handles = await openBoardWindow(run().driver, BOARD_OPTIONS);
        let boardX = null;
        await waitFor(() => (boardX = boardWindow(bench, run())) !== null, 5000, 'the board\'s X window');
        assert.equal(boardX.mapped, false, 'the board was created shown');

        assert.deepEqual(await inPage(run().driver, invoke('enable_integrated_board_native_shadow')), { value: null });
        await waitFor(() => boardWindow(bench, run())?.mapped, 5000, 'the board shown');
        await waitFor(() => activeWindow(bench) === Number(boardX.id), 3000, 'the board focused');
        await waitFor(() => keptAbove(bench, boardX.id), 3000, 'the board kept above');
        assert.equal(webProcesses(run().pid()).length, 1, 'the board has a web process of its own');
        const panelId = Number(panelWindow(bench, run()).id);
        // The panel is put back above the board whenever the window manager stacks the board over
        // it, which it does a moment after the raise.
        let order = [];
        const panelAbove = await waitFor(() => {
          order = stacking(bench);
          return order.indexOf(panelId) > order.indexOf(Number(boardX.id));
        }, 3000, 'the panel above the board').then(() => true, () => false);
        assert.ok(panelAbove, `the panel is not above the board in ${order.map((id) => id.toString(16))}`);

        // Another program takes the focus: the board drops always-on-top.
        const witness = await startWitness(bench, '200x200+50+50');
        try {
          xdotool(bench, 'windowactivate', '--sync', witness.id);
          await waitFor(() => !keptAbove(bench, boardX.id), 3000, 'the board no longer kept above');
          // A board page that paints only now (as on a slow machine) leaves the focus where the user
          // put it: its first show finds the window already up.
          await run().driver.switchTo().window(handles.boardHandle);
          try {
            await run().driver.navigate().refresh();
            await waitFor(async () => run().driver.executeScript('return Boolean(document.querySelector("[data-integrated-board]"));'),
              10000, 'the board page painted again');
            await sleep(1000);
          } finally {
            await run().driver.switchTo().window(handles.mainHandle);
          }
          assert.equal(activeWindow(bench), Number(witness.id), 'the board took the focus back');
          assert.ok(!keptAbove(bench, boardX.id), 'the board pinned on top again');
        } finally {
          witness.stop();
        }

        // The window manager's close (as the title bar's close button would ask) hides the board.
        // Asked again each second while the board stays mapped: in full runs the board now and then
        // stayed mapped after the first request, sent just as the witness window went away.
        let asked = 0;
        await waitFor(() => {
          if (boardWindow(bench, run())?.mapped === false) return true;
          if (Date.now() - asked > 1000) {
            execFileSync('wmctrl', ['-i', '-c', boardX.id], { env: bench.env });
            asked = Date.now();
          }
          return false;
        }, 5000, 'the board hidden');
        assert.equal(run().exitCode(), null);
        await waitFor(async () => (await inPage(run().driver, 'return window.__boardClosed;')).value === 1, 3000,
          'the panel told of the session end');
        const labels = await inPage(run().driver, invoke('plugin:window|get_all_windows'));
        assert.ok(labels.value.includes('integrated-board'), JSON.stringify(labels));

        assert.deepEqual(await inPage(run().driver, invoke('focus_integrated_board_window')), { value: null });
        await waitFor(() => boardWindow(bench, run())?.mapped, 5000, 'the board shown again');
        assert.equal(boardWindow(bench, run()).id, boardX.id, 'the board is another window');
        await waitFor(() => keptAbove(bench, boardX.id), 3000, 'the board kept above again');
        await waitFor(() => {
          const again = stacking(bench);
          return again.indexOf(panelId) > again.indexOf(Number(boardX.id));
        }, 3000, 'the panel above the board again');

        assert.deepEqual(await inPage(run().driver, invoke('hide_integrated_board_window')), { value: null });
        await waitFor(() => boardWindow(bench, run())?.mapped === false, 5000, 'the board hidden by the command');
        await waitFor(async () => (await inPage(run().driver, 'return window.__boardClosed;')).value === 2, 3000,
          'the second session end');
      }],

      // Whatever raises the board once it is up, the panel ends above it: the board's page focusing
      // its own window (as it does once it has drawn), a click into it (the window manager raises a
      // window clicked into above the others of its layer), a drag by its title (for which the
      // window manager takes the focus until the button is let go).
      ['the board raised by its page, by a click and by a drag by its title stays on top with the panel above it', async () => {
        const driver = run().driver;
        const mainHandle = await driver.getWindowHandle();
        assert.deepEqual(await inPage(driver, invoke('focus_integrated_board_window')), { value: null });
        await waitFor(() => boardWindow(bench, run())?.mapped, 5000, 'the board shown');
        const boardId = Number(boardWindow(bench, run()).id);
        const panelId = Number(panelWindow(bench, run()).id);
        await waitFor(() => activeWindow(bench) === boardId, 3000, 'the board focused');
        await pinnedWithThePanelAbove(bench, boardId, panelId, 'the board raised');

        const boardHandle = (await driver.getAllWindowHandles()).find((handle) => handle !== mainHandle);
        await driver.switchTo().window(boardHandle);
        try {
          // What the board's page has seen: presses, and its window losing and regaining the focus.
          await inPage(driver, `window.__seen = { presses: 0, blurs: 0, last: null };
            window.addEventListener('pointerdown', () => { window.__seen.presses += 1; }, true);
            window.addEventListener('blur', () => { window.__seen.blurs += 1; window.__seen.last = 'blur'; });
            window.addEventListener('focus', () => { window.__seen.last = 'focus'; }); return null;`);
          const seen = async () => (await inPage(driver, 'return window.__seen;')).value;
          const title = await screenPointOf(driver, '[data-integrated-board-chrome] header h1', () => boardWindow(bench, run()));

          const raises = [
            ['its page focusing its own window', async () => {
              const label = JSON.stringify({ label: 'integrated-board' });
              await inPage(driver, `await window.__OMBRELUTE_IPC__.invoke('plugin:window|show', ${label});
                await window.__OMBRELUTE_IPC__.invoke('plugin:window|set_focus', ${label}); return null;`);
            }],
            ['a click into its title', async () => {
              const { presses } = await seen();
              xdotool(bench, 'mousemove', title.x, title.y, 'click', 1);
              // The window manager takes the press before the page: once the page has it, the board
              // has been raised.
              await waitFor(async () => (await seen()).presses > presses, 3000, 'the press in the board\'s page');
            }],
            ['a drag by its title', async () => {
              const before = boardWindow(bench, run());
              const { blurs } = await seen();
              const moved = () => {
                const now = boardWindow(bench, run());
                return now && (now.x !== before.x || now.y !== before.y);
              };
              // Pressed away from the click just made: a press near it soon after would be that
              // click's second (a double click toggles maximize instead of moving the window).
              await dragWindowBy(bench, { x: title.x - 16, y: title.y }, moved, 'the board moved by its title');
              // The page hears the focus go for the move and come back after it, after the program has.
              await waitFor(async () => {
                const now = await seen();
                return now.blurs > blurs && now.last === 'focus';
              }, 4000, 'the focus taken for the move and given back').catch(async () =>
                assert.fail(`the board's page saw ${JSON.stringify(await seen())}`));
            }],
          ];
          for (const [how, raise] of raises) {
            await raise();
            await pinnedWithThePanelAbove(bench, boardId, panelId, `after ${how}`);
          }
        } finally {
          await driver.switchTo().window(mainHandle);
        }
        assert.deepEqual(await inPage(driver, invoke('hide_integrated_board_window')), { value: null });
        await waitFor(() => boardWindow(bench, run())?.mapped === false, 5000, 'the board hidden');
      }],
    ];
  });
}

export function silenceTests(bench) {
  return programGroup(bench, 'program: renderer silence', (session) => {
    const run = () => session.run;
    return [
      ['a panel page stopped for 7 s is reported silent once, and the program goes on after it continues', async () => {
        await waitFor(async () => run().driver.executeScript(PAGE_READY), 10000, 'the page ready');
        await waitFor(() => panelWindow(bench, run())?.mapped, 5000, 'the panel on screen');
        assert.deepEqual(await inPage(run().driver, invoke('perf_log', { lines: [], visible: true })), { value: null });
        const processes = webProcesses(run().pid());
        assert.ok(processes.length >= 1, 'no web process');
        for (const pid of processes) process.kill(pid, 'SIGSTOP');
        try {
          await sleep(7000);
        } finally {
          for (const pid of processes) process.kill(pid, 'SIGCONT');
        }
        const silent = run().perfLines().filter((line) => line.startsWith('renderer-silent '));
        assert.equal(silent.length, 1, run().perfLines().join('\n'));
        assert.match(silent[0], /^renderer-silent age_ms=(6\d\d\d|7\d\d\d) main_wait_ms=\d+ last_main_ping_ms=\d+$/);
        // The page speaks again (its own diagnostics may come first): the silence ends with one
        // renderer-back line.
        assert.deepEqual(await inPage(run().driver, invoke('perf_log', { lines: ['back'], visible: true })), { value: null });
        const after = run().perfLines();
        const from = after.indexOf(silent[0]);
        assert.equal(after.slice(from).filter((line) => /^renderer-back silent_ms=\d+$/.test(line)).length, 1, after.join('\n'));
        assert.ok(after.slice(from).includes('js back'));
        assert.equal(run().exitCode(), null);
      }],
    ];
  });
}

// Both windows' pages live in one web process. When it dies, each page loads again: the panel's at
// once, a hidden board's only when the board is shown next, so the crash brings back no window the
// user had put away. Started without the driver, whose session ends with the web process; the pages
// answer through what a user does: the shortcut (handled by the panel's page) opens the board, and
// the board's own close button (handled by the board's page) hides it.
export function crashTests(bench) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const pressKeys = path.join(bench.buildDir, 'e2e/programs/ombrelute_press_keys');
  let run = null;
  const board = () => boardWindow(bench, run);
  const pressShortcut = async () => assert.equal(await bench.runToEnd(pressKeys, ['CommandOrControl+Shift+I']), 0);
  // Clicks the board's close button (the title bar's right end) until the board is hidden.
  const closeBoard = () => waitFor(() => {
    const shown = board();
    if (!shown?.mapped) return true;
    xdotool(bench, 'mousemove', '--window', shown.id, shown.width - 20, 17, 'click', 1);
    return false;
  }, 15000, 'the board hidden by its close button');

  return {
    name: 'program: web process crash',
    available: fs.existsSync(binary) && fs.existsSync(pressKeys),
    before: async () => {},
    after: async () => {
      if (run) await run.stop();
    },
    tests: [
      ['after the shared web process dies, the panel\'s page and the hidden board\'s page work again', async () => {
        run = bench.startProgram(binary);
        await waitFor(() => panelWindow(bench, run)?.mapped, 20000, 'the panel on screen');
        // The panel's page registers the shortcut once it runs.
        await sleep(1000);
        await pressShortcut();
        await waitFor(() => board()?.mapped, 10000, 'the board opened by the shortcut');
        const processes = webProcesses(run.pid());
        assert.equal(processes.length, 1, 'the board has a web process of its own');
        await closeBoard();

        process.kill(processes[0], 'SIGKILL');
        await waitFor(() => webProcesses(run.pid()).some((pid) => pid !== processes[0]), 10000, 'a new web process');
        await sleep(2000);
        assert.equal(board()?.mapped, false, 'the crash showed the board');
        assert.ok(panelWindow(bench, run)?.mapped, 'the panel is gone');

        await waitFor(async () => {
          await pressShortcut();
          return waitFor(() => board()?.mapped, 2000, 'the board').then(() => true, () => false);
        }, 15000, 'the shortcut to open the board again');
        await closeBoard();
        assert.equal(run.exitCode(), null);
      }],
    ],
  };
}
