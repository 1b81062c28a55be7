// The integrated board's page in the real program: the panel's global shortcut, pressed on the
// keyboard through the X test extension, opens the board; the board's close button hides the
// window, also right after its first show, and the next press shows the same window with the view
// it had; a todo added on the board reaches the panel's todo state and one saved by the panel shows
// on the board; a language announced by the panel relabels the board at once; two todos selected
// on the planner move through the floating bar's calendar to another day, and the panel lists them
// on that day; drafts an upcoming day kept for yesterday and today leave Upcoming, today's showing in
// the Today view's "Add task", where Enter adds it to today; drafts typed in the planner for
// yesterday and today stay on their days as the planner moves from day to day, and Enter adds each
// to its own day; text dragged from another program onto
// an empty memo, the drag's last move entering its "Write a note…", is added to it; a picture dragged onto a board tray tile lands in that tray
// and opens in the focus viewer. Then every view, the planner with a selection and its bar, and a tray opened into the
// focus viewer are captured under a compositor in light and dark and in English and Korean
// (artifacts/board-*.png).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { dragOnto, screenPointOf, startDragSource } from './drag.mjs';
import { BOARD_VIEWS, chooseBoardView, clickWhenShown, inPage, programGroup, sleep, waitFor } from './harness.mjs';
import { PAGE_READY } from './program-quit.tests.mjs';

const BOARD_TITLE = '통합 보드';
const STORED_TRAYS = `return JSON.parse(localStorage.getItem('om_trays_v1') || '[]');`;
const SHORTCUT = 'CommandOrControl+Shift+I';
const BOARD_READY = 'return Boolean(document.querySelector("[data-integrated-board]")) && Boolean(window.__ombreluteAutomation);';

// The local date key of a day `offset` days from today, in the page's time zone.
const dayKeyScript = (offset) => `const d = new Date(); d.setDate(d.getDate() + (${offset}));
  return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');`;

// A small, fixed set of todos, memos and trays around today, for the views to show.
function sampleData(keys, nowMs) {
  const hour = 3600 * 1000;
  const todo = (id, text, extra = {}) => ({ id, text, completed: false, createdAt: nowMs, updatedAt: nowMs, ...extra });
  const done = (id, text, ms) => todo(id, text, { completed: true, completedAt: new Date(ms).toISOString() });
  const memo = (id, date, content, color, editedMs, extra = {}) => ({
    id, type: 'postit', date, content, color, x: 0, y: 0, z_index: 0, parent_id: null,
    createdAt: new Date(editedMs).toISOString(), created_at: new Date(editedMs).toISOString(),
    updated_at: new Date(editedMs).toISOString(), ...extra,
  });
  const leaf = (id, content, order) => ({ kind: 'leaf', id, type: 'text', content, order, offset: { x: 0, y: 0 }, rotation: 0, timestamp: nowMs, createdAt: nowMs });
  const tray = (id, dateKey, texts, editedMs, extra = {}) => ({
    id, dateKey, createdAt: editedMs, updatedAt: editedMs, items: texts.map((text, index) => leaf(`${id}-${index}`, text, index)), ...extra,
  });
  return {
    todos: {
      inbox: [todo('s-inbox-1', 'Sketch the spring garden plan'), todo('s-inbox-2', 'Call the plumber')],
      [keys.today]: [todo('s-today-1', 'Send the invoice'), todo('s-today-2', 'Stand-up notes'), done('s-done-1', 'Water the plants', nowMs - hour)],
      [keys.minus3]: [todo('s-overdue', 'Return library books'), done('s-done-2', 'Book the dentist', nowMs - 3 * 24 * hour)],
      [keys.plus1]: [todo('s-tomorrow', 'Pick up the parcel')],
      [keys.plus10]: [todo('s-later', 'Renew the passport')],
      [keys.plus7]: [todo('s-pinned', 'Stretch for ten minutes', { pinned: true })],
      [keys.minus40]: [done('s-done-3', 'File the tax return', nowMs - 40 * 24 * hour)],
    },
    widgets: [
      memo('s-memo-inbox', 'inbox', 'Ideas for the weekend:\n- bike ride\n- bake bread', 'yellow', nowMs - 2 * hour),
      memo('s-memo-today', keys.today, 'Meeting moved to 3 pm', 'pink', nowMs - 90 * 1000),
      memo('s-memo-pinned', keys.minus3, 'Wi-Fi password is on the fridge', 'blue', nowMs - 30 * hour, { pinned: true }),
      memo('s-memo-old', keys.minus40, 'Gift list for the holidays', 'yellow', nowMs - 40 * 24 * hour),
    ],
    trays: [
      tray('s-tray-inbox', 'inbox', ['Reading list', 'https://example.com/article'], nowMs - 5 * hour),
      tray('s-tray-today', keys.today, ['Trip photos to sort', 'Boarding pass', 'Hotel address'], nowMs - 3 * 60 * 1000),
      tray('s-tray-old', keys.minus40, ['Receipts from last month'], nowMs - 40 * 24 * hour, { pinned: true }),
    ],
  };
}

export function boardViewTests(bench, artifacts) {
  return programGroup(bench, 'program: integrated board views', (session) => {
    const driver = () => session.run.driver;
    const handles = { main: null, board: null };
    const boardX = () => bench.x11Windows(session.run.pid(), BOARD_TITLE)[0] ?? null;
    const onBoard = () => driver().switchTo().window(handles.board);
    const onMain = () => driver().switchTo().window(handles.main);
    const pressShortcut = async () =>
      assert.equal(await bench.runToEnd(path.join(bench.buildDir, 'e2e/programs/ombrelute_press_keys'), [SHORTCUT]), 0);
    const boardView = async () => driver().executeScript('return document.querySelector("[data-integrated-board]")?.getAttribute("data-board-view")');
    const chooseView = (view) => chooseBoardView(driver(), view);
    // The whole screen as a user sees it, under a compositor.
    const captureScreen = async (name) => {
      const compositor = bench.spawn('xcompmgr', ['-n'], 'xcompmgr.log');
      try {
        await sleep(1000);
        fs.mkdirSync(artifacts, { recursive: true });
        execFileSync('import', ['-window', 'root', path.join(artifacts, name)], { env: bench.env });
      } finally {
        compositor.kill();
      }
    };

    return [
      ['the shortcut pressed on the keyboard opens the board', async () => {
        await waitFor(async () => driver().executeScript(PAGE_READY), 15000, 'the panel ready');
        handles.main = await driver().getWindowHandle();
        // The shortcut is registered by the panel's page once it runs.
        await sleep(500);
        await pressShortcut();
        await waitFor(() => boardX()?.mapped, 10000, 'the board on screen');
        await waitFor(async () => Boolean(handles.board = (await driver().getAllWindowHandles()).find((h) => h !== handles.main)),
          5000, 'the board\'s page');
        await onBoard();
        await waitFor(async () => driver().executeScript(BOARD_READY), 10000, 'the board page');
        assert.equal(await boardView(), 'today');
      }],

      ['closed right after its first show, the board stays hidden', async () => {
        await onBoard();
        // A click in the page: the driver's own click would wait on a window that goes away.
        await inPage(driver(), 'document.querySelector("[data-board-close]").click();');
        await waitFor(() => boardX()?.mapped === false, 5000, 'the board hidden');
        // The late steps of the opening (the opener's delayed show, the page's own show) are over.
        await sleep(1500);
        assert.equal(boardX()?.mapped, false, 'the board came back');
      }],

      ['the close button hides the board, and the shortcut shows the same window with its view kept', async () => {
        const before = boardX();
        await pressShortcut();
        await waitFor(() => boardX()?.mapped, 5000, 'the board shown again');
        await onBoard();
        await chooseView('todos-upcoming');
        await inPage(driver(), 'document.querySelector("[data-board-close]").click();');
        await waitFor(() => boardX()?.mapped === false, 5000, 'the board hidden');
        assert.equal(session.run.exitCode(), null);
        await pressShortcut();
        await waitFor(() => boardX()?.mapped, 5000, 'the board shown again');
        assert.equal(boardX().id, before.id, 'another window');
        await onBoard();
        assert.equal(await boardView(), 'todos-upcoming');
      }],

      ['a todo added on the board reaches the panel\'s todos, and one saved by the panel shows on the board', async () => {
        await onBoard();
        await chooseView('today');
        const today = (await inPage(driver(), dayKeyScript(0))).value;
        await inPage(driver(), 'document.querySelector("[data-board-add-task]").click();');
        const input = await driver().findElement({ css: '[data-board-add-task-input]' });
        await input.sendKeys('Buy oat milk on the way home', Key.ENTER);
        await onMain();
        await waitFor(async () => {
          const todos = await driver().executeScript('return window.__ombreluteAutomation.todos;');
          return (todos[today] ?? []).some((todo) => todo.text === 'Buy oat milk on the way home');
        }, 5000, 'the board\'s todo in the panel');

        await inPage(driver(), `const a = window.__ombreluteAutomation;
          const map = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
          map[${JSON.stringify(today)}] = [{ id: 'e2e-panel-todo', text: 'Reply to the landlord', completed: false, createdAt: Date.now(), updatedAt: Date.now() },
            ...(map[${JSON.stringify(today)}] || [])];
          a.saveTodos(map);`);
        await onBoard();
        await waitFor(async () => driver().executeScript(
          'return [...document.querySelectorAll("[data-todo-row]")].some((row) => row.textContent.includes("Reply to the landlord"));'),
        5000, 'the panel\'s todo on the board');
      }],

      ['a draft typed in an upcoming day\'s "Add task" stays in sight when the day\'s last todo is ticked, and Enter adds it once there', async () => {
        await onMain();
        const farDay = (await inPage(driver(), dayKeyScript(6))).value;
        await inPage(driver(), `const map = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
          map[${JSON.stringify(farDay)}] = [{ id: 'e2e-far', text: 'Return the drill', completed: false, createdAt: Date.now(), updatedAt: Date.now() }];
          window.__ombreluteAutomation.saveTodos(map);`);
        await onBoard();
        await chooseView('todos-upcoming');
        const day = `[data-board-section="${farDay}"]`;
        const stored = () => driver().executeScript(`return (JSON.parse(localStorage.getItem('ombrelute-todos') || '{}')[arguments[0]] || [])
          .map((todo) => todo.text + (todo.completed ? ' (done)' : ''));`, farDay);
        await waitFor(async () => (await driver().findElements({ css: `${day} [data-todo-row="e2e-far"]` })).length === 1, 5000, 'the far day listed');
        await (await driver().findElement({ css: `${day} [data-board-add-task]` })).click();
        await (await driver().findElement({ css: `${day} [data-board-add-task-input]` })).sendKeys('far day draft');
        await (await driver().findElement({ css: `${day} [data-todo-row="e2e-far"] [role="checkbox"]` })).click();
        await waitFor(async () => JSON.stringify(await stored()) === JSON.stringify(['Return the drill (done)']), 5000, 'the todo ticked');
        // The ticked row has left; the day stays, its input holding the draft.
        await waitFor(async () => (await driver().findElements({ css: `${day} [data-todo-row="e2e-far"]` })).length === 0, 3000, 'the ticked row gone');
        await sleep(500);
        const value = () => driver().executeScript('return document.querySelector(arguments[0])?.value ?? null;', `${day} [data-board-add-task-input]`);
        assert.equal(await value(), 'far day draft');
        await captureScreen('board-upcoming-day-draft.png');
        await (await driver().findElement({ css: `${day} [data-board-add-task-input]` })).sendKeys(Key.ENTER);
        await waitFor(async () => JSON.stringify(await stored()) === JSON.stringify(['far day draft', 'Return the drill (done)']), 5000, 'the draft added to its day');
        await sleep(500);
        assert.deepEqual(await stored(), ['far day draft', 'Return the drill (done)']);
        assert.equal(await value(), '');
        assert.equal(await driver().executeScript('return localStorage.getItem(arguments[0]);', `ombrelute-pending-add:board-todos-upcoming:${farDay}`), null);
        await onMain();
        await waitFor(async () => driver().executeScript(`return (window.__ombreluteAutomation.todos[arguments[0]] || [])
          .filter((todo) => todo.text === 'far day draft').length === 1;`, farDay), 5000, 'the new todo in the panel');
      }],

      ['drafts an upcoming day\'s "Add task" kept for yesterday and today: Upcoming lists neither, today\'s is in the Today view\'s input, and Enter there adds it to today', async () => {
        await onBoard();
        await chooseView('inbox');
        const [yesterday, today, tomorrow] = await Promise.all([-1, 0, 1].map(async (offset) => (await inPage(driver(), dayKeyScript(offset))).value));
        const slot = (day) => `ombrelute-pending-add:board-todos-upcoming:${day}`;
        // As if typed two midnights ago into the days that were then two and three days ahead.
        await driver().executeScript(`localStorage.setItem(arguments[0], JSON.stringify({ text: 'Draft for yesterday' }));
          localStorage.setItem(arguments[1], JSON.stringify({ text: 'Draft for today' }));`, slot(yesterday), slot(today));
        const inputValues = () => driver().executeScript('return [...document.querySelectorAll("[data-board-add-task-input]")].map((input) => input.value);');

        await chooseView('todos-upcoming');
        await waitFor(async () => (await driver().findElements({ css: `[data-board-todos-upcoming] [data-board-section="${tomorrow}"]` })).length === 1,
          5000, 'Upcoming drawn');
        const listed = await driver().executeScript(
          'return [...document.querySelectorAll("[data-board-todos-upcoming] [data-board-section]")].map((day) => day.getAttribute("data-board-section"));');
        assert.equal(listed[0], tomorrow, JSON.stringify(listed));
        assert.ok(!listed.includes(yesterday) && !listed.includes(today), JSON.stringify(listed));
        assert.deepEqual((await inputValues()).filter((value) => value.startsWith('Draft for')), []);

        await chooseView('todos-today');
        await waitFor(async () => JSON.stringify(await inputValues()) === JSON.stringify(['Draft for today']), 5000, 'today\'s draft in the Today view\'s input');
        await captureScreen('board-today-day-draft.png');
        const todayTexts = () => driver().executeScript(`return (JSON.parse(localStorage.getItem('ombrelute-todos') || '{}')[arguments[0]] || [])
          .map((todo) => todo.text).filter((text) => text.startsWith('Draft for'));`, today);
        await (await driver().findElement({ css: '[data-board-add-task-input]' })).sendKeys(Key.ENTER);
        await waitFor(async () => JSON.stringify(await todayTexts()) === JSON.stringify(['Draft for today']), 5000, 'the draft added to today');
        await sleep(500);
        assert.deepEqual(await todayTexts(), ['Draft for today']);
        assert.equal(await driver().executeScript(`return (JSON.parse(localStorage.getItem('ombrelute-todos') || '{}')[arguments[0]] || [])
          .some((todo) => todo.text.startsWith('Draft for'));`, yesterday), false);
        assert.deepEqual(await inputValues(), ['']);
        assert.deepEqual(await driver().executeScript('return [localStorage.getItem(arguments[0]), localStorage.getItem("ombrelute-pending-add:board-todos-today")];', slot(today)),
          [null, null]);
        // Yesterday's stays kept for the planner on that day; the cases after this one start without it.
        assert.notEqual(await driver().executeScript('return localStorage.getItem(arguments[0]);', slot(yesterday)), null);
        await driver().executeScript('localStorage.removeItem(arguments[0]);', slot(yesterday));
      }],

      ['drafts typed in the planner for yesterday and today stay on their days as it moves from day to day, and Enter adds each to its own day', async () => {
        await onBoard();
        await chooseView('today');
        const [yesterday, today, tomorrow] = await Promise.all([-1, 0, 1].map(async (offset) => (await inPage(driver(), dayKeyScript(offset))).value));
        const plannerDay = () => driver().executeScript('return document.querySelector("[data-board-planner]")?.getAttribute("data-board-planner");');
        // A click on the day in the strip, after a click on the week button when it is in another week.
        const showDay = async (day) => {
          await waitFor(async () => {
            const shown = await plannerDay();
            if (shown === day) return true;
            const dayButton = await driver().findElements({ css: `[data-week-day="${day}"]` });
            const target = dayButton[0] ?? await driver().findElement({ css: `[data-board-week-strip] button[aria-label="${day < shown ? 'Previous day' : 'Next day'}"]` });
            await target.click();
            return (await plannerDay()) === day;
          }, 5000, `the planner on ${day}`);
          await inPage(driver(), 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
        };
        const inputValues = () => driver().executeScript('return [...document.querySelectorAll("[data-board-add-task-input]")].map((input) => input.value);');
        const input = () => driver().findElement({ css: '[data-board-planner] [data-board-add-task-input]' });
        // The stored todos with these texts, by date, and the kept day drafts, by day.
        const addedByDay = () => driver().executeScript(`const map = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
          return Object.fromEntries(Object.entries(map).map(([day, todos]) => [day, todos.map((todo) => todo.text).filter((text) => text.startsWith('Planner draft'))])
            .filter(([, texts]) => texts.length > 0));`);
        const keptByDay = () => driver().executeScript(`const prefix = 'ombrelute-pending-add:board-todos-upcoming:';
          return Object.fromEntries(Object.keys(localStorage).filter((key) => key.startsWith(prefix))
            .map((key) => [key.slice(prefix.length), JSON.parse(localStorage.getItem(key)).text]));`);

        const drafts = { [yesterday]: 'Planner draft for yesterday', [today]: 'Planner draft for today' };
        for (const day of [yesterday, today]) {
          await showDay(day);
          assert.deepEqual(await inputValues(), [], `before typing on ${day}`);
          await (await driver().findElement({ css: '[data-board-planner] [data-board-add-task]' })).click();
          await (await input()).sendKeys(drafts[day]);
        }
        // Each move shows the day's own draft or none; nothing is added, nothing moves.
        for (const day of [tomorrow, yesterday, tomorrow, today]) {
          await showDay(day);
          assert.deepEqual(await inputValues(), drafts[day] ? [drafts[day]] : [], `on ${day}`);
          assert.deepEqual(await keptByDay(), drafts, `on ${day}`);
          assert.deepEqual(await addedByDay(), {}, `on ${day}`);
          if (day === yesterday) await captureScreen('board-planner-day-draft.png');
        }

        await (await input()).sendKeys(Key.ENTER);
        await waitFor(async () => JSON.stringify(await addedByDay()) === JSON.stringify({ [today]: [drafts[today]] }), 5000, 'today\'s draft added to today');
        await showDay(tomorrow);
        assert.deepEqual(await inputValues(), []);
        await showDay(yesterday);
        assert.deepEqual(await inputValues(), [drafts[yesterday]]);
        await (await input()).sendKeys(Key.ENTER);
        await waitFor(async () => (await addedByDay())[yesterday]?.length === 1, 5000, 'yesterday\'s draft added to yesterday');
        await sleep(500);
        assert.deepEqual(await addedByDay(), { [yesterday]: [drafts[yesterday]], [today]: [drafts[today]] });
        assert.deepEqual(await keptByDay(), {});
        await onMain();
        await waitFor(async () => driver().executeScript(`const todos = window.__ombreluteAutomation.todos;
          return Object.entries(arguments[0]).every(([day, text]) => (todos[day] || []).filter((todo) => todo.text === text).length === 1)
            && !(todos[arguments[1]] || []).some((todo) => todo.text.startsWith('Planner draft'));`, drafts, tomorrow), 5000, 'each in the panel\'s todos on its day');
        await onBoard();
        await showDay(today);
      }],

      ['two todos selected on the planner move through the bar\'s calendar to another day, where the panel shows them', async () => {
        await onMain();
        const today = (await inPage(driver(), dayKeyScript(0))).value;
        await inPage(driver(), `const map = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
          const todo = (id, text) => ({ id, text, completed: false, createdAt: Date.now(), updatedAt: Date.now() });
          map[${JSON.stringify(today)}] = [todo('e2e-move-1', 'Pack the tent'), todo('e2e-move-2', 'Charge the lantern'), ...(map[${JSON.stringify(today)}] || [])];
          window.__ombreluteAutomation.saveTodos(map);`);
        await onBoard();
        await chooseView('today');
        const row = (id) => driver().findElement({ css: `[data-todo-row="${id}"]` });
        await waitFor(async () => (await driver().findElements({ css: '[data-todo-row="e2e-move-2"]' })).length === 1, 5000, 'the two todos on the board');
        // Pointed at, a row shows its round toggle; a click on it selects the row.
        for (const id of ['e2e-move-1', 'e2e-move-2']) {
          await driver().actions({ async: true }).move({ origin: await row(id) }).perform();
          await (await row(id)).findElement({ css: 'button[data-selection-toggle]' }).click();
        }
        assert.equal(await driver().executeScript('return document.querySelectorAll("[data-selection-toggle][aria-pressed=true]").length;'), 2);
        const bar = await driver().findElement({ css: '[data-multiselect-bar]' });
        const barBox = await driver().executeScript(`const bar = document.querySelector('[data-multiselect-bar]').getBoundingClientRect();
          const side = document.querySelector('[data-integrated-board-sidebar]').getBoundingClientRect();
          return { left: bar.left, right: bar.right, sideRight: side.right, width: window.innerWidth, fixed: getComputedStyle(document.querySelector('[data-multiselect-bar]')).position };`);
        assert.equal(barBox.fixed, 'fixed');
        assert.ok(Math.abs(barBox.left - barBox.sideRight) <= 1 && Math.abs(barBox.right - barBox.width) <= 1, JSON.stringify(barBox));

        await bar.findElement({ xpath: './/button[normalize-space()="Move"]' }).click();
        await sleep(300);
        await (await driver().findElement({ xpath: '//*[@role="menuitem"][normalize-space()="Select date"]' })).click();
        // A day of this month's grid other than today: two days on, or two days back near its end.
        const target = (await inPage(driver(), `const d = new Date(); const month = d.getMonth(); d.setDate(d.getDate() + 2);
          if (d.getMonth() !== month) d.setDate(d.getDate() - 4);
          return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');`)).value;
        const dayButton = await driver().wait(async () => {
          const found = await driver().findElements({
            xpath: `//*[@data-bulk-move-calendar]//button[not(@data-outside-month)][normalize-space()="${Number(target.slice(8))}"]` });
          return found[0] ?? null;
        }, 3000, 'the bar\'s calendar');
        await dayButton.click();
        await waitFor(async () => driver().executeScript('return !document.querySelector("[data-multiselect-bar]");'), 3000, 'the selection cleared');
        await waitFor(async () => (await driver().findElements({ css: '[data-todo-row="e2e-move-1"]' })).length === 0, 3000, 'the todos gone from today');

        await onMain();
        await waitFor(async () => {
          const todos = await driver().executeScript('return window.__ombreluteAutomation.todos;');
          const ids = (key) => (todos[key] ?? []).map((todo) => todo.id);
          return ids(target).includes('e2e-move-1') && ids(target).includes('e2e-move-2') && !ids(today).includes('e2e-move-1');
        }, 5000, 'the moved todos in the panel\'s todos');
        // The panel's day steps to that day and lists them.
        const steps = Math.round((new Date(`${target}T12:00`) - new Date(`${today}T12:00`)) / 86400000);
        await inPage(driver(), `const label = ${JSON.stringify(steps > 0 ? 'Next day' : 'Previous day')};
          for (let i = 0; i < ${Math.abs(steps)}; i++) {
            document.querySelector('[aria-label="' + label + '"]').click();
            await new Promise((r) => requestAnimationFrame(r));
          }`);
        await waitFor(async () => driver().executeScript(`const list = document.querySelector('[data-todo-list="${target}"]');
          return Boolean(list) && ['Pack the tent', 'Charge the lantern'].every((text) => list.textContent.includes(text));`),
        5000, 'the panel showing them on that day');
        await inPage(driver(), `const label = ${JSON.stringify(steps > 0 ? 'Previous day' : 'Next day')};
          for (let i = 0; i < ${Math.abs(steps)}; i++) {
            document.querySelector('[aria-label="' + label + '"]').click();
            await new Promise((r) => requestAnimationFrame(r));
          }`);
      }],

      ['a memo card dragged onto another in the inbox\'s grid takes its place', async () => {
        await onMain();
        await inPage(driver(), `const memo = (id, content) => ({ id, type: 'postit', date: 'inbox', content, color: 'yellow', x: 0, y: 0, z_index: 0,
            parent_id: null, createdAt: new Date().toISOString(), created_at: new Date().toISOString(), updated_at: new Date().toISOString() });
          const others = JSON.parse(localStorage.getItem('om_widgets') || '[]').filter((w) => w.date !== 'inbox');
          localStorage.setItem('om_widgets', JSON.stringify([memo('e2e-memo-1', 'First card'), memo('e2e-memo-2', 'Second card'), ...others]));
          window.__ombreluteAutomation.notifyDataStorageChanged(['widgets']);`);
        await onBoard();
        await chooseView('inbox');
        await waitFor(async () => (await driver().findElements({ css: '[data-memo-card="e2e-memo-2"]' })).length === 1, 5000, 'the two memos on the board');
        const first = await driver().findElement({ css: '[data-memo-card="e2e-memo-1"]' });
        const second = await driver().findElement({ css: '[data-memo-card="e2e-memo-2"]' });
        const a = await first.getRect();
        const b = await second.getRect();
        // Pressed, moved past the 8 px start in steps, and let go over the first card.
        const actions = driver().actions({ async: true }).move({ origin: second }).press();
        for (let step = 1; step <= 8; step++) {
          actions.move({ x: Math.round(b.x + b.width / 2 + ((a.x - b.x) * step) / 8), y: Math.round(b.y + b.height / 2 + ((a.y - b.y) * step) / 8), duration: 30 });
        }
        await actions.pause(150).release().perform();
        await waitFor(async () => {
          const order = await driver().executeScript(
            'return JSON.parse(localStorage.getItem("om_widgets") || "[]").filter((w) => w.date === "inbox").map((w) => w.id);');
          return order[0] === 'e2e-memo-2' && order[1] === 'e2e-memo-1';
        }, 3000, 'the second memo first in the stored order');
        assert.deepEqual(await driver().executeScript(
          'return [...document.querySelectorAll("[data-board-memo-grid] [data-memo-card]")].map((card) => card.getAttribute("data-memo-card"));'),
        ['e2e-memo-2', 'e2e-memo-1']);
        await chooseView('today');
      }],

      ['text dragged from another program onto an empty memo is added when the drag\'s last move enters its "Write a note…"', async () => {
        await onMain();
        await inPage(driver(), `const now = new Date().toISOString();
          const memo = { id: 'e2e-memo-empty', type: 'postit', date: 'inbox', content: '', color: 'yellow', x: 0, y: 0, z_index: 0,
            parent_id: null, createdAt: now, created_at: now, updated_at: now };
          const others = JSON.parse(localStorage.getItem('om_widgets') || '[]');
          localStorage.setItem('om_widgets', JSON.stringify([memo, ...others]));
          window.__ombreluteAutomation.notifyDataStorageChanged(['widgets']);`);
        await onBoard();
        await chooseView('inbox');
        const placeholder = '[data-memo-card="e2e-memo-empty"] [role="button"] span';
        await waitFor(async () => (await driver().findElements({ css: placeholder })).length === 1, 5000, 'the empty memo on the board');
        const board = boardX();
        // The drag source stands beside the board, which is kept above other windows.
        const sourceAt = board.x >= 100 ? { x: 5, y: board.y + 200 } : { x: board.x + board.width + 20, y: board.y + 100 };
        const to = await screenPointOf(driver(), placeholder, boardX);
        const left = await driver().executeScript(`return document.querySelector('[data-memo-card="e2e-memo-empty"]').getBoundingClientRect().left;`);
        // The steps end just left of the card; the last move enters the placeholder.
        const enterFrom = { x: board.x + Math.round(left) - 12, y: to.y };
        await dragOnto(bench, startDragSource(bench, ['--text', 'Pick up the parcel', '<p>Pick up the parcel</p>'], sourceAt), to, { enterFrom });
        const content = () => driver().executeScript(`return JSON.parse(localStorage.getItem('om_widgets') || '[]').find((w) => w.id === 'e2e-memo-empty')?.content;`);
        let stored;
        await waitFor(async () => (stored = await content()) === 'Pick up the parcel', 5000, 'the dropped text in the memo')
          .catch(() => assert.fail(`the memo holds ${JSON.stringify(stored)}`));
        await chooseView('today');
      }],

      ['a language announced by the panel relabels the board at once', async () => {
        await onMain();
        await inPage(driver(), `localStorage.setItem('ombrelute-locale', 'ko');
          await window.__OMBRELUTE_IPC__.invoke('plugin:event|emit', { event: 'sync-language', payload: { lang: 'ko' } });`);
        await onBoard();
        await waitFor(async () => driver().executeScript('return document.querySelector("nav")?.getAttribute("aria-label") === "통합 보드 메뉴";'),
          3000, 'the board in Korean');
        assert.equal(await driver().executeScript('return document.querySelector("h1").textContent;'), '플래너');
        await onMain();
        await inPage(driver(), `localStorage.setItem('ombrelute-locale', 'en');
          await window.__OMBRELUTE_IPC__.invoke('plugin:event|emit', { event: 'sync-language', payload: { lang: 'en' } });`);
        await onBoard();
        await waitFor(async () => driver().executeScript('return document.querySelector("h1").textContent === "Planner";'), 3000, 'the board in English');
      }],

      ['a picture dropped on a board tray tile goes to that tray, whose panel opens into the focus viewer', async () => {
        await onBoard();
        await chooseView('inbox');
        const trays = async () => driver().executeScript(STORED_TRAYS);
        const before = (await trays()).length;
        await inPage(driver(), `[...document.querySelectorAll('section[data-board-section="tray"] button')]
          .find((button) => button.textContent.trim() === 'Add tray').click();`);
        await waitFor(async () => (await trays()).length === before + 1, 5000, 'the new tray stored');
        const added = (await trays())[0];

        const png = path.join(bench.root, 'board-drop.png');
        execFileSync('convert', ['-size', '800x500', 'gradient:#0f766e-#fde68a', png]);
        await dragOnto(bench, ['--files', png], await screenPointOf(driver(), `[data-board-tray="${added.id}"]`, boardX));
        await waitFor(async () => (await trays()).find((tray) => tray.id === added.id)?.items.length === 1, 15000, 'the picture in the tray')
          .catch(async () => assert.fail(`the trays hold ${JSON.stringify(await trays())}`));
        const [leaf] = (await trays()).find((tray) => tray.id === added.id).items;
        assert.equal(leaf.type, 'image');
        assert.match(leaf.content, /^omasset:[0-9a-f]{32}\.png$/);

        // The tile opens its panel; the picture opens in the focus viewer, shown in full.
        await clickWhenShown(driver(), `[data-board-tray="${added.id}"] [data-tray-tile]`);
        await waitFor(async () => driver().executeScript(
          `return document.querySelector('[data-board-tray-panel="${added.id}"] [data-today-tray-expansion]')?.getAttribute('data-tray-panel-mode') === 'browse';`),
        3000, 'the tray panel');
        await clickWhenShown(driver(), `[data-tray-expansion-item="${leaf.id}"]`);
        await waitFor(async () => driver().executeScript(`const panel = document.querySelector('[data-today-tray-expansion]');
          const full = [...panel.querySelectorAll('img')].find((img) => (img.getAttribute('src') || '').endsWith(${JSON.stringify(leaf.content.slice('omasset:'.length))})
            && img.complete && img.naturalWidth > 0);
          return panel.getAttribute('data-tray-panel-mode') === 'focus' && Boolean(full);`), 5000, 'the picture in the focus viewer');
        assert.equal(await driver().executeScript('return document.querySelector("[data-tray-focus-counter]").textContent;'), '1 / 1');
        // Escape leaves the viewer, a second Escape closes the panel.
        await inPage(driver(), `window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
        await waitFor(async () => driver().executeScript(
          `return document.querySelector('[data-today-tray-expansion]')?.getAttribute('data-tray-panel-mode') === 'browse';`), 3000, 'back to browsing');
        await inPage(driver(), `window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
        await waitFor(async () => driver().executeScript('return !document.querySelector("[data-board-tray-panel]");'), 3000, 'the panel closed');
      }],

      ['every view in light and dark, English and Korean, under a compositor', async () => {
        const compositor = bench.spawn('xcompmgr', ['-n'], 'xcompmgr.log');
        try {
          // The compositor repaints every window once it has taken them over.
          await sleep(1500);
          await onMain();
          const keys = {};
          for (const [name, offset] of [['today', 0], ['minus3', -3], ['plus1', 1], ['plus7', 7], ['plus10', 10], ['minus40', -40]]) {
            keys[name] = (await inPage(driver(), dayKeyScript(offset))).value;
          }
          const data = sampleData(keys, Date.now());
          await inPage(driver(), `localStorage.setItem('om_widgets', ${JSON.stringify(JSON.stringify(data.widgets))});
            localStorage.setItem('om_trays_v1', ${JSON.stringify(JSON.stringify(data.trays))});
            window.__ombreluteAutomation.saveTodos(${JSON.stringify(data.todos)});
            window.__ombreluteAutomation.notifyDataStorageChanged(['widgets', 'trays']);`);
          fs.mkdirSync(artifacts, { recursive: true });
          for (const [theme, lang] of [['light', 'en'], ['dark', 'ko']]) {
            await onMain();
            await inPage(driver(), `localStorage.setItem('ombrelute-theme', ${JSON.stringify(theme)});
              localStorage.setItem('ombrelute-locale', ${JSON.stringify(lang)});
              await window.__OMBRELUTE_IPC__.invoke('plugin:event|emit', { event: 'sync-language', payload: { lang: ${JSON.stringify(lang)} } });`);
            await onBoard();
            await waitFor(async () => driver().executeScript(`return document.documentElement.classList.contains('dark') === ${theme === 'dark'};`),
              3000, `the ${theme} theme`);
            await chooseView('inbox');
            await waitFor(async () => driver().executeScript(
              'return document.body.textContent.includes("Sketch the spring garden plan");'), 5000, 'the sample data on the board');
            for (const view of BOARD_VIEWS) {
              await chooseView(view);
              // Painted, then composited.
              await inPage(driver(), 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
              await sleep(800);
              const file = path.join(artifacts, `board-${view}-${theme}-${lang}.png`);
              execFileSync('import', ['-window', 'root', file], { env: bench.env });
            }
            // The planner with two todos and a memo selected, and the bar's move menu open.
            await chooseView('today');
            for (const item of ['[data-todo-row="s-today-1"]', '[data-todo-row="s-today-2"]', '[data-memo-card="s-memo-today"]']) {
              await clickWhenShown(driver(), `${item} button[data-selection-toggle]`);
            }
            await (await driver().findElement({ xpath: '//*[@data-multiselect-bar]//button[@aria-haspopup="menu"]' })).click();
            await inPage(driver(), 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
            await sleep(800);
            execFileSync('import', ['-window', 'root', path.join(artifacts, `board-selection-${theme}-${lang}.png`)], { env: bench.env });
            await inPage(driver(), `document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
              await new Promise((r) => setTimeout(r, 300));
              document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
            await waitFor(async () => driver().executeScript('return !document.querySelector("[data-multiselect-bar]");'), 3000, 'the selection cleared');
            // A tray opened below its tile, one of its notes in the focus viewer.
            await chooseView('trays-recent');
            await clickWhenShown(driver(), '[data-board-tray="s-tray-today"] [data-tray-tile]');
            await waitFor(async () => driver().executeScript('return Boolean(document.querySelector("[data-tray-expansion-item=\'s-tray-today-1\']"));'),
              3000, 'the tray panel');
            await clickWhenShown(driver(), '[data-tray-expansion-item="s-tray-today-1"]');
            await waitFor(async () => driver().executeScript(
              'return document.querySelector("[data-today-tray-expansion]").getAttribute("data-tray-panel-mode") === "focus";'), 3000, 'the focus viewer');
            await inPage(driver(), `document.querySelector('[data-today-tray-expansion]').scrollIntoView({ block: 'end' });
              await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);
            await sleep(800);
            execFileSync('import', ['-window', 'root', path.join(artifacts, `board-tray-focus-${theme}-${lang}.png`)], { env: bench.env });
            for (let press = 0; press < 2; press += 1) await inPage(driver(), `window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));`);
          }
        } finally {
          compositor.kill();
        }
      }],
    ];
  });
}
