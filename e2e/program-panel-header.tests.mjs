// The panel header, its more menu and the settings view in the real program: the menu holds the
// panel open while the pointer leaves and switches a section off; the header drags the window while
// its buttons still click; the settings view switches the language (the notification-area menu
// follows) and the theme; the language list highlights one row, turns its chevron and takes its
// Escape itself; launch at login writes and removes the XDG autostart entry under the run's own
// XDG_CONFIG_HOME; quitting asks first. Screenshots (under a compositor) of the header with its
// menu, of the open language list and of the settings view, light and dark, English and Korean.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { dragWindowBy } from './drag.mjs';
import { inPage, sleep, waitFor } from './harness.mjs';
import { PAGE_READY, assertQuitSteps, panelWindow } from './program-quit.tests.mjs';
import { xdotool } from './program-window.tests.mjs';

const TRAY_MENU = '/org/ayatana/NotificationItem/main_tray/Menu';
const handleLabel = `return document.querySelector('[data-ombrelute-handle]')?.getAttribute('aria-label') ?? null;`;

// The labels of the notification-area menu as the program exports them on the bench's bus.
function trayMenuLabels(bench) {
  const owner = bench.busOwnerOf(TRAY_MENU);
  if (!owner) return [];
  const layout = bench.busCall(owner, TRAY_MENU, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
  return [...layout.matchAll(/'label': <'([^']*)'>/g)].map((match) => match[1]);
}

export function panelHeaderTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  let run = null;
  let configHome = null;
  const autostartEntry = () => path.join(configHome, 'autostart', 'Ombrelute.desktop');
  const driver = () => run.driver;
  const script = (body) => driver().executeScript(body);
  const screen = () => bench.screenSize();
  const handlePoint = () => [screen().width - 8, Math.round(screen().height / 2)];
  const label = () => script(handleLabel);
  const waitLabel = (wanted, what) => waitFor(async () => wanted.includes(await label()), 4000, what);

  // The centre of the first element matching `selector`, in screen pixels.
  const screenPoint = async (selector) => {
    const rect = await script(`const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
      return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`);
    assert.ok(rect, `no element ${selector}`);
    const window = panelWindow(bench, run);
    return [Math.round(window.x + rect.x), Math.round(window.y + rect.y)];
  };
  const clickAt = async (selector) => {
    const [x, y] = await screenPoint(selector);
    xdotool(bench, 'mousemove', x, y);
    await sleep(150);
    xdotool(bench, 'click', 1);
  };
  const openByHover = async () => {
    xdotool(bench, 'mousemove', 200, 200);
    await sleep(200);
    const [hx, hy] = handlePoint();
    xdotool(bench, 'mousemove', hx, hy);
    await waitLabel(['Close Ombrelute', 'Unpin Ombrelute', '옴브렐루트 닫기'], 'the panel open');
  };
  const openPinned = async () => {
    if ((await label()) === 'Unpin Ombrelute') return;
    await openByHover();
    xdotool(bench, 'click', 1);
    await waitLabel(['Unpin Ombrelute'], 'the panel pinned');
    await sleep(300); // the body's slide-in ends before its buttons are measured
  };
  const menuShown = () => script(`const menu = document.querySelector('[data-header-more-menu]');
    return Boolean(menu) && menu.style.opacity === '1';`);
  const settingsShown = () => script(`return Boolean(document.querySelector('[data-settings-view]'));`);
  // Runs `take` with a compositor drawing the windows' transparency; `shot(name)` saves the screen.
  const underCompositor = async (take) => {
    fs.mkdirSync(artifacts, { recursive: true });
    const compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
    try {
      await sleep(500);
      await take((name) => execFileSync('import', ['-window', 'root', path.join(artifacts, name)], { env: bench.env }));
    } finally {
      compositor.kill('SIGTERM');
    }
  };

  return {
    name: 'program: panel header and settings',
    available: fs.existsSync(binary),
    before: async () => {
      configHome = path.join(bench.root, 'panel-header-config');
      fs.mkdirSync(configHome, { recursive: true });
      run = await bench.programSession(binary, { env: { XDG_CONFIG_HOME: configHome } });
      await waitFor(async () => script(PAGE_READY), 10000, 'the page ready');
      await waitFor(() => panelWindow(bench, run)?.mapped, 10000, 'the panel on screen');
    },
    after: async () => {
      if (run) await run.stop();
    },
    tests: [
      ['a fresh start turns launch at login on: the autostart entry is written', async () => {
        await waitFor(() => fs.existsSync(autostartEntry()), 5000, 'the autostart entry');
        const entry = fs.readFileSync(autostartEntry(), 'utf8');
        assert.match(entry, /^\[Desktop Entry\]$/m);
        assert.match(entry, /^Exec=.*ombrelute/m);
        assert.equal(JSON.parse(await script(`return localStorage.getItem('ombrelute-settings');`)).launchAtStartup, true);
        assert.equal(await script(`return localStorage.getItem('ombrelute-has-launched-before');`), '1');
      }],

      ['the open menu holds the panel open when the pointer leaves; Escape closes only the menu', async () => {
        await sleep(700); // past the start's focus grace
        await openByHover();
        await clickAt('[data-header-button="more"]');
        await waitFor(menuShown, 3000, 'the more menu');
        xdotool(bench, 'mousemove', 100, 300);
        await sleep(900);
        assert.equal(await label(), 'Close Ombrelute', 'the panel closed while the menu was open');
        assert.ok(await menuShown(), 'the menu went away');
        xdotool(bench, 'key', 'Escape');
        await waitFor(async () => !(await script(`return Boolean(document.querySelector('[data-header-more-menu]'));`)), 3000, 'the menu closed');
        assert.equal(await label(), 'Close Ombrelute', 'Escape reached the panel too');
        // Without the menu's lock the next leave closes the panel.
        const [hx, hy] = handlePoint();
        xdotool(bench, 'mousemove', hx - 100, hy);
        await sleep(200);
        xdotool(bench, 'mousemove', 100, 300);
        await waitLabel(['Open Ombrelute'], 'the panel closed on the next leave');
      }],

      ['a section switched off in the menu goes from the board, is stored, and the menu stays open', async () => {
        await openPinned();
        await clickAt('[data-header-button="more"]');
        await waitFor(menuShown, 3000, 'the more menu');
        await clickAt('[data-header-more-menu] [role="menuitemcheckbox"][aria-label="Memo widget"]');
        await waitFor(async () => JSON.parse(await script(`return localStorage.getItem('om_board_widget_visibility') ?? 'null';`))?.memo === false,
          3000, 'the memo section stored as off');
        assert.equal(await script(`return document.querySelector('[aria-label="Memo widget"] [role="switch"]').getAttribute('aria-checked');`), 'false');
        assert.deepEqual(await script(`return [...document.querySelectorAll('[data-section-slot]')].map((slot) => slot.dataset.sectionSlot);`),
          ['todo', 'tray'], 'the sections shown');
        assert.ok(await menuShown(), 'the menu closed after a switch');
        xdotool(bench, 'key', 'Escape');
        await waitFor(async () => !(await script(`return Boolean(document.querySelector('[data-header-more-menu]'));`)), 3000, 'the menu closed');
      }],

      ['the header drags the window while its buttons still click', async () => {
        await openPinned();
        const before = panelWindow(bench, run);
        const [x, y] = await screenPoint('[data-ombrelute-header]');
        await dragWindowBy(bench, { x, y }, () => {
          const now = panelWindow(bench, run);
          return now && (now.x !== before.x || now.y !== before.y);
        }, 'the window moved by the header');
        await clickAt('[data-header-button="settings"]');
        await waitFor(settingsShown, 4000, 'the settings view');
        // Dock the window again for the cases that follow.
        await inPage(driver(), `await window.__OMBRELUTE_IPC__.invoke('resize_ombrelute',
          { payload: { is_open: true, is_pinned: true, sidebar_width: 345, target_monitor: 'auto' } }); return null;`);
        await waitFor(() => panelWindow(bench, run)?.x === before.x, 4000, 'the window docked again');
      }],

      ['launch at login off removes the autostart entry, on writes it again; the switch and record follow', async () => {
        await openPinned();
        if (!(await settingsShown())) await clickAt('[data-header-button="settings"]');
        await waitFor(settingsShown, 4000, 'the settings view');
        const launchSwitch = '[data-settings-view] [role="switch"][aria-label="Launch on startup"]';
        assert.equal(await script(`return document.querySelector('${launchSwitch}').getAttribute('aria-checked');`), 'true');
        await clickAt(launchSwitch);
        await waitFor(() => !fs.existsSync(autostartEntry()), 4000, 'the autostart entry removed');
        assert.equal(await script(`return document.querySelector('${launchSwitch}').getAttribute('aria-checked');`), 'false');
        assert.equal(JSON.parse(await script(`return localStorage.getItem('ombrelute-settings');`)).launchAtStartup, false);
        await clickAt(launchSwitch);
        await waitFor(() => fs.existsSync(autostartEntry()), 4000, 'the autostart entry written again');
        assert.equal(JSON.parse(await script(`return localStorage.getItem('ombrelute-settings');`)).launchAtStartup, true);
      }],

      ['the language list: the chevron turns, one row is highlighted, Escape closes only the list', async () => {
        await openPinned();
        if (!(await settingsShown())) await clickAt('[data-header-button="settings"]');
        await waitFor(settingsShown, 4000, 'the settings view');
        const trigger = '[data-settings-view] button[aria-label="Language"]';
        // The chevron's turn as drawn, in degrees (0 when it has no transform).
        const chevronTurn = () => script(`const svg = document.querySelector(${JSON.stringify(trigger)} + ' svg');
          const m = new DOMMatrix(getComputedStyle(svg).transform === 'none' ? undefined : getComputedStyle(svg).transform);
          return Math.round(Math.abs(Math.atan2(m.b, m.a) * 180 / Math.PI));`);
        const highlighted = () => script(`return [...document.querySelectorAll('[role="listbox"] [role="option"][data-highlighted]')]
          .map((option) => option.textContent);`);
        assert.equal(await chevronTurn(), 0);
        await clickAt(trigger);
        await waitFor(async () => script(`return Boolean(document.querySelector('[role="listbox"]'));`), 3000, 'the language list');
        await waitFor(async () => (await chevronTurn()) === 180, 2000, 'the chevron turned');
        // The pointer rests on the button, over no row: the current language's row.
        assert.deepEqual(await highlighted(), ['English']);
        const [kx, ky] = await screenPoint('[role="listbox"] [role="option"]:first-child');
        xdotool(bench, 'mousemove', kx, ky);
        await waitFor(async () => JSON.stringify(await highlighted()) === '["Korean"]', 2000, 'the pointer\'s row highlighted alone');
        await underCompositor((shot) => shot('panel-settings-language-list.png'));
        const [gx, gy] = await screenPoint('[data-settings-view] h2');
        xdotool(bench, 'mousemove', gx, gy);
        await waitFor(async () => JSON.stringify(await highlighted()) === '["English"]', 2000, 'the current row highlighted again');
        xdotool(bench, 'key', 'Escape');
        await waitFor(async () => !(await script(`return Boolean(document.querySelector('[role="listbox"]'));`)), 3000, 'the list closed');
        await waitFor(async () => (await chevronTurn()) === 0, 2000, 'the chevron back');
        await sleep(300);
        assert.equal(await label(), 'Unpin Ombrelute', 'Escape reached the panel too');
        assert.ok(await settingsShown(), 'the settings view went away');
        assert.equal(await script(`return document.querySelector(${JSON.stringify(trigger)}).textContent;`), 'English', 'a language chosen');
      }],

      ['switching the language to Korean relabels the page and the notification-area menu', async () => {
        await waitFor(() => trayMenuLabels(bench).includes('Quit'), 5000, 'the English tray menu');
        await clickAt('[data-settings-view] button[aria-label="Language"]');
        await waitFor(async () => script(`return Boolean(document.querySelector('[role="listbox"]'));`), 3000, 'the language list');
        await clickAt('[role="listbox"] [role="option"]:first-child');
        await waitFor(async () => (await script(`return document.querySelector('[data-settings-view] h2')?.textContent;`)) === '설정',
          3000, 'the Korean title');
        assert.equal(await script(`return localStorage.getItem('ombrelute-locale');`), 'ko');
        await waitFor(() => {
          const labels = trayMenuLabels(bench);
          return labels.includes('설정') && labels.includes('종료');
        }, 5000, 'the Korean tray menu');
      }],

      ['the dark theme puts the page in dark and is stored', async () => {
        await clickAt('[data-settings-view] input[type="radio"][value="dark"]');
        await waitFor(async () => script(`return document.documentElement.classList.contains('dark');`), 3000, 'the dark class');
        assert.equal(await script(`return localStorage.getItem('ombrelute-theme');`), 'dark');
      }],

      ['screenshots of the header with its menu and of the settings view, both themes and languages', async () => {
        await underCompositor(async (shot) => {
          for (const [theme, locale] of [['light', 'en'], ['dark', 'ko'], ['light', 'ko'], ['dark', 'en']]) {
            await script(`localStorage.setItem('ombrelute-theme', '${theme}'); localStorage.setItem('ombrelute-locale', '${locale}');`);
            await driver().navigate().refresh();
            await waitFor(async () => script(PAGE_READY), 10000, 'the page ready');
            await openByHover();
            await sleep(300);
            xdotool(bench, 'click', 1);
            await waitLabel(['Unpin Ombrelute', '옴브렐루트 고정 해제'], 'the panel pinned');
            await clickAt('[data-header-button="more"]');
            await waitFor(menuShown, 3000, 'the more menu');
            await sleep(300);
            shot(`panel-header-menu-${theme}-${locale}.png`);
            xdotool(bench, 'key', 'Escape');
            await sleep(400);
            await clickAt('[data-header-button="settings"]');
            await waitFor(settingsShown, 4000, 'the settings view');
            await sleep(400);
            shot(`panel-settings-${theme}-${locale}.png`);
            await clickAt('[data-settings-back]');
            await waitFor(async () => !(await settingsShown()), 3000, 'back to the board');
          }
        });
      }],

      ['quitting from the settings view asks first and ends the program with 0', async () => {
        await script(`localStorage.setItem('ombrelute-locale', 'en');`);
        await driver().navigate().refresh();
        await waitFor(async () => script(PAGE_READY), 10000, 'the page ready');
        await openPinned();
        await clickAt('[data-header-button="settings"]');
        await waitFor(settingsShown, 4000, 'the settings view');
        await script(`document.querySelector('[data-settings-view] .ombrelute-scroll').scrollTop = 100000;`);
        await sleep(200);
        const quit = '[data-settings-quit]';
        await clickAt(quit);
        await waitFor(async () => script(`return Boolean(document.querySelector('[role="dialog"]'));`), 3000, 'the confirmation');
        await clickAt('[role="dialog"] button:first-of-type');
        await waitFor(async () => !(await script(`return Boolean(document.querySelector('[role="dialog"]'));`)), 3000, 'the dialog cancelled');
        assert.ok(run.alive(), 'the program ended on cancel');
        await clickAt(quit);
        await waitFor(async () => script(`return Boolean(document.querySelector('[role="dialog"]'));`), 3000, 'the confirmation again');
        const [x, y] = await screenPoint('[role="dialog"] button:last-of-type');
        xdotool(bench, 'mousemove', x, y);
        await sleep(150);
        xdotool(bench, 'click', 1);
        assert.equal(await run.ended(10000), 0);
        assertQuitSteps(run.perfLines(), 'js');
      }],
    ],
  };
}
