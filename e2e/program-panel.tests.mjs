// The panel's showing and the notification-area menu in the real program: the window "main"
// stays hidden until its page reports ready, then shows docked at the right edge at full height;
// the menu's Open, Hide and Quit do what they say; `notify_webview_ready` shows a hidden panel.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, sleep, waitFor } from './harness.mjs';
import { PAGE_READY, assertQuitSteps, panelWindow } from './program-quit.tests.mjs';

// The docked width of the default panel (345) with its 16 pixels of margin, at scale 1.
const DOCKED_WIDTH = 361;

const invoke = (cmd, args) => `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`;

export function readTrace(file) {
  const milestones = {};
  if (!fs.existsSync(file)) return milestones;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const [milestone, label, nanoseconds] = line.split(' ');
    if (label === 'main' && !(milestone in milestones)) milestones[milestone] = BigInt(nanoseconds);
  }
  return milestones;
}

export function panelTests(bench) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  let run = null;

  // The panel's X window reaches its docked place at the right edge, at full height.
  const assertDocked = async () => {
    const screen = bench.screenSize();
    const wanted = { x: screen.width - DOCKED_WIDTH, y: 0, width: DOCKED_WIDTH, height: screen.height };
    let place = null;
    const docked = await waitFor(() => {
      const window = panelWindow(bench, run);
      place = window && { x: window.x, y: window.y, width: window.width, height: window.height };
      return JSON.stringify(place) === JSON.stringify(wanted);
    }, 3000, 'the docked place').then(() => true, () => false);
    assert.ok(docked, `the panel is at ${JSON.stringify(place)}, not docked at ${JSON.stringify(wanted)}`);
  };
  const ready = () => waitFor(async () => run.driver.executeScript(PAGE_READY), 10000, 'the page ready');
  const visible = async () => (await inPage(run.driver, invoke('plugin:window|is_visible'))).value;

  return {
    name: 'program: panel showing and tray menu',
    available: fs.existsSync(binary),
    before: async () => {},
    after: async () => {
      if (run) await run.stop();
    },
    tests: [
      // Started without the driver, which would show the window itself. The start-up trace says
      // when the page's first script ran and when the window was first mapped; the page reports
      // ready only after it has mounted and drawn two frames, so a window mapped before the first
      // script, or mapped while its page has not run at all, was shown without being asked.
      ['the panel stays hidden until its page reports ready, then shows docked at the right edge', async () => {
        const trace = path.join(bench.root, `startup-trace-${Date.now()}.txt`);
        run = bench.startProgram(binary, { env: { OMBRELUTE_STARTUP_TRACE: trace } });
        try {
          await waitFor(() => 'first-script' in readTrace(trace), 20000, 'the page\'s first script');
          let panel = null;
          await waitFor(() => (panel = panelWindow(bench, run)) !== null, 5000, 'the panel\'s X window');
          assert.equal(panel.mapped, false, 'the panel is hidden while its page starts');
          assert.equal(readTrace(trace)['window-shown'], undefined, 'the panel was shown before its page ran');
          // A hidden page gets no animation frames in our web view; the panel still reports ready.
          await waitFor(() => 'window-shown' in readTrace(trace), 8000, 'the panel shown');
          const milestones = readTrace(trace);
          assert.ok(milestones['window-shown'] > milestones['first-script'],
            `shown at ${milestones['window-shown']}, first script at ${milestones['first-script']}`);
          await waitFor(() => panelWindow(bench, run)?.mapped, 5000, 'the panel mapped');
          await assertDocked();
          assert.equal(run.exitCode(), null);
        } finally {
          await run.stop();
        }
      }],

      ['the tray menu\'s Hide hides the panel, Open shows it docked again, Quit ends the program with 0', async () => {
        run = await bench.programSession(binary);
        try {
          await ready();
          await waitFor(() => panelWindow(bench, run)?.mapped, 10000, 'the panel on screen');
          await assertDocked();

          await bench.clickTrayItem('숨기기|Hide');
          await waitFor(async () => (await visible()) === false, 5000, 'Hide to hide the panel');
          await waitFor(() => panelWindow(bench, run)?.mapped === false, 5000, 'the panel unmapped');
          // Focusing a hidden window does not show it: only Open (or a ready page) does.
          await inPage(run.driver, invoke('plugin:window|set_focus'));
          await sleep(500);
          assert.equal(panelWindow(bench, run)?.mapped, false, 'focusing the hidden panel showed it');
          assert.equal(await visible(), false);

          await bench.clickTrayItem('열기|Open');
          await waitFor(async () => (await visible()) === true, 5000, 'Open to show the panel');
          await waitFor(() => panelWindow(bench, run)?.mapped, 5000, 'the panel mapped');
          await assertDocked();

          await bench.clickTrayItem('종료|Quit');
          assert.equal(await run.ended(10000), 0);
          assertQuitSteps(run.perfLines(), 'tray');
        } finally {
          await run.stop();
        }
      }],

      ['notify_webview_ready shows the hidden panel docked at the right edge', async () => {
        run = await bench.programSession(binary);
        try {
          await ready();
          await bench.clickTrayItem('숨기기|Hide');
          await waitFor(async () => (await visible()) === false, 5000, 'the panel hidden');
          assert.deepEqual(await inPage(run.driver, invoke('notify_webview_ready')), { value: null });
          await waitFor(async () => (await visible()) === true, 5000, 'the panel shown');
          await waitFor(() => panelWindow(bench, run)?.mapped, 5000, 'the panel mapped');
          await assertDocked();
          const screen = bench.screenSize();
          const place = await inPage(run.driver, `
            const ipc = window.__OMBRELUTE_IPC__;
            return { position: await ipc.invoke('plugin:window|outer_position'), size: await ipc.invoke('plugin:window|outer_size') };`);
          assert.deepEqual(place.value, {
            position: { x: screen.width - DOCKED_WIDTH, y: 0 },
            size: { width: DOCKED_WIDTH, height: screen.height },
          });
        } finally {
          await run.stop();
        }
      }],
    ],
  };
}
