// The panel body in the real program: a todo typed in the panel is listed, kept in the "todos"
// snapshot file and after a restart; ticking it; two todos reordered by dragging with the mouse; a
// memo written and coloured; the memo section dragged above the todo section, switched off and on
// again in its place; a day chosen in the calendar shown; text dragged from another program onto a
// todo; the bulk bar moving a memo and a tray unpinned away after they were selected, and a memo
// selected before a day change made with the keyboard; and screenshots of the panel with todos
// and memos in both themes and both languages.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { dragOnto, mouseDrag as dragWithMouse } from './drag.mjs';
import { readSnapshot, sleep, waitFor } from './harness.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';
import { xdotool } from './program-window.tests.mjs';

const BATCH_MS = 1500;
// Whether the panel is open and pinned, read the same way in both languages.
const PANEL_STATE = `const box = document.querySelector('[data-ombrelute]');
  const handle = document.querySelector('[data-ombrelute-handle]');
  return { open: Boolean(box) && box.style.visibility === 'visible', pinned: Boolean(handle) && handle.classList.contains('handle-ring-active') };`;

// The page's todos of one day as [text, completed], from local storage.
const dayTodos = (key) => `const map = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
  return (map[${JSON.stringify(key)}] || []).map((todo) => [todo.text, todo.completed]);`;
const todayKey = () => {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
};
// The date key and the calendar's name of the day `days` from today ("Tuesday, December 15th, 2026").
const dayFromToday = (days) => {
  const date = new Date();
  date.setDate(date.getDate() + days);
  const key = `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
  const day = date.getDate();
  const suffix = day % 10 === 1 && day !== 11 ? 'st' : day % 10 === 2 && day !== 12 ? 'nd' : day % 10 === 3 && day !== 13 ? 'rd' : 'th';
  const name = `${date.toLocaleDateString('en-US', { weekday: 'long' })}, ${date.toLocaleDateString('en-US', { month: 'long' })} ${day}${suffix}, ${date.getFullYear()}`;
  return { key, name };
};
// Where the bulk case's memo and tray are stored: [memo date, tray date].
const BULK_STORED = `const memo = JSON.parse(localStorage.getItem('om_widgets') || '[]').find((widget) => widget.id === 'e2e-bulk-memo');
  const tray = JSON.parse(localStorage.getItem('om_trays_v1') || '[]').find((entry) => entry.id === 'e2e-bulk-tray');
  return [memo ? memo.date : null, tray ? tray.dateKey : null];`;
const BAR_SHOWN = "return Boolean(document.querySelector('[data-multiselect-bar]'));";
const TOAST_TEXT = "return document.getElementById('app-toast-root')?.textContent ?? '';";

export function panelBodyTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const session = { run: null };
  const run = () => session.run;
  const driver = () => run().driver;
  const screen = () => bench.screenSize();
  const handlePoint = () => [screen().width - 8, Math.round(screen().height / 2)];

  const ready = () => waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the page ready');

  // Opens and pins the panel with the mouse, so that it stays open whatever has the focus.
  const pinOpen = async () => {
    const [hx, hy] = handlePoint();
    xdotool(bench, 'mousemove', 200, 200);
    await sleep(200);
    xdotool(bench, 'mousemove', hx, hy);
    await waitFor(async () => (await driver().executeScript(PANEL_STATE)).open, 5000, 'the panel open');
    if (!(await driver().executeScript(PANEL_STATE)).pinned) xdotool(bench, 'click', 1);
    await waitFor(async () => (await driver().executeScript(PANEL_STATE)).pinned, 5000, 'the panel pinned');
  };

  // The screen point of an element's centre (scrolled into view first), or of a point inside it.
  const pointOf = async (selector, { dy = 0, dx = 0, left = false } = {}) => {
    const box = await driver().executeScript(`const element = document.querySelector(arguments[0]);
      if (!element) return null;
      element.scrollIntoView({ block: 'center' });
      const rect = element.getBoundingClientRect();
      return { x: rect.left, y: rect.top, width: rect.width, height: rect.height, dpr: window.devicePixelRatio };`, selector);
    assert.ok(box, `no element ${selector}`);
    await sleep(100);
    const window = panelWindow(bench, run());
    const x = left ? box.x + 6 : box.x + box.width / 2;
    return { x: window.x + Math.round((x + dx) * box.dpr), y: window.y + Math.round((box.y + box.height / 2 + dy) * box.dpr) };
  };

  const clickAt = async (point) => {
    xdotool(bench, 'mousemove', point.x, point.y);
    await sleep(150);
    xdotool(bench, 'click', 1);
  };

  const mouseDrag = (from, to) => dragWithMouse(bench, from, to);

  // The bulk bar's Move → Select date, which opens the panel's own calendar, then the day `target`
  // ({ name } of `dayFromToday`), a month on when the grid does not show it.
  const moveByBarTo = async (target) => {
    const menuEntry = (label) => `[...document.querySelectorAll('[role="menuitem"]')].find((entry) => entry.textContent.trim() === ${JSON.stringify(label)})`;
    const present = (selector) => driver().executeScript('return Boolean(document.querySelector(arguments[0]));', selector);
    await clickAt(await pointOf('[data-multiselect-bar] button[aria-haspopup="menu"]'));
    await waitFor(async () => driver().executeScript(`return Boolean(${menuEntry('Select date')});`), 3000, 'the move menu');
    // Clicks right after the menu opened do not count.
    await sleep(250);
    await driver().executeScript(`${menuEntry('Select date')}.setAttribute('data-e2e-select-date', '');`);
    await clickAt(await pointOf('[data-e2e-select-date]'));
    const calendar = '[role="dialog"][aria-label="Open calendar"]';
    const dayButton = `${calendar} button[aria-label="${target.name}"]`;
    await waitFor(() => present(calendar), 3000, 'the calendar');
    if (!(await present(dayButton))) await clickAt(await pointOf(`${calendar} button[aria-label="Next month"]`));
    await clickAt(await pointOf(dayButton));
  };

  const typeTodo = async (text) => {
    const open = await driver().findElements(By.css('[data-todo-add-input]'));
    if (open.length === 0) await driver().findElement(By.css('[data-todo-add]')).click();
    const input = await driver().findElement(By.css('[data-todo-add-input]'));
    await input.sendKeys(text, Key.ENTER);
  };

  const start = async (dataHome) => {
    session.run = await bench.programSession(binary, dataHome ? { env: { XDG_DATA_HOME: dataHome } } : {});
    await ready();
    await pinOpen();
  };

  const tests = [
    ['a todo typed in the panel and Enter is listed and reaches the "todos" snapshot file', async () => {
      await typeTodo('우유 사기 buy milk');
      await typeTodo('second task');
      await waitFor(async () => (await driver().findElements(By.css('[data-todo-row]'))).length === 2, 5000, 'two rows');
      assert.deepEqual(await driver().executeScript(dayTodos(todayKey())), [['second task', false], ['우유 사기 buy milk', false]]);
      let snapshot = null;
      await waitFor(() => (snapshot = readSnapshot(run(), 'todos'))?.data.includes('우유 사기 buy milk'), BATCH_MS + 5000, 'the todos snapshot')
        .catch(() => assert.fail(JSON.stringify(snapshot)));
      assert.deepEqual(JSON.parse(snapshot.data)[todayKey()].map((todo) => todo.text), ['second task', '우유 사기 buy milk']);
    }],

    ['the todos survive a restart of the program', async () => {
      const dataHome = run().env.XDG_DATA_HOME;
      // The page goes with the program, so the driver may answer the script with an error.
      await driver().executeScript("setTimeout(() => window.__ombreluteAutomation.quitApplication('menu-quit'), 50);").catch(() => {});
      assert.equal(await run().ended(10000), 0);
      await run().stop();
      await start(dataHome);
      await waitFor(async () => (await driver().findElements(By.css('[data-todo-row]'))).length === 2, 8000, 'the rows after the restart');
      const texts = await driver().executeScript("return [...document.querySelectorAll('[data-todo-row]')].map((row) => row.textContent.trim());");
      assert.deepEqual(texts, ['second task', '우유 사기 buy milk']);
    }],

    ['two todos reordered by dragging with the mouse keep their new order', async () => {
      const rows = await driver().executeScript("return [...document.querySelectorAll('[data-todo-row]')].map((row) => row.getAttribute('data-todo-row'));");
      const from = await pointOf(`[data-todo-row="${rows[0]}"]`, { left: true });
      const to = await pointOf(`[data-todo-row="${rows[1]}"]`, { left: true, dy: 8 });
      await mouseDrag({ x: from.x + 30, y: from.y }, { x: from.x + 30, y: to.y });
      await waitFor(async () => (await driver().executeScript(dayTodos(todayKey())))[0]?.[0] === '우유 사기 buy milk', 4000, 'the new order stored')
        .catch(async () => assert.fail(JSON.stringify(await driver().executeScript(dayTodos(todayKey())))));
      const shown = await driver().executeScript("return [...document.querySelectorAll('[data-todo-row]')].map((row) => row.textContent.trim());");
      assert.deepEqual(shown, ['우유 사기 buy milk', 'second task']);
    }],

    ['ticking a todo completes it', async () => {
      const id = await driver().executeScript("return document.querySelector('[data-todo-row]').getAttribute('data-todo-row');");
      await clickAt(await pointOf(`[data-todo-row="${id}"] [role="checkbox"]`));
      await waitFor(async () => (await driver().executeScript(dayTodos(todayKey()))).some(([text, done]) => text === '우유 사기 buy milk' && done), 4000, 'the todo completed');
    }],

    ['text dragged from another program onto a todo is appended to it', async () => {
      const id = await driver().executeScript("return document.querySelector('[data-todo-row]:not([data-completed])').getAttribute('data-todo-row');");
      const target = await pointOf(`[data-todo-row="${id}"]`);
      await dragOnto(bench, ['--text', 'call  the\nbank', '<p>call the bank</p>'], target);
      await waitFor(async () => (await driver().executeScript(dayTodos(todayKey()))).some(([text]) => text === 'second task call the bank'), 5000, 'the dropped text')
        .catch(async () => assert.fail(JSON.stringify(await driver().executeScript(dayTodos(todayKey())))));
      await driver().executeScript("document.activeElement?.blur && document.activeElement.blur();");
      await sleep(500);
    }],

    ['a memo written in the panel and given a colour is stored with both', async () => {
      await clickAt(await pointOf('[data-memo-add]'));
      await waitFor(async () => (await driver().findElements(By.css('[data-memo-card] textarea'))).length === 1, 4000, 'the new memo card')
        .catch(async () => assert.fail(`memos stored: ${await driver().executeScript("return localStorage.getItem('om_widgets')")}`));
      await clickAt(await pointOf('[data-memo-card] textarea', { dy: -20, dx: -60 }));
      const editor = await driver().findElement(By.css('[data-memo-card] textarea'));
      await editor.sendKeys('장보기 list: eggs, bread');
      const card = await driver().executeScript("return document.querySelector('[data-memo-card]').getAttribute('data-memo-card');");
      const stored = `const list = JSON.parse(localStorage.getItem('om_widgets') || '[]');
        const memo = list.find((widget) => widget.id === ${JSON.stringify(card)}); return memo ? [memo.content, memo.color ?? 'yellow'] : null;`;
      await waitFor(async () => (await driver().executeScript(stored))?.[0] === '장보기 list: eggs, bread', 4000, 'the memo text stored');
      const cardPoint = await pointOf(`[data-memo-card="${card}"]`);
      xdotool(bench, 'mousemove', cardPoint.x, cardPoint.y);
      await sleep(200);
      await clickAt(await pointOf(`[data-memo-card="${card}"] [aria-haspopup="menu"]`));
      await waitFor(async () => driver().executeScript("return Boolean(document.querySelector('[role=\"menu\"] [data-memo-color=\"blue\"]'))"), 3000, 'the colour chips');
      await clickAt(await pointOf('[role="menu"] [data-memo-color="blue"]'));
      await waitFor(async () => (await driver().executeScript(stored))?.[1] === 'blue', 4000, 'the colour stored')
        .catch(async () => assert.fail(JSON.stringify(await driver().executeScript(stored))));
      assert.equal(await driver().executeScript(`return document.querySelector('[data-memo-card="${card}"]').getAttribute('data-memo-color');`), 'blue');
    }],

    ['the memo section dragged above the todo section, switched off and on, keeps its place', async () => {
      const order = "return JSON.parse(localStorage.getItem('om_board_section_order'));";
      const shownSections = "return [...document.querySelectorAll('[data-board-section]')].map((section) => section.getAttribute('data-board-section'));";
      const from = await pointOf('[data-board-section="memo"] [aria-label="Reorder widget"]');
      const to = await pointOf('[data-board-section="todo"]', { dy: -10 });
      await mouseDrag(from, { x: from.x, y: to.y });
      await waitFor(async () => JSON.stringify(await driver().executeScript(order)) === '["memo","todo","tray"]', 4000, 'the new section order')
        .catch(async () => assert.fail(JSON.stringify(await driver().executeScript(order))));
      assert.deepEqual(await driver().executeScript(shownSections), ['memo', 'todo', 'tray']);
      // The header's more menu holds the section switches.
      const switchMemo = async (wanted) => {
        await clickAt(await pointOf('[data-header-button="more"]'));
        await waitFor(async () => driver().executeScript("return Boolean(document.querySelector('[data-header-more-menu]'))"), 3000, 'the more menu');
        await clickAt(await pointOf('[data-header-more-menu] [role="menuitemcheckbox"][aria-label="Memo widget"]'));
        await waitFor(async () => (await driver().executeScript(
          "return document.querySelector('[data-header-more-menu] [aria-label=\"Memo widget\"]')?.getAttribute('aria-checked')")) === String(wanted), 3000, 'the memo switch');
        // A press beside the menu closes it (Escape would also unpin the panel).
        await clickAt(await pointOf('[data-date-bar]', { dx: 60 }));
        await waitFor(async () => !(await driver().executeScript("return Boolean(document.querySelector('[data-header-more-menu]'))")), 3000, 'the menu closed');
      };
      await switchMemo(false);
      assert.deepEqual(await driver().executeScript(shownSections), ['todo', 'tray']);
      assert.deepEqual(await driver().executeScript(order), ['memo', 'todo', 'tray']);
      assert.deepEqual(JSON.parse(await driver().executeScript("return localStorage.getItem('om_board_widget_visibility')")), { todo: true, memo: false, tray: true });
      await switchMemo(true);
      assert.deepEqual(await driver().executeScript(shownSections), ['memo', 'todo', 'tray']);
    }],

    ['a day chosen in the calendar is the day shown', async () => {
      const before = await driver().executeScript("return document.querySelector('[data-todo-list]').getAttribute('data-todo-list');");
      await clickAt(await pointOf('[aria-label="Open calendar"]'));
      await waitFor(async () => driver().executeScript("return Boolean(document.querySelector('[role=\"dialog\"][aria-label=\"Open calendar\"]'))"), 3000, 'the calendar open');
      // The first day of the shown month other than today, from the grid.
      const pick = await driver().executeScript(`const days = [...document.querySelectorAll('[role="dialog"][aria-label="Open calendar"] button[aria-pressed]')];
        const other = days.find((day) => day.getAttribute('aria-pressed') === 'false' && !day.hasAttribute('aria-current'));
        other.setAttribute('data-e2e-pick', ''); return other.getAttribute('aria-label');`);
      assert.ok(pick, 'a day to pick');
      await clickAt(await pointOf('[data-e2e-pick]'));
      await waitFor(async () => (await driver().executeScript("return document.querySelector('[data-todo-list]').getAttribute('data-todo-list');")) !== before, 4000, 'the shown day changed');
      const shown = await driver().executeScript("return document.querySelector('[data-todo-list]').getAttribute('data-todo-list');");
      // "Sunday, November 29th, 2026" without the weekday and the ordinal ending.
      const picked = new Date(pick.slice(pick.indexOf(',') + 1).replace(/(\d+)(st|nd|rd|th)/, '$1'));
      const pickedKey = `${picked.getFullYear()}-${String(picked.getMonth() + 1).padStart(2, '0')}-${String(picked.getDate()).padStart(2, '0')}`;
      assert.equal(shown, pickedKey, `picked ${pick}`);
      assert.equal(await driver().executeScript("return document.querySelectorAll('[data-todo-row]').length"), 0, 'the other day has no todos');
      await clickAt(await pointOf('[aria-label="Open calendar"]'));
      await waitFor(async () => driver().executeScript("return Boolean(document.querySelector('[role=\"dialog\"][aria-label=\"Open calendar\"]'))"), 3000, 'the calendar open again');
      await driver().executeScript(`[...document.querySelectorAll('[role="dialog"][aria-label="Open calendar"] button')]
        .find((button) => button.textContent.trim() === 'Today').setAttribute('data-e2e-today', '');`);
      await clickAt(await pointOf('[data-e2e-today]'));
      await waitFor(async () => (await driver().executeScript("return document.querySelector('[data-todo-list]').getAttribute('data-todo-list');")) === todayKey(), 4000, 'back on today');
    }],

    ['a memo and a tray pinned yesterday, selected, unpinned away and moved by the bar to a day two ahead are stored there', async () => {
      fs.mkdirSync(artifacts, { recursive: true });
      const yesterday = dayFromToday(-1).key;
      const target = dayFromToday(2);
      await driver().executeScript(`const access = window.__ombreluteAutomation;
        const now = new Date().toISOString();
        access.widgetStore.commit([{ id: 'e2e-bulk-memo', type: 'postit', content: 'Pinned yesterday 어제 고정', date: arguments[0], createdAt: now,
          created_at: now, updated_at: now, x: 0, y: 0, z_index: 0, parent_id: null, pinned: true }, ...access.widgetStore.widgets()]);
        const time = Date.now();
        access.trays.saveTrays([{ id: 'e2e-bulk-tray', dateKey: arguments[0], createdAt: time, updatedAt: time, pinned: true,
          items: [{ kind: 'leaf', id: 'e2e-bulk-leaf', type: 'text', content: 'Tray pinned yesterday', order: 0, offset: { x: 0, y: 0 }, rotation: 0,
            timestamp: time, createdAt: time }] }, ...access.trays.loadTrays()]);`, yesterday);
      const memo = '[data-memo-card="e2e-bulk-memo"]';
      const tile = '[data-tray-grid-item="e2e-bulk-tray"]';
      const shown = (selector) => driver().executeScript('return Boolean(document.querySelector(arguments[0]));', selector);
      await waitFor(async () => (await shown(memo)) && (await shown(tile)), 5000, 'the pinned memo and tray shown today');

      // Each is selected with its circle, then unpinned from its "More" menu: it leaves today's view.
      for (const item of [memo, tile]) {
        const point = await pointOf(item);
        xdotool(bench, 'mousemove', point.x, point.y);
        await sleep(200);
        await clickAt(await pointOf(`${item} button[data-selection-toggle]`));
        await waitFor(async () => (await driver().executeScript(`return document.querySelector(arguments[0])?.getAttribute('aria-pressed');`,
          `${item} button[data-selection-toggle]`)) === 'true', 3000, 'selected');
        await clickAt(await pointOf(`${item} [aria-haspopup="menu"]`));
        await driver().executeScript(`[...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((entry) => entry.textContent.trim() === 'Unpin')
          ?.setAttribute('data-e2e-unpin', '');`);
        await clickAt(await pointOf('[data-e2e-unpin]'));
        await waitFor(async () => !(await shown(item)), 4000, 'unpinned away');
      }
      assert.equal(await driver().executeScript(BAR_SHOWN), true, 'the bar stays while nothing selected is shown');
      execFileSync('import', ['-window', 'root', path.join(artifacts, 'panel-bulk-unpinned-away.png')], { env: bench.env });

      // Move → Select date opens the panel's calendar; the day two ahead takes both.
      await moveByBarTo(target);
      await waitFor(async () => JSON.stringify(await driver().executeScript(BULK_STORED)) === JSON.stringify([target.key, target.key]), 4000, 'both stored two days ahead')
        .catch(async () => assert.fail(`stored: ${JSON.stringify(await driver().executeScript(BULK_STORED))}, wanted ${target.key}`));
      await waitFor(async () => !(await driver().executeScript(BAR_SHOWN)), 3000, 'the bar closed');
      assert.equal(await driver().executeScript(TOAST_TEXT), '', 'no toast');
    }],

    ['a memo selected on today and left by "Next day" pressed with the keyboard is moved by the bar', async () => {
      const target = dayFromToday(2);
      await driver().executeScript(`const access = window.__ombreluteAutomation;
        const now = new Date().toISOString();
        access.widgetStore.commit([{ id: 'e2e-bulk-memo', type: 'postit', content: 'Moved after a key press', date: arguments[0], createdAt: now,
          created_at: now, updated_at: now, x: 0, y: 0, z_index: 0, parent_id: null }, ...access.widgetStore.widgets().filter((widget) => widget.id !== 'e2e-bulk-memo')]);`,
      todayKey());
      const memo = '[data-memo-card="e2e-bulk-memo"]';
      await waitFor(async () => driver().executeScript('return Boolean(document.querySelector(arguments[0]));', memo), 5000, 'the memo shown today');
      const point = await pointOf(memo);
      xdotool(bench, 'mousemove', point.x, point.y);
      await sleep(200);
      await clickAt(await pointOf(`${memo} button[data-selection-toggle]`));
      await waitFor(async () => driver().executeScript(BAR_SHOWN), 3000, 'the bar');
      // Enter on "Next day": no pointer press, so nothing clears the selection.
      await driver().executeScript(`document.querySelector('[aria-label="Next day"]').focus();`);
      xdotool(bench, 'key', 'Return');
      await waitFor(async () => (await driver().executeScript("return document.querySelector('[data-todo-list]')?.getAttribute('data-todo-list');")) === dayFromToday(1).key,
        3000, 'the next day shown');
      assert.equal(await driver().executeScript(BAR_SHOWN), true, 'the selection kept');
      await moveByBarTo(target);
      await waitFor(async () => (await driver().executeScript(BULK_STORED))[0] === target.key, 4000, 'the memo stored two days ahead')
        .catch(async () => assert.fail(`stored: ${JSON.stringify(await driver().executeScript(BULK_STORED))}, wanted ${target.key}`));
      await waitFor(async () => !(await driver().executeScript(BAR_SHOWN)), 3000, 'the bar closed');
      assert.equal(await driver().executeScript(TOAST_TEXT), '', 'no toast');
      // Back to today for what follows.
      await clickAt(await pointOf('[aria-label="Previous day"]'));
      await waitFor(async () => (await driver().executeScript("return document.querySelector('[data-todo-list]')?.getAttribute('data-todo-list');")) === todayKey(),
        3000, 'today shown again');
    }],

    ['screenshots of the panel with todos and memos in both themes and both languages, under a compositor', async () => {
      fs.mkdirSync(artifacts, { recursive: true });
      await driver().executeScript(`const map = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
        const key = ${JSON.stringify(todayKey())}; const now = Date.now();
        map[key] = [...(map[key] || []), ...['Book flights 항공권 예약', 'Reply to Jiwoo 답장하기'].map((text, index) =>
          ({ id: 'shot-' + index, text, completed: false, createdAt: now, updatedAt: now }))];
        window.__ombreluteAutomation.saveTodos(map);`);
      const compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
      try {
        await sleep(500);
        for (const locale of ['en', 'ko']) {
          for (const theme of ['light', 'dark']) {
            await driver().executeScript(`localStorage.setItem('ombrelute-theme', ${JSON.stringify(theme)});
              localStorage.setItem('ombrelute-locale', ${JSON.stringify(locale)});`);
            await driver().navigate().refresh();
            await ready();
            await pinOpen();
            xdotool(bench, 'mousemove', screen().width - 200, screen().height - 40);
            await sleep(600);
            execFileSync('import', ['-window', 'root', path.join(artifacts, `panel-body-${locale}-${theme}.png`)], { env: bench.env });
          }
        }
      } finally {
        compositor.kill('SIGTERM');
      }
    }],
  ];

  return {
    name: 'program: panel body',
    available: fs.existsSync(binary),
    before: () => start(null),
    after: async () => {
      if (session.run) await session.run.stop();
    },
    tests,
  };
}
