// The program's quit path and second launch: a quit from the page and a close request on the
// window "main" end the process with exit code 0 after writing the quit steps to the perf log, and
// a second launch brings the running panel back and exits.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, waitFor } from './harness.mjs';

// The panel root draws itself visible once notify_webview_ready has answered: the page is ready.
export const PAGE_READY = `const root = document.querySelector('[data-main-panel-root]');
  return Boolean(root) && root.style.opacity === '1';`;

const isVisible = 'return await window.__OMBRELUTE_IPC__.invoke("plugin:window|is_visible");';

// Asserts that `lines` hold the quit steps of one quit from `source`, in order, each step after the
// begin line carrying the same source and its milliseconds.
export function assertQuitSteps(lines, source) {
  const begin = lines.indexOf(`quit step=begin source=${source}`);
  assert.notEqual(begin, -1, `no begin line for ${source} in:\n${lines.join('\n')}`);
  let at = begin;
  for (const step of ['board-cleaned', 'exit-requested', 'exit']) {
    const pattern = new RegExp(`^quit step=${step} source=${source} ms=\\d+$`);
    const next = lines.findIndex((line, index) => index > at && pattern.test(line));
    assert.notEqual(next, -1, `no "${step}" line after line ${at} in:\n${lines.join('\n')}`);
    at = next;
  }
}

// The X window of the panel: the largest window named "Ombrelute" of the program (the other one is
// the notification-area icon's).
export function panelWindow(bench, run) {
  const windows = bench.x11Windows(run.pid(), 'Ombrelute');
  return windows.sort((a, b) => b.width * b.height - a.width * a.height)[0] ?? null;
}

export function quitTests(bench) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  let run = null;
  const start = async () => {
    run = await bench.programSession(binary);
    return run;
  };

  return {
    name: 'program: quit and second launch',
    available: fs.existsSync(binary),
    before: async () => {},
    after: async () => {
      if (run) await run.stop();
    },
    tests: [
      ['quit_application from the page ends the program with 0 after writing its quit steps', async () => {
        await start();
        try {
          await waitFor(async () => run.driver.executeScript(PAGE_READY), 10000, 'the page ready');
          // The program may end before it answers, so the call is made after the script returns.
          await run.driver.executeScript('setTimeout(() => window.__OMBRELUTE_IPC__.invoke("quit_application").catch(() => {}), 50);');
          assert.equal(await run.ended(10000), 0);
          assertQuitSteps(run.perfLines(), 'js');
          assert.match(run.perfLines()[0], /^session-start version=1\.4\.5 /);
        } finally {
          await run.stop();
        }
      }],

      ['a close request on the window "main" ends the program with 0 after writing its quit steps', async () => {
        await start();
        try {
          let panel = null;
          await waitFor(() => (panel = panelWindow(bench, run))?.mapped, 10000, 'the panel on screen');
          // The window manager's close request, as the user's close would send it.
          execFileSync('wmctrl', ['-i', '-c', panel.id], { env: bench.env });
          assert.equal(await run.ended(10000), 0);
          assertQuitSteps(run.perfLines(), 'close-requested');
        } finally {
          await run.stop();
        }
      }],

      // The pages are asked to store what they hold first; their answers let the quit go on.
      ['the tray menu\'s Quit ends the program with 0 after writing its quit steps', async () => {
        await start();
        try {
          await waitFor(async () => run.driver.executeScript(PAGE_READY), 10000, 'the page ready');
          await bench.clickTrayItem('종료|Quit');
          assert.equal(await run.ended(10000), 0);
          assertQuitSteps(run.perfLines(), 'tray');
        } finally {
          await run.stop();
        }
      }],

      ['a second launch shows the hidden panel of the running program and exits with 0', async () => {
        await start();
        try {
          await waitFor(async () => run.driver.executeScript(PAGE_READY), 10000, 'the page ready');
          await bench.clickTrayItem('숨기기|Hide');
          await waitFor(async () => (await inPage(run.driver, isVisible)).value === false, 5000, 'the panel hidden');
          assert.equal(panelWindow(bench, run).mapped, false);
          const code = await bench.runToEnd(binary, [], { env: { ...bench.env, ...run.env } });
          assert.equal(code, 0);
          await waitFor(async () => (await inPage(run.driver, isVisible)).value === true, 5000, 'the panel shown');
          await waitFor(() => panelWindow(bench, run)?.mapped, 5000, 'the panel mapped on screen');
          assert.ok(run.alive(), 'the first instance keeps running');
        } finally {
          await run.stop();
        }
      }],
    ],
  };
}
