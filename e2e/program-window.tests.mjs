// The panel's window layer in the real program: the resize command re-docks at the new width, the
// window guard restores a panel the window manager minimized (without taking the focus) and
// re-docks one moved off-screen, and leaves a hidden one alone; click-through lets a click on the
// panel's area reach the window below it, and turned off the panel takes the click again.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, programGroup, sleep, waitFor } from './harness.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';

const invoke = (cmd, args) => `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`;

// The lines of the window guard's log (without their time stamps).
export function guardLines(run) {
  const file = path.join(run.appData, 'logs', 'window-guard.log');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => line.replace(/^\S+ \S+ /, ''));
}

// The window the window manager calls active, as an X id "0x…", or null.
export function activeWindow(bench) {
  const text = execFileSync('xprop', ['-root', '_NET_ACTIVE_WINDOW'], { env: bench.env, encoding: 'utf8' });
  const id = text.match(/window id # (0x[0-9a-f]+)/)?.[1];
  return id && Number(id) !== 0 ? Number(id) : null;
}

// A plain X window (xev) at a place of the test's choosing that reports every mouse press to the
// test: it stands for "another program" below or beside the panel.
export async function startWitness(bench, geometry) {
  const xev = spawn('stdbuf', ['-oL', 'xev', '-geometry', geometry, '-event', 'button', '-name', 'witness'], {
    env: bench.env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const witness = { process: xev, output: '', id: null };
  xev.stdout.on('data', (chunk) => {
    witness.output += chunk;
  });
  await waitFor(() => (witness.id = witness.output.match(/Outer window is (0x[0-9a-f]+)/)?.[1] ?? null) !== null,
    5000, 'the witness window');
  await waitFor(() => /IsViewable/.test(execFileSync('xwininfo', ['-id', witness.id], { env: bench.env, encoding: 'utf8' })),
    5000, 'the witness mapped');
  witness.presses = () => (witness.output.match(/ButtonPress event/g) ?? []).length;
  witness.stop = () => xev.kill('SIGTERM');
  return witness;
}

export function xdotool(bench, ...args) {
  return execFileSync('xdotool', args.map(String), { env: bench.env, encoding: 'utf8' });
}

export function windowTests(bench) {
  return programGroup(bench, 'program: window guard, resize and click-through', (session) => {
    const run = () => session.run;
    const ready = () => waitFor(async () => run().driver.executeScript(PAGE_READY), 10000, 'the page ready');
    const docked = async (panelWidth) => {
      const screen = bench.screenSize();
      const width = panelWidth + 16;
      const wanted = { x: screen.width - width, y: 0, width, height: screen.height };
      let place = null;
      await waitFor(() => {
        const window = panelWindow(bench, run());
        place = window && window.mapped ? { x: window.x, y: window.y, width: window.width, height: window.height } : null;
        return JSON.stringify(place) === JSON.stringify(wanted);
      }, 4000, `the panel docked ${panelWidth} wide`).catch(() => {});
      assert.deepEqual(place, wanted);
    };
    const heals = () => guardLines(run()).filter((line) => line.startsWith('heal '));

    return [
      ['resize_ombrelute re-docks the panel at the new width and clamps what the page may ask', async () => {
        await ready();
        await waitFor(() => panelWindow(bench, run())?.mapped, 10000, 'the panel on screen');
        // The panel root sends its own width when it is ready and once more shortly after; let
        // those land first so they do not undo the sizes asked here.
        await docked(345);
        await new Promise((resolve) => setTimeout(resolve, 1000));
        for (const [asked, width] of [[500, 500], [345, 345], [100000, 600], [0, 280], [345, 345]]) {
          const answer = await inPage(run().driver, invoke('resize_ombrelute', { payload: { is_open: true, sidebar_width: asked } }));
          assert.deepEqual(answer, { value: null });
          await docked(width);
        }
        const refused = await inPage(run().driver, invoke('resize_ombrelute', { payload: { sidebar_width: 400 } }));
        assert.equal(refused.error, 'invalid args `payload` for command `resize_ombrelute`: missing field `is_open`');
        await docked(345);
      }],

      ['a panel the window manager minimized is restored within 2 s without taking the focus', async () => {
        const witness = await startWitness(bench, '200x200+100+100');
        try {
          xdotool(bench, 'windowactivate', '--sync', witness.id);
          await waitFor(() => activeWindow(bench) === Number(witness.id), 3000, 'the witness active');
          const panel = panelWindow(bench, run());
          const before = heals().length;
          xdotool(bench, 'windowminimize', panel.id);
          const minimizedAt = Date.now();
          // The restore comes within a quarter second, often before a poll could see the panel
          // unmapped: the heal line says it was minimized.
          await waitFor(() => heals().length > before, 2000, 'the heal line');
          await waitFor(() => panelWindow(bench, run())?.mapped, 2000, 'the panel restored');
          const tookMs = Date.now() - minimizedAt;
          assert.ok(tookMs <= 2000, `restored after ${tookMs} ms`);
          assert.equal(activeWindow(bench), Number(witness.id), 'the restore took the focus');
          assert.match(heals()[before], /^heal reason=minimized minimized=true before=\(\d+,0\) \d+x\d+ after=.* reanchored=false foreground_at_minimize=\S+ foreground_now=\S+$/);
          await docked(345);
        } finally {
          witness.stop();
        }
      }],

      ['a panel moved off-screen is re-docked by the watchdog', async () => {
        const panel = panelWindow(bench, run());
        const before = heals().length;
        await bench.withoutWindowManager(async () => {
          xdotool(bench, 'windowmove', panel.id, -2000, 100);
          await waitFor(() => heals().length > before, 5000, 'the watchdog\'s heal');
        });
        assert.match(heals()[before], /^heal reason=watchdog-offscreen minimized=false before=\(-2000,100\) 361x800 after=\(919,0\) 361x800 reanchored=true /);
        await docked(345);
      }],

      ['a hidden panel is left alone', async () => {
        assert.deepEqual(await inPage(run().driver, invoke('hide_main_window')), { value: null });
        await waitFor(() => panelWindow(bench, run())?.mapped === false, 3000, 'the panel hidden');
        const before = guardLines(run()).length;
        await sleep(3000);
        assert.equal(panelWindow(bench, run())?.mapped, false);
        assert.equal(guardLines(run()).length, before, guardLines(run()).slice(before).join('\n'));
        assert.deepEqual(await inPage(run().driver, invoke('notify_webview_ready')), { value: null });
        await docked(345);
      }],

      ['click-through lets a click on the panel reach the window below it; turned off, the panel takes it', async () => {
        const screen = bench.screenSize();
        // The witness lies under the panel's strip.
        const witness = await startWitness(bench, `300x200+${screen.width - 300}+300`);
        try {
          await docked(345);
          // The panel is always-on-top; the witness stays below it.
          await inPage(run().driver, `window.__presses = 0;
            document.addEventListener('mousedown', () => { window.__presses += 1; }, true); return null;`);
          const click = () => {
            xdotool(bench, 'mousemove', '--sync', screen.width - 150, 400);
            xdotool(bench, 'click', 1);
          };
          const presses = async () => (await inPage(run().driver, 'return window.__presses;')).value;

          assert.deepEqual(await inPage(run().driver, invoke('plugin:window|set_ignore_cursor_events', { value: true })), { value: null });
          click();
          await waitFor(() => witness.presses() === 1, 3000, 'the click to reach the window below');
          assert.equal(await presses(), 0);

          assert.deepEqual(await inPage(run().driver, invoke('plugin:window|set_ignore_cursor_events', { value: false })), { value: null });
          click();
          await waitFor(async () => (await presses()) === 1, 3000, 'the panel to take the click');
          await sleep(200);
          assert.equal(witness.presses(), 1);
        } finally {
          witness.stop();
        }
      }],
    ];
  });
}
