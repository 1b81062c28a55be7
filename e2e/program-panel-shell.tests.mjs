// The panel shell in the real program: while closed the window lets a click on its strip through
// to the window below and only the handle takes the mouse, also right beside the handle and after
// a re-dock at another width; hovering the handle opens the panel,
// clicking pins it; focusing another window closes an unpinned panel; dragging the left grip
// resizes it and the native window follows with one resize at the end. Screenshots (under a
// compositor, as a desktop shows the transparent window) of the closed and open panel in both themes.
// A wait or progress cursor over the panel is logged as a busy period. Escape with a todo selected
// clears the selection and leaves the panel pinned; the next Escape unpins and closes it.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { screenPointOf } from './drag.mjs';
import { inPage, programGroup, sleep, waitFor } from './harness.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';
import { startWitness, xdotool } from './program-window.tests.mjs';

const handleLabel = `return document.querySelector('[data-ombrelute-handle]')?.getAttribute('aria-label') ?? null;`;

export function panelShellTests(bench, artifacts) {
  let witness = null;
  const group = programGroup(bench, 'program: panel shell', (session) => {
    const run = () => session.run;
    const label = () => run().driver.executeScript(handleLabel);
    const waitLabel = (wanted, what) => waitFor(async () => (await label()) === wanted, 4000, what);
    const screen = () => bench.screenSize();
    const handlePoint = () => [screen().width - 8, Math.round(screen().height / 2)];

    const closeByFocusElsewhere = async () => {
      xdotool(bench, 'mousemove', 200, 200);
      xdotool(bench, 'windowactivate', '--sync', witness.id);
      await waitLabel('Open Ombrelute', 'the panel closed');
    };

    return [
      ['the closed panel lets a click on its strip through while the handle takes it', async () => {
        await waitFor(async () => run().driver.executeScript(PAGE_READY), 10000, 'the page ready');
        await waitFor(() => panelWindow(bench, run())?.mapped, 10000, 'the panel on screen');
        const { width, height } = screen();
        witness = await startWitness(bench, `${width}x${height}+0+0`);
        await sleep(700); // past the start's focus grace
        await closeByFocusElsewhere();
        const before = witness.presses();
        xdotool(bench, 'mousemove', width - 200, 100);
        await sleep(300);
        xdotool(bench, 'click', 1);
        await waitFor(() => witness.presses() === before + 1, 3000, 'the click on the strip at the window below');
        await inPage(run().driver, `window.__handleDowns = 0;
          document.querySelector('[data-ombrelute-handle]').addEventListener('mousedown', () => { window.__handleDowns += 1; });
          return null;`);
        const [hx, hy] = handlePoint();
        xdotool(bench, 'mousemove', hx, hy);
        await sleep(300);
        xdotool(bench, 'click', 1);
        await waitFor(async () => (await run().driver.executeScript('return window.__handleDowns')) === 1, 3000, 'the handle pressed');
        assert.equal(witness.presses(), before + 1, 'the click on the handle reached the window below');
        // The click pinned the panel; unpin it for the next case.
        await waitLabel('Unpin Ombrelute', 'the panel pinned');
        xdotool(bench, 'click', 1);
        await waitLabel('Open Ombrelute', 'the panel unpinned and closed');
      }],

      ['hovering the handle opens the panel, clicking pins it, another window\'s focus closes it only unpinned', async () => {
        xdotool(bench, 'mousemove', 200, 200);
        await sleep(200);
        const [hx, hy] = handlePoint();
        xdotool(bench, 'mousemove', hx, hy);
        await waitLabel('Close Ombrelute', 'the panel opened by hover');
        xdotool(bench, 'click', 1);
        await waitLabel('Unpin Ombrelute', 'the panel pinned');
        xdotool(bench, 'windowactivate', '--sync', witness.id);
        await sleep(800);
        assert.equal(await label(), 'Unpin Ombrelute', 'a pinned panel closed on focus loss');
        xdotool(bench, 'mousemove', hx, hy);
        xdotool(bench, 'click', 1);
        await waitLabel('Open Ombrelute', 'the panel unpinned');
        xdotool(bench, 'mousemove', 200, 200);
        await sleep(200);
        xdotool(bench, 'mousemove', hx, hy);
        await waitLabel('Close Ombrelute', 'the panel opened by hover again');
        await sleep(900); // past the focus graces of the click
        xdotool(bench, 'windowactivate', '--sync', witness.id);
        await waitLabel('Open Ombrelute', 'the unpinned panel closed when another window took the focus');
      }],

      ['closed, a click lands below at once anywhere off the handle, right beside it too, and the handle follows a re-dock', async () => {
        const { width } = screen();
        const [hx, hy] = handlePoint();
        const invoke = (cmd, args) => inPage(run().driver,
          `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
        const docked = (panelWidth) => waitFor(() => {
          const window = panelWindow(bench, run());
          return window?.width === panelWidth + 16 && window.x === width - panelWidth - 16;
        }, 5000, `the panel docked ${panelWidth} wide`);
        assert.equal(await label(), 'Open Ombrelute');
        await inPage(run().driver, `window.__pagePresses = 0;
          document.addEventListener('mousedown', () => { window.__pagePresses += 1; }, true); return null;`);
        const pagePresses = async () => (await inPage(run().driver, 'return window.__pagePresses;')).value;
        // No pause between moving and clicking: nothing has to notice the pointer first.
        const clickBelow = async (x, y, what) => {
          const before = witness.presses();
          xdotool(bench, 'mousemove', '--sync', x, y);
          xdotool(bench, 'click', 1);
          await waitFor(() => witness.presses() === before + 1, 3000, what);
        };
        await clickBelow(width - 150, 100, 'a click on the strip at the window below');
        await clickBelow(hx - 26, hy, 'a click just left of the handle\'s hit box at the window below');
        await clickBelow(hx, hy - 70, 'a click just above the handle\'s hit box at the window below');
        assert.equal(await pagePresses(), 0, 'the closed panel took a click off its handle');
        assert.equal(await label(), 'Open Ombrelute');

        // Re-docked wider, the handle is still at the right edge and still the only part that takes the mouse.
        assert.deepEqual(await invoke('resize_ombrelute', { payload: { is_open: true, sidebar_width: 500 } }), { value: null });
        await docked(500);
        await sleep(300);
        await clickBelow(width - 400, 200, 'a click on the wider strip at the window below');
        xdotool(bench, 'mousemove', '--sync', hx, hy);
        await waitLabel('Close Ombrelute', 'the handle of the re-docked panel opened it');
        assert.equal(await pagePresses(), 0);

        assert.deepEqual(await invoke('resize_ombrelute', { payload: { is_open: true, sidebar_width: 345 } }), { value: null });
        await docked(345);
        await sleep(300);
        // Opened by the handle alone, the panel neither has the focus nor saw the pointer inside it:
        // pin and unpin to close it for the next case.
        xdotool(bench, 'click', 1);
        await waitLabel('Unpin Ombrelute', 'the panel pinned');
        xdotool(bench, 'click', 1);
        await waitLabel('Open Ombrelute', 'the panel unpinned and closed');
        xdotool(bench, 'mousemove', 200, 200);
        await sleep(200);
      }],

      ['dragging the left grip resizes the panel and the native window follows with one resize', async () => {
        const [hx, hy] = handlePoint();
        xdotool(bench, 'mousemove', hx, hy);
        await waitLabel('Close Ombrelute', 'the panel open');
        xdotool(bench, 'click', 1);
        await waitLabel('Unpin Ombrelute', 'the panel pinned');
        // The page's bridge is frozen, so the resize is observed where it lands: the X window keeps
        // its width through the drag and takes the new one once, at the end.
        const before = panelWindow(bench, run());
        const { width, height } = screen();
        const gripX = width - 361 + 10;
        xdotool(bench, 'mousemove', gripX, Math.round(height / 2) + 100);
        await sleep(200);
        xdotool(bench, 'mousedown', 1);
        const widthsDuringDrag = new Set();
        for (let step = 1; step <= 10; step += 1) {
          xdotool(bench, 'mousemove', gripX - step * 10, Math.round(height / 2) + 100);
          await sleep(30);
          widthsDuringDrag.add(panelWindow(bench, run()).width);
        }
        await sleep(300);
        widthsDuringDrag.add(panelWindow(bench, run()).width);
        assert.deepEqual([...widthsDuringDrag], [before.width], 'the native window changed during the drag');
        xdotool(bench, 'mouseup', 1);
        let after = null;
        await waitFor(() => {
          after = panelWindow(bench, run());
          return after && after.width !== before.width;
        }, 4000, 'the native window resized at the end');
        const sent = after.width - 16;
        assert.ok(Math.abs(sent - 445) <= 2, `the panel width sent: ${sent}`);
        assert.equal(after.x, width - after.width, 'the window stays docked at the right edge');
        await sleep(500);
        assert.equal(panelWindow(bench, run()).width, after.width, 'a second resize followed');
      }],

      ['a wait and then a progress cursor over the pinned panel are logged as busy periods', async () => {
        const { width, height } = screen();
        await inPage(run().driver, `const cover = document.createElement('div');
          cover.id = 'busy-cover';
          cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;cursor:wait';
          document.body.appendChild(cover);
          return null;`);
        xdotool(bench, 'mousemove', width - 150, Math.round(height / 2));
        xdotool(bench, 'mousemove', width - 160, Math.round(height / 2));
        const busy = () => run().perfLines().filter((line) => line.startsWith('busy-cursor-'));
        await waitFor(() => busy().some((line) => line.startsWith('busy-cursor-start kind=wait')), 5000,
          'the wait cursor logged');
        await inPage(run().driver, `document.getElementById('busy-cover').style.cursor = 'progress'; return null;`);
        xdotool(bench, 'mousemove', width - 150, Math.round(height / 2));
        await waitFor(() => busy().some((line) => line.startsWith('busy-cursor-start kind=appstarting')), 5000,
          'the progress cursor logged');
        await inPage(run().driver, `document.getElementById('busy-cover').remove(); return null;`);
        xdotool(bench, 'mousemove', width - 160, Math.round(height / 2));
        await waitFor(() => busy().some((line) => /^busy-cursor-end kind=appstarting ms=\d+$/.test(line)), 5000,
          'the busy period ended');
        const lines = busy();
        assert.match(lines[0], /^busy-cursor-start kind=wait$/);
        assert.match(lines[1], /^busy-cursor-end kind=wait ms=\d+$/);
      }],

      ['Escape with a todo selected clears the selection and keeps the panel pinned; the next one unpins and closes it', async () => {
        await waitLabel('Unpin Ombrelute', 'the panel pinned');
        const driver = run().driver;
        await driver.findElement({ css: '[data-todo-add]' }).click();
        await (await driver.findElement({ css: '[data-todo-add-input]' })).sendKeys('water the plants', Key.ENTER);
        await waitFor(async () => (await driver.findElements({ css: '[data-todo-row]' })).length === 1, 5000, 'the todo listed');
        // The row's circle shows under the pointer; the press also takes the focus from the add input.
        const circle = await screenPointOf(driver, '[data-todo-row] [data-selection-toggle]', () => panelWindow(bench, run()));
        xdotool(bench, 'mousemove', circle.x, circle.y);
        await sleep(200);
        xdotool(bench, 'click', 1);
        const selected = () => driver.executeScript(`return document.querySelectorAll('[data-selection-toggle][aria-pressed="true"]').length;`);
        await waitFor(async () => (await selected()) === 1, 3000, 'the todo selected');
        assert.equal(await driver.executeScript('return document.activeElement?.tagName ?? null;') === 'INPUT', false, 'the add input kept the focus');

        xdotool(bench, 'key', 'Escape');
        await waitFor(async () => (await selected()) === 0, 3000, 'the selection cleared');
        // One key, one dispatch: the panel's answer to it came with the selection's.
        assert.equal(await label(), 'Unpin Ombrelute', 'the Escape that cleared the selection also unpinned the panel');

        xdotool(bench, 'key', 'Escape');
        await waitLabel('Open Ombrelute', 'the second Escape unpinned and closed the panel');
        xdotool(bench, 'mousemove', 200, 200);
        await sleep(200);
      }],

      ['screenshots of the closed and open panel in both themes, under a compositor', async () => {
        fs.mkdirSync(artifacts, { recursive: true });
        const compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
        try {
          await sleep(500);
          witness?.stop();
          witness = null;
          const shot = (name) => execFileSync('import', ['-window', 'root', path.join(artifacts, name)], { env: bench.env });
          const [hx, hy] = handlePoint();
          for (const theme of ['light', 'dark']) {
            await run().driver.executeScript(`localStorage.setItem('ombrelute-theme', ${JSON.stringify(theme)});`);
            await run().driver.navigate().refresh();
            await waitFor(async () => run().driver.executeScript(PAGE_READY), 10000, 'the page ready');
            xdotool(bench, 'mousemove', hx, hy);
            await waitFor(async () => ['Close Ombrelute', 'Unpin Ombrelute'].includes(await label()), 4000, 'the panel open');
            await sleep(400);
            shot(`panel-shell-open-${theme}.png`);
            xdotool(bench, 'click', 1); // pin
            xdotool(bench, 'click', 1); // unpin: closes
            await waitLabel('Open Ombrelute', 'the panel closed');
            await sleep(400);
            shot(`panel-shell-closed-${theme}.png`);
          }
        } finally {
          compositor.kill('SIGTERM');
        }
      }],
    ];
  });
  const after = group.after;
  group.after = async () => {
    witness?.stop();
    await after();
  };
  return group;
}
