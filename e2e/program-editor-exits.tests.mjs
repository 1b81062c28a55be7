// Every editor of the panel and of the board (the add inputs, todo rows, memos, tray captions and
// the focus viewer's notes), left every way a user leaves it, in the real program: each row types a
// text of its own, leaves the editor one way (blur, Enter, another day, another view, collapsing
// its section, the panel closing, hiding to the tray, the board's close, quitting from the header
// or the tray menu, closing the panel's window), then reads the text back from local storage, where
// it must stand exactly once, and from the other window's copy of the data. Escape in an add input
// or a todo row is the one way out that throws the typing away: the typed text must stand nowhere
// and a row keeps its text from before. An "Add task" input adds only on Enter: every other way
// out keeps its draft in the input, stored nowhere, and Enter then adds it once. The bulk bar's
// Delete and Move on todos of a collapsed section are rows too. Quits get their own group: each
// quit row ends the program, and the next start reads what the last one stored (or finds the
// add input's draft in the input again).

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { screenPointOf } from './drag.mjs';
import { chooseBoardView, inPage, openBoardWindow, sleep, waitFor } from './harness.mjs';
import { PAGE_READY, panelWindow } from './program-quit.tests.mjs';
import { startWitness, xdotool } from './program-window.tests.mjs';

const BOARD_READY = 'return Boolean(document.querySelector("[data-integrated-board]")) && Boolean(window.__ombreluteAutomation);';
const PANEL_STATE = `const box = document.querySelector('[data-ombrelute]');
  const handle = document.querySelector('[data-ombrelute-handle]');
  return { open: Boolean(box) && box.style.visibility === 'visible', pinned: Boolean(handle) && handle.classList.contains('handle-ring-active') };`;
const TODAY = `const d = new Date(); return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');`;

// Where a text stands in this window's storage: [kind, key or date] per todo or memo holding it.
const STORED = `const text = arguments[0];
  const found = [];
  const todos = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
  for (const [key, list] of Object.entries(todos)) for (const todo of list) if (todo.text === text) found.push(['todo', key]);
  for (const widget of JSON.parse(localStorage.getItem('om_widgets') || '[]')) {
    if (widget.type === 'postit' && widget.content === text) found.push(['memo', widget.date]);
  }
  const leaves = (nodes) => nodes.flatMap((node) => (node.kind === 'stack' ? leaves(node.children || []) : [node]));
  for (const tray of JSON.parse(localStorage.getItem('om_trays_v1') || '[]')) {
    if (tray.caption === text) found.push(['tray', tray.dateKey]);
    for (const leaf of leaves(tray.items || [])) if (leaf.type === 'text' && leaf.content === text) found.push(['note', tray.dateKey]);
  }
  return found;`;
// The same, in the window's own copy of the data (what it shows).
const HELD = `const text = arguments[0];
  const access = window.__ombreluteAutomation;
  if (!access || !access.widgetStore) return null;
  const found = [];
  for (const [key, list] of Object.entries(access.todos || {})) for (const todo of list) if (todo.text === text) found.push(['todo', key]);
  for (const widget of access.widgetStore.widgets()) if (widget.type === 'postit' && widget.content === text) found.push(['memo', widget.date]);
  // Trays: the captions the window shows, and the notes on its tiles' cards.
  for (const input of document.querySelectorAll('[data-tray-caption]')) if (input.value === text) found.push(['tray', 'shown']);
  for (const card of document.querySelectorAll('[data-tray-card="text"]')) if (card.textContent.trim() === text) found.push(['note', 'shown']);
  return found;`;
// The stored keys of todos by id.
const TODO_KEYS = `const ids = arguments[0];
  const todos = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
  return ids.map((id) => Object.entries(todos).find(([, list]) => list.some((todo) => todo.id === id))?.[0] ?? null);`;

// E2E_ROWS=<regular expression> runs only the rows whose names match (a reproduction, say).
const onlyRows = (tests) => (process.env.E2E_ROWS ? tests.filter(([name]) => new RegExp(process.env.E2E_ROWS).test(name)) : tests);

/** The page-side and pointer helpers both groups share, over one session `{ run }`. */
function panelDriver(bench, session) {
  const driver = () => session.run.driver;
  const handles = { main: null, board: null };
  const screen = () => bench.screenSize();
  const state = () => driver().executeScript(PANEL_STATE);
  const onMain = () => driver().switchTo().window(handles.main);
  const onBoard = () => driver().switchTo().window(handles.board);

  // The panel's page, whichever window the driver started on (a board left open at the last quit
  // comes back with the program).
  const ready = async () => {
    handles.main = null;
    handles.board = null;
    await waitFor(async () => {
      for (const handle of await driver().getAllWindowHandles()) {
        await driver().switchTo().window(handle);
        if (await driver().executeScript(PAGE_READY).catch(() => false)) {
          handles.main = handle;
          return true;
        }
      }
      return false;
    }, 30000, 'the page ready');
    // A page's current day starts as today and does not follow midnight: rows of a run that
    // crosses it are still stored on this day.
    pageDay.value = await driver().executeScript(TODAY);
  };
  const pageDay = { value: null };
  const today = () => pageDay.value;
  const handlePoint = () => [screen().width - 8, Math.round(screen().height / 2)];
  // Opens the panel by pointing at its handle; pinned unless asked not to.
  const openPanel = async ({ pin = true } = {}) => {
    await onMain();
    const [hx, hy] = handlePoint();
    if (!(await state()).open) {
      xdotool(bench, 'mousemove', 200, 200);
      await sleep(200);
      xdotool(bench, 'mousemove', hx, hy);
      await waitFor(async () => (await state()).open, 5000, 'the panel open');
    }
    if (pin && !(await state()).pinned) {
      xdotool(bench, 'mousemove', hx, hy);
      await sleep(100);
      xdotool(bench, 'click', 1);
      await waitFor(async () => (await state()).pinned, 5000, 'the panel pinned');
    }
  };
  const clickHandle = async () => {
    const [hx, hy] = handlePoint();
    xdotool(bench, 'mousemove', hx, hy);
    await sleep(150);
    xdotool(bench, 'click', 1);
  };
  const openBoard = async () => {
    await onMain();
    const other = (await driver().getAllWindowHandles()).find((handle) => handle !== handles.main);
    if (other) {
      handles.board = other;
      await inPage(driver(), 'await window.__OMBRELUTE_IPC__.invoke("focus_integrated_board_window");');
    } else {
      handles.board = (await openBoardWindow(driver(), { width: 900, height: 640 })).boardHandle;
    }
    await onBoard();
    await waitFor(async () => driver().executeScript(BOARD_READY), 15000, 'the board page');
    await onMain();
  };
  const click = (selector) => driver().executeScript(`const element = document.querySelector(arguments[0]);
    if (!element) throw new Error('no ' + arguments[0]); element.scrollIntoView({ block: 'center' }); element.click();`, selector);
  const find = (selector) => driver().findElement({ css: selector });
  // Counted in the page in one step: an element the driver found can be gone before it is looked at.
  const countOf = (selector) => driver().executeScript('return document.querySelectorAll(arguments[0]).length;', selector);
  const waitForElement = (selector, what) => waitFor(async () => (await countOf(selector)) > 0, 5000, what ?? selector);
  const waitForNoElement = (selector, what) =>
    waitFor(async () => (await countOf(selector)) === 0, 5000, what ?? `no ${selector}`);
  // Collapses the panel's todo section and waits until its list is gone from the page.
  const collapseTodoSection = async () => {
    await click('[data-board-section="todo"] button[aria-label="Collapse todo section"]');
    await waitForNoElement('[data-board-section="todo"] [data-todo-list]', 'the todo list gone with its section collapsed');
  };
  // Opens a collapsed section of the panel (todo or memo).
  const expandPanelSection = async (section) => {
    const label = section === 'todo' ? 'Expand todo section' : 'Expand memo section';
    const buttons = await driver().findElements({ css: `[data-board-section="${section}"] button[aria-label="${label}"]` });
    if (buttons.length > 0) await buttons[0].click();
  };
  const backToBoard = async () => {
    await onMain();
    for (let attempt = 0; attempt < 3; attempt += 1) {
      if ((await driver().findElements({ css: '[data-date-bar]' })).length > 0) break;
      await driver().executeScript(`const back = document.querySelector('[data-settings-back]')
        || [...document.querySelectorAll('[data-notifications-view] button')].find((b) => b.getAttribute('aria-label') === 'Back');
        back && back.click();`);
      await sleep(400);
    }
    await waitForElement('[data-date-bar]', 'the board view of the panel');
    // Back to the page's day, whatever day a row left.
    const shownDay = () => driver().executeScript('return document.querySelector("[data-date-bar]")?.closest(".ombrelute-scroll")?.querySelector("[data-todo-list]")?.getAttribute("data-todo-list") ?? null');
    for (let step = 0; step < 3 && (await shownDay()) !== null && (await shownDay()) > today(); step += 1) {
      await driver().executeScript(`document.querySelector('[aria-label="Previous day"]').click();`);
      await sleep(300);
    }
  };
  // Shows the board again after its close button hid it.
  const showBoard = async () => {
    await onMain();
    await inPage(driver(), 'await window.__OMBRELUTE_IPC__.invoke("focus_integrated_board_window");');
    await sleep(500);
  };

  // Where `text` is stored and where each window holds it; `kind` is 'todo' or 'memo'.
  const expectStoredOnce = async (text, kind, key, { otherWindow = true, typedIn = 'main' } = {}) => {
    const expected = JSON.stringify([[kind, key]]);
    const mine = typedIn === 'main' ? onMain : onBoard;
    await mine();
    let seen = null;
    await waitFor(async () => JSON.stringify(seen = await driver().executeScript(STORED, text)) === expected, 5000, `"${text}" stored`)
      .catch(async () => assert.fail(`"${text}" in storage: ${JSON.stringify(seen)}, wanted ${expected}; stored keys: ${
        JSON.stringify(await driver().executeScript('return Object.keys(localStorage).sort();'))}`));
    if (otherWindow && handles.board) {
      await (typedIn === 'main' ? onBoard : onMain)();
      const held = kind === 'tray' || kind === 'note' ? JSON.stringify([[kind, 'shown']]) : expected;
      await waitFor(async () => JSON.stringify(seen = await driver().executeScript(HELD, text)) === held, 5000, `"${text}" in the other window`)
        .catch(() => assert.fail(`"${text}" in the other window: ${JSON.stringify(seen)}, wanted ${expected}`));
    }
    await onMain();
  };

  // An add input, open and empty: a draft a row before left in it is thrown away first (Escape).
  const emptyAddInput = async (input, button) => {
    const held = await driver().executeScript('return document.querySelector(arguments[0])?.value ?? null;', input);
    if (held) {
      await (await find(input)).sendKeys(Key.ESCAPE);
      await waitForNoElement(input);
    }
    if (held !== '') await click(button);
    await waitForElement(input);
    return find(input);
  };

  // `text` in neither window's storage nor copy. After a way out that threw the typing away no
  // add input keeps a draft; after one that keeps it (`kept`), the draft is kept in storage too.
  const expectStoredNowhere = async (text, { typedIn = 'main', kept = false } = {}) => {
    for (const [on, where] of typedIn === 'main' ? [[onMain, 'this window'], [onBoard, 'the other window']] : [[onBoard, 'this window'], [onMain, 'the other window']]) {
      if (on === onBoard && !handles.board) continue;
      await on();
      assert.deepEqual(await driver().executeScript(STORED, text), [], `"${text}" stored (${where})`);
      assert.deepEqual(await driver().executeScript(HELD, text), [], `"${text}" held (${where})`);
    }
    const drafts = await driver().executeScript(`return Object.keys(localStorage).filter((key) => key.startsWith("ombrelute-pending-add:"))
      .map((key) => JSON.parse(localStorage.getItem(key)).text);`);
    assert.deepEqual(drafts, kept ? [text] : [], 'the add inputs\' kept drafts');
    await onMain();
  };

  // An add input's draft, kept by a way out that is not Enter: stored nowhere, and the input, shown
  // again where it was, holds it; Enter there then adds it once.
  const expectDraftKept = async (typed) => {
    await expectStoredNowhere(typed.text, { typedIn: typed.window, kept: true });
    if (typed.window === 'main') {
      await backToBoard();
      await openPanel();
    } else {
      await showBoard();
      await onBoard();
      await chooseBoardView(driver(), typed.view);
    }
    let value = null;
    await waitFor(async () => (value = await driver().executeScript('return document.querySelector(arguments[0])?.value ?? null;', typed.selector)) === typed.text,
      5000, 'the draft in the add input').catch(() => assert.fail(`the add input holds ${JSON.stringify(value)}, wanted "${typed.text}"`));
    await (await find(typed.selector)).sendKeys(Key.ENTER);
    await expectStoredOnce(typed.text, typed.kind, typed.key, { typedIn: typed.window });
  };

  // Puts todos ([id, text] pairs) first in today's list, saved as the page saves them.
  const addTodayTodos = (todos) => driver().executeScript(`const map = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
    const now = Date.now();
    const added = arguments[1].map(([id, text]) => ({ id, text, completed: false, createdAt: now, updatedAt: now }));
    map[arguments[0]] = [...added, ...(map[arguments[0]] || [])];
    window.__ombreluteAutomation.saveTodos(map);`, today(), todos);
  const tomorrow = () => driver().executeScript(`const d = new Date(); d.setDate(d.getDate() + 1);
    return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');`);

  return { driver, handles, state, today, tomorrow, addTodayTodos, onMain, onBoard, ready, openPanel, clickHandle, openBoard, showBoard, click, find, waitForElement, waitForNoElement, collapseTodoSection, expandPanelSection, backToBoard, emptyAddInput, expectStoredOnce, expectStoredNowhere, expectDraftKept };
}

// The editors: each gets the editor ready (with `text` of its own where it edits an existing item)
// and answers { element, expected text, kind, where it is stored, window }.
function editors(d) {
  const { today } = d;
  // A tray of today holding one note, stored through the main window's tray store; the panel's
  // tray section is opened so that window shows it too. Answers the tray's and the note's ids.
  const seedTray = async (note) => {
    await d.onMain();
    return d.driver().executeScript(`const now = Date.now();
      const suffix = Math.random().toString(36).slice(2);
      const trayId = 'exit-tray-' + suffix;
      const leafId = 'exit-note-' + suffix;
      const leaf = { kind: 'leaf', id: leafId, type: 'text', content: arguments[0], order: 0, offset: { x: 0, y: 0 }, rotation: 0, timestamp: now, createdAt: now };
      const trays = window.__ombreluteAutomation.trays;
      trays.saveTrays([...trays.loadTrays(), { id: trayId, dateKey: arguments[1], createdAt: now, updatedAt: now, items: [leaf] }]);
      const section = document.querySelector('[data-board-section="tray"]');
      const expand = section && section.querySelector('button[aria-label="Expand tray section"]'); if (expand) expand.click();
      return { trayId, leafId };`, note, await today());
  };
  // The "Add task" input of a board view (its todo section opened), typed into.
  const boardAddTaskOn = async (view, text, key) => {
    await d.onBoard();
    await chooseBoardView(d.driver(), view);
    await d.driver().executeScript(`const section = document.querySelector('[data-board-section="todo"]');
      const toggle = section.querySelector('button[aria-expanded]'); if (toggle.getAttribute('aria-expanded') === 'false') toggle.click();`);
    const element = await d.emptyAddInput('[data-board-add-task-input]', '[data-board-add-task]');
    await element.sendKeys(text);
    return { element, text, kind: 'todo', key, window: 'board', view, selector: '[data-board-add-task-input]' };
  };
  // A pointer click on the board's page, as a user's.
  const pointerClick = async (selector) => {
    const element = await d.find(selector);
    await d.driver().executeScript('arguments[0].scrollIntoView({ block: "center" });', element);
    await element.click();
  };
  return {
    // The todo section's "Add task" input.
    addTask: async (text) => {
      await d.onMain();
      await d.expandPanelSection('todo');
      const element = await d.emptyAddInput('[data-todo-add-input]', '[data-todo-add]');
      await element.sendKeys(text);
      return { element, text, kind: 'todo', key: await today(), window: 'main', selector: '[data-todo-add-input]' };
    },
    // A todo row's text, edited in place: a todo added first, then opened and typed on.
    todoRow: async (text) => {
      await d.onMain();
      await d.expandPanelSection('todo');
      const base = `${text} (before)`;
      const id = await d.driver().executeScript(`const map = JSON.parse(localStorage.getItem('ombrelute-todos') || '{}');
        const key = arguments[1];
        const id = 'row-' + Math.random().toString(36).slice(2);
        map[key] = [{ id, text: arguments[0], completed: false, createdAt: Date.now(), updatedAt: Date.now() }, ...(map[key] || [])];
        window.__ombreluteAutomation.saveTodos(map);
        return id;`, base, await today());
      await d.waitForElement(`[data-todo-row="${id}"]`, 'the row to edit');
      await d.click(`[data-todo-row="${id}"] span[role="button"]`);
      await d.waitForElement(`[data-todo-row="${id}"] textarea`, 'the row editor');
      const element = await d.find(`[data-todo-row="${id}"] textarea`);
      await element.sendKeys(Key.END, ' — edited');
      return { element, text: `${base} — edited`, before: base, kind: 'todo', key: await today(), window: 'main' };
    },
    // A new memo card of the day, typed into.
    memo: async (text) => {
      await d.onMain();
      await d.expandPanelSection('memo');
      const before = await d.driver().executeScript('return [...document.querySelectorAll("[data-memo-card]")].map((c) => c.getAttribute("data-memo-card"));');
      await d.click('[data-memo-add]');
      let id = null;
      await waitFor(async () => Boolean(id = await d.driver().executeScript(`return [...document.querySelectorAll("[data-memo-card]")]
        .map((c) => c.getAttribute("data-memo-card")).find((c) => !arguments[0].includes(c)) || null;`, before)), 5000, 'the new memo card');
      const element = await d.find(`[data-memo-card="${id}"] textarea`);
      await element.sendKeys(text);
      return { element, text, kind: 'memo', key: await today(), window: 'main' };
    },
    // A new tray's caption in the panel (the trays' own code belongs to another change).
    trayCaption: async (text) => {
      await d.onMain();
      await d.driver().executeScript(`const section = document.querySelector('[data-board-section="tray"]');
        const expand = section.querySelector('button[aria-label="Expand tray section"]'); if (expand) expand.click();`);
      const before = await d.driver().executeScript('return [...document.querySelectorAll("[data-tray-grid-item]")].map((t) => t.getAttribute("data-tray-grid-item"));');
      await d.click('[data-tray-add]');
      let id = null;
      await waitFor(async () => Boolean(id = await d.driver().executeScript(`return [...document.querySelectorAll("[data-tray-grid-item]")]
        .map((t) => t.getAttribute("data-tray-grid-item")).find((t) => !arguments[0].includes(t)) || null;`, before)), 5000, 'the new tray');
      const element = await d.find(`[data-tray-grid-item="${id}"] [data-tray-caption]`);
      await element.sendKeys(text);
      return { element, text, kind: 'tray', key: await today(), window: 'main' };
    },
    // The board's "Add task" input on the planner's day, and on the inbox.
    boardAddTask: async (text) => boardAddTaskOn('today', text, await today()),
    boardInboxAddTask: async (text) => boardAddTaskOn('inbox', text, 'inbox'),
    // The caption of a tray on the board's recent trays.
    boardTrayCaption: async (text) => {
      const { trayId } = await seedTray(`${text} (note)`);
      await d.onBoard();
      await chooseBoardView(d.driver(), 'trays-recent');
      const selector = `[data-board-tray="${trayId}"] [data-tray-caption]`;
      await d.waitForElement(selector, 'the seeded tray on the board');
      const element = await d.find(selector);
      await element.sendKeys(text);
      return { element, text, kind: 'tray', key: await today(), window: 'board' };
    },
    // A note of a tray on the board, opened in the focus viewer and written on.
    boardFocusNote: async (text) => {
      const base = `${text} (before)`;
      const { trayId, leafId } = await seedTray(base);
      await d.onBoard();
      await chooseBoardView(d.driver(), 'trays-recent');
      await d.waitForElement(`[data-board-tray="${trayId}"] [data-tray-tile]`, 'the seeded tray on the board');
      await pointerClick(`[data-board-tray="${trayId}"] [data-tray-tile]`);
      await d.waitForElement(`[data-tray-expansion-item="${leafId}"]`, 'the opened tray');
      await pointerClick(`[data-tray-expansion-item="${leafId}"]`);
      await d.waitForElement('[data-tray-focus-viewer="text"] [role="button"]', 'the focus viewer');
      await pointerClick('[data-tray-focus-viewer="text"] [role="button"]');
      await d.waitForElement('[data-tray-focus-viewer="text"] textarea', 'the note\'s text area');
      const element = await d.find('[data-tray-focus-viewer="text"] textarea');
      await element.sendKeys(Key.END, ' — edited');
      return { element, text: `${base} — edited`, kind: 'note', key: await today(), window: 'board' };
    },
    // A new memo on the board's planner day: the clamped card clicked open and typed into.
    boardNote: async (text) => {
      await d.onBoard();
      await chooseBoardView(d.driver(), 'today');
      await d.driver().executeScript(`const section = document.querySelector('[data-board-section="memo"]');
        const toggle = section.querySelector('button[aria-expanded]'); if (toggle.getAttribute('aria-expanded') === 'false') toggle.click();`);
      const before = await d.driver().executeScript('return [...document.querySelectorAll("[data-memo-card]")].map((c) => c.getAttribute("data-memo-card"));');
      await d.driver().executeScript(`const section = document.querySelector('[data-board-section="memo"]');
        [...section.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Add note').click();`);
      let id = null;
      await waitFor(async () => Boolean(id = await d.driver().executeScript(`return [...document.querySelectorAll("[data-memo-card]")]
        .map((c) => c.getAttribute("data-memo-card")).find((c) => !arguments[0].includes(c)) || null;`, before)), 5000, 'the new board memo');
      await d.click(`[data-memo-card="${id}"] [role="button"]`);
      await d.waitForElement(`[data-memo-card="${id}"] textarea`, 'the board memo editor');
      const element = await d.find(`[data-memo-card="${id}"] textarea`);
      await element.sendKeys(text);
      return { element, text, kind: 'memo', key: await today(), window: 'board' };
    },
  };
}

const CANCELLING_WAYS = ['escape', 'pauseThenEscape'];

// The ways out that keep the program running. Each leaves the editor `typed` and puts things back
// for the next row; one that throws the typing away answers { cancelled: true }.
function ways(bench, d) {
  const blurTo = (selector) => d.driver().executeScript(`document.querySelector(arguments[0]).focus();`, selector);
  const cancelled = async (typed) => {
    // The driver calls a node that left the page stale.
    await waitFor(async () => d.driver().executeScript('return !document.contains(arguments[0]);', typed.element)
      .catch((error) => error.name === 'StaleElementReferenceError'), 5000, 'the editor closed');
    await d.driver().executeScript('window.dispatchEvent(new Event("pagehide"));');
  };
  return {
    blur: async (typed) => {
      await (typed.window === 'main' ? blurTo('[data-header-button="settings"]') : blurTo('[data-board-close]'));
      await sleep(500);
    },
    enter: async (typed) => {
      await typed.element.sendKeys(Key.ENTER);
      await sleep(300);
    },
    // Escape cancels: the editor closes, and then every pending save is flushed as a hidden
    // page's would be, so one that Escape left behind would be stored now.
    escape: async (typed) => {
      await typed.element.sendKeys(Key.ESCAPE);
      await cancelled(typed);
      return { cancelled: true };
    },
    // The same after a pause in the typing has stored the row's text.
    pauseThenEscape: async (typed) => {
      const stored = JSON.stringify([[typed.kind, typed.key]]);
      await waitFor(async () => JSON.stringify(await d.driver().executeScript(STORED, typed.text)) === stored, 5000, 'the typing stored after a pause');
      await typed.element.sendKeys(Key.ESCAPE);
      await cancelled(typed);
      return { cancelled: true };
    },
    // The next day, clicked right after typing (the click takes the focus first, as a user's does).
    nextDay: async () => {
      await d.find('[aria-label="Next day"]').then((button) => button.click());
      await sleep(600);
    },
    settings: async () => {
      await (await d.find('[data-header-button="settings"]')).click();
      await d.waitForElement('[data-settings-back]', 'the settings view');
      await sleep(300);
    },
    // The tray menu's Notifications: the view changes with no click in the page (no blur).
    notices: async () => {
      await d.driver().executeScript('window.dispatchEvent(new Event("ombrelute-tray-open-notifications"));');
      await d.waitForElement('[data-notifications-view]', 'the notices view');
      await sleep(300);
    },
    // The collapse button clicked as a user does (the click takes the focus first).
    collapse: async (typed) => {
      const section = typed.kind === 'memo' ? 'memo' : 'todo';
      const selector = typed.window === 'main'
        ? `[data-board-section="${section}"] button[aria-label="Collapse ${section} section"]`
        : `[data-board-section="${section}"] button[aria-expanded="true"]`;
      await (await d.find(selector)).click();
      await sleep(500);
    },
    // Unpinning closes the panel; the focus stays in the editor.
    unpin: async () => {
      await d.clickHandle();
      await waitFor(async () => !(await d.state()).open, 5000, 'the panel closed');
    },
    // The panel opened by pointing, typed in, and the pointer gone far from it.
    pointerLeaves: async () => {
      assert.ok((await d.state()).open, 'the panel closed before the pointer left it (typing into a hovered panel)');
      const { width, height } = bench.screenSize();
      xdotool(bench, 'mousemove', width - 150, Math.round(height / 2));
      await sleep(300);
      xdotool(bench, 'mousemove', 100, 100);
      await waitFor(async () => !(await d.state()).open, 5000, 'the panel closed');
    },
    // The pinned panel's Escape with the focus outside the editor: it unpins and closes.
    // Escape in a memo is the pinned panel's own: it unpins and closes the panel.
    escapeClosesPanel: async (typed) => {
      await typed.element.sendKeys(Key.ESCAPE);
      await waitFor(async () => !(await d.state()).open, 5000, 'the panel closed');
    },
    hideToTray: async () => {
      await bench.clickTrayItem('숨기기|Hide');
      await sleep(800);
      await bench.clickTrayItem('열기|Open');
      await sleep(500);
    },
    boardView: async () => {
      await chooseBoardView(d.driver(), 'inbox');
      await sleep(300);
    },
    boardClose: async () => {
      await d.driver().executeScript('setTimeout(() => document.querySelector("[data-board-close]").click(), 0);');
      await sleep(800);
    },
  };
}

export function editorExitTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const session = { run: null };
  // The panel's window: the tallest of the program's (it spans the screen's height).
  const panelX = () => bench.x11Windows(session.run.pid(), 'Ombrelute').sort((a, b) => b.height - a.height)[0];
  const addInputValue = () => d.driver().executeScript('return document.querySelector("[data-todo-add-input]")?.value ?? null;');
  // A real click into the panel's add input, which takes the window's and the input's focus.
  const clickIntoAddInput = async () => {
    const point = await screenPointOf(d.driver(), '[data-todo-add-input]', panelX);
    xdotool(bench, 'mousemove', point.x, point.y);
    await sleep(150);
    xdotool(bench, 'click', 1);
    await waitFor(async () => d.driver().executeScript('return document.hasFocus() && document.activeElement?.hasAttribute("data-todo-add-input");'),
      5000, 'the add input focused');
  };
  const d = panelDriver(bench, session);
  const edit = editors(d);
  const way = ways(bench, d);
  let row = 0;

  // [editor, way out, options]: `pin` false opens the panel by pointing only.
  const table = [
    ['addTask', 'blur'], ['addTask', 'enter'], ['addTask', 'escape'], ['addTask', 'nextDay'], ['addTask', 'settings'],
    ['addTask', 'notices'], ['addTask', 'collapse'], ['addTask', 'unpin'], ['addTask', 'pointerLeaves', { pin: false }],
    ['addTask', 'hideToTray'],
    ['todoRow', 'blur'], ['todoRow', 'enter'], ['todoRow', 'escape'], ['todoRow', 'pauseThenEscape'], ['todoRow', 'nextDay'], ['todoRow', 'settings'],
    ['todoRow', 'notices'], ['todoRow', 'collapse'], ['todoRow', 'unpin'], ['todoRow', 'pointerLeaves', { pin: false }],
    ['todoRow', 'hideToTray'],
    ['memo', 'blur'], ['memo', 'escapeClosesPanel'], ['memo', 'nextDay'], ['memo', 'settings'], ['memo', 'notices'],
    ['memo', 'collapse'], ['memo', 'unpin'], ['memo', 'pointerLeaves', { pin: false }], ['memo', 'hideToTray'],
    ['trayCaption', 'blur'], ['trayCaption', 'enter'], ['trayCaption', 'settings'], ['trayCaption', 'notices'],
    ['trayCaption', 'hideToTray'], ['trayCaption', 'unpin'], ['trayCaption', 'pointerLeaves', { pin: false }],
    ['boardTrayCaption', 'boardClose'], ['boardFocusNote', 'boardClose'], ['boardFocusNote', 'boardView'],
    ['boardAddTask', 'blur'], ['boardAddTask', 'enter'], ['boardAddTask', 'escape'], ['boardAddTask', 'boardView'],
    ['boardAddTask', 'collapse'], ['boardInboxAddTask', 'blur'], ['boardInboxAddTask', 'escape'],
    ['boardNote', 'blur'], ['boardNote', 'boardView'], ['boardNote', 'collapse'],
    ['boardNote', 'boardClose'], ['boardAddTask', 'boardClose'],
  ];

  const outcomeOf = (editor, exit) => {
    if (CANCELLING_WAYS.includes(exit)) return 'nothing typed stored, in either window';
    if (/addtask/i.test(editor) && exit !== 'enter') return 'nothing stored, the draft kept in the input, and Enter then adds it once';
    return 'stored once, shown in the other window';
  };
  const rowTest = ([editor, exit, options = {}]) => [`${editor} left by ${exit}: ${outcomeOf(editor, exit)}`, async () => {
    row += 1;
    const text = `${editor} ${exit} #${row} 메모`;
    const onPanel = !editor.startsWith('board');
    if (onPanel) {
      await d.backToBoard();
      await d.openPanel({ pin: options.pin !== false });
      if (options.pin === false && (await d.state()).pinned) {
        await d.clickHandle();
        await d.openPanel({ pin: false });
      }
    } else {
      await d.showBoard();
    }
    const typed = await edit[editor](text);
    const outcome = await way[exit](typed);
    if (typed.selector && !outcome?.cancelled && exit !== 'enter') {
      await d.expectDraftKept(typed);
      return;
    }
    if (!outcome?.cancelled) {
      await d.expectStoredOnce(typed.text, typed.kind, typed.key, { typedIn: typed.window });
      return;
    }
    // A row's text from before is back in both windows; the typed text stands nowhere.
    if (typed.before) await d.expectStoredOnce(typed.before, typed.kind, typed.key, { typedIn: typed.window });
    await d.expectStoredNowhere(typed.text, { typedIn: typed.window });
  }];

  // The faults, as the user met them.
  const faults = [
    ['a half-typed task stays in the pinned panel\'s "Add task" while another window has the focus; Enter adds it once', async () => {
      await d.backToBoard();
      await d.openPanel();
      await d.emptyAddInput('[data-todo-add-input]', '[data-todo-add]');
      const witness = await startWitness(bench, '560x360+120+160');
      try {
        await clickIntoAddInput();
        xdotool(bench, 'type', '--delay', '20', 'Book the dentist for');
        await waitFor(async () => (await addInputValue()) === 'Book the dentist for', 5000, 'the text typed');
        xdotool(bench, 'windowactivate', '--sync', witness.id);
        await waitFor(async () => !(await d.driver().executeScript('return document.hasFocus();')), 5000, 'the panel\'s page without the focus');
        await sleep(800);
        assert.deepEqual(await d.state(), { open: true, pinned: true });
        await d.expectStoredNowhere('Book the dentist for', { kept: true });
        assert.equal(await addInputValue(), 'Book the dentist for');
        // What the user sees: the pinned panel beside the focused window, the draft in its input.
        fs.mkdirSync(artifacts, { recursive: true });
        const compositor = spawn('xcompmgr', [], { env: bench.env, stdio: 'ignore' });
        try {
          await sleep(700);
          execFileSync('import', ['-window', 'root', path.join(artifacts, 'add-task-draft-kept.png')], { env: bench.env });
        } finally {
          compositor.kill('SIGTERM');
        }
        await clickIntoAddInput();
        xdotool(bench, 'key', 'End');
        xdotool(bench, 'type', '--delay', '20', ' next Tuesday');
        xdotool(bench, 'key', 'Return');
        await d.expectStoredOnce('Book the dentist for next Tuesday', 'todo', d.today());
        const booked = await d.driver().executeScript(`return Object.values(JSON.parse(localStorage.getItem('ombrelute-todos') || '{}')).flat()
          .map((todo) => todo.text).filter((text) => text.startsWith('Book the dentist'));`);
        assert.deepEqual(booked, ['Book the dentist for next Tuesday']);
        assert.equal(await addInputValue(), '');
      } finally {
        witness.stop();
      }
    }],
    ['a reload of the panel\'s page shows the add input\'s draft again, not added', async () => {
      await d.backToBoard();
      await d.openPanel();
      await (await d.emptyAddInput('[data-todo-add-input]', '[data-todo-add]')).sendKeys('call the plumber 배관');
      await d.onMain();
      await d.driver().navigate().refresh();
      await waitFor(async () => d.driver().executeScript(PAGE_READY).catch(() => false), 30000, 'the page ready again');
      await d.expectDraftKept({ text: 'call the plumber 배관', kind: 'todo', key: d.today(), window: 'main', selector: '[data-todo-add-input]' });
    }],
    ['a task added while the todo section is collapsed is stored', async () => {
      await d.backToBoard();
      await d.openPanel();
      await d.expandPanelSection('todo');
      await d.collapseTodoSection();
      await (await d.emptyAddInput('[data-todo-add-input]', '[data-todo-add]')).sendKeys('added while collapsed 접힘', Key.ENTER);
      await d.expectStoredOnce('added while collapsed 접힘', 'todo', d.today());
    }],
    ['bulk Delete and Move act on selected todos of a collapsed section', async () => {
      await d.backToBoard();
      await d.openPanel();
      await d.expandPanelSection('todo');
      await d.addTodayTodos([['bulk-del', 'bulk delete me'], ['bulk-move', 'bulk move me']]);
      for (const [id, action] of [['bulk-del', 'Delete'], ['bulk-move', 'Move']]) {
        await d.expandPanelSection('todo');
        await d.waitForElement(`[data-todo-row="${id}"]`);
        await d.click(`[data-todo-row="${id}"] button[data-selection-toggle]`);
        await d.collapseTodoSection();
        const bar = await d.driver().findElements({ css: '[data-multiselect-bar] button' });
        if (action === 'Delete') {
          await d.driver().executeScript(`[...document.querySelectorAll('[data-multiselect-bar] button')].find((b) => b.textContent.trim() === 'Delete').click();`);
          const confirm = await d.driver().findElements({ css: 'form button[type="submit"]' });
          if (confirm.length > 0) await confirm[0].click();
        } else {
          await d.driver().executeScript(`[...document.querySelectorAll('[data-multiselect-bar] button')].find((b) => b.textContent.trim() === 'Move').click();`);
          await sleep(300);
          await d.driver().executeScript(`[...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === 'Tomorrow').click();`);
        }
        assert.ok(bar.length > 0, 'the bulk bar');
        await sleep(700);
      }
      const tomorrow = await d.tomorrow();
      assert.deepEqual(await d.driver().executeScript(TODO_KEYS, ['bulk-del', 'bulk-move']), [null, tomorrow]);
      await d.onBoard();
      await waitFor(async () => JSON.stringify(await d.driver().executeScript(`const todos = window.__ombreluteAutomation.todos;
        return ['bulk-del', 'bulk-move'].map((id) => Object.entries(todos).find(([, list]) => list.some((t) => t.id === id))?.[0] ?? null);`))
        === JSON.stringify([null, tomorrow]), 5000, 'the bulk changes in the board');
      await d.onMain();
      await d.expandPanelSection('todo');
    }],
    ['a bulk delete that ends after another todo was selected and the Move menu opened leaves both, and Tomorrow moves it', async () => {
      await d.backToBoard();
      await d.openPanel();
      await d.expandPanelSection('todo');
      await d.addTodayTodos([['late-del', 'deleted slowly'], ['late-move', 'selected meanwhile']]);
      await d.waitForElement('[data-todo-row="late-move"]');
      // As on a busy machine: the delete's end (after its 150 ms fade) comes after the user has
      // selected another todo and opened the menu. Each click's update is drawn (a microtask)
      // before the next; no timer runs between them.
      const opened = await inPage(d.driver(), `const drawn = async () => { for (let i = 0; i < 5; i += 1) await Promise.resolve(); };
        const bar = (label) => [...document.querySelectorAll('[data-multiselect-bar] button')].find((b) => b.textContent.trim() === label);
        document.querySelector('[data-todo-row="late-del"] button[data-selection-toggle]').click();
        await drawn();
        bar('Delete').click();
        await drawn();
        document.querySelector('form button[type="submit"]')?.click();
        await drawn();
        document.querySelector('[data-todo-row="late-move"] button[data-selection-toggle]').click();
        await drawn();
        bar('Move').click();
        await drawn();
        return [...document.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent.trim());`);
      assert.deepEqual(opened.value, ['Tomorrow', 'Inbox', 'Select date'], JSON.stringify(opened));
      await waitFor(async () => (await d.driver().executeScript(TODO_KEYS, ['late-del']))[0] === null, 5000, 'the first todo deleted');
      await sleep(500);
      assert.deepEqual(await d.driver().executeScript(`return [[...document.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent.trim()),
        [...document.querySelectorAll('[data-selection-toggle][aria-pressed="true"]')].map((b) => b.closest('[data-todo-row]')?.getAttribute('data-todo-row'))];`),
      [['Tomorrow', 'Inbox', 'Select date'], ['late-move']]);
      await d.driver().executeScript(`[...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === 'Tomorrow').click();`);
      const tomorrow = await d.tomorrow();
      await waitFor(async () => (await d.driver().executeScript(TODO_KEYS, ['late-move']))[0] === tomorrow, 5000, 'the selected todo moved to tomorrow');
      await waitFor(async () => d.driver().executeScript('return !document.querySelector("[data-multiselect-bar]");'), 3000, 'the selection cleared');
    }],
  ];

  return {
    name: 'program: editor exits',
    available: fs.existsSync(binary),
    before: async () => {
      session.run = await bench.programSession(binary);
      try {
        await d.ready();
        await d.openPanel();
        await d.openBoard();
      } catch (error) {
        // The runner calls no `after` for a group that could not start.
        await session.run.stop();
        throw error;
      }
    },
    after: async () => {
      if (session.run) await session.run.stop();
    },
    tests: onlyRows([...faults, ...table.map(rowTest)]),
  };
}

// Quits: each row types, quits one way, and the next start (same data) finds the text stored once.
export function editorQuitTests(bench) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  const session = { run: null };
  const d = panelDriver(bench, session);
  const edit = editors(d);
  let dataHome = null;
  let running = false;

  const start = async () => {
    session.run = await bench.programSession(binary, dataHome ? { env: { XDG_DATA_HOME: dataHome } } : {});
    dataHome = session.run.env.XDG_DATA_HOME;
    running = true;
    try {
      await d.ready();
      await d.openPanel();
    } catch (error) {
      await session.run.stop();
      running = false;
      throw error;
    }
  };
  const quit = {
    header: async () => {
      await d.onMain();
      await d.driver().executeScript('setTimeout(() => document.querySelector("[data-header-button=\\"close\\"]").click(), 0);').catch(() => {});
    },
    // The menu's Quit right after typing: the pages are asked to store what they hold first.
    tray: async () => {
      await bench.clickTrayItem('종료|Quit');
    },
    // The window manager's close of the panel (the tallest of the program's windows: it spans the
    // screen's height), right after typing.
    close: async () => {
      const panel = bench.x11Windows(session.run.pid(), 'Ombrelute').sort((a, b) => b.height - a.height)[0];
      assert.ok(panel, 'the panel window');
      execFileSync('wmctrl', ['-i', '-c', panel.id], { env: bench.env });
    },
  };

  const table = [
    ['addTask', 'header'], ['todoRow', 'header'], ['memo', 'header'],
    ['addTask', 'tray'], ['todoRow', 'tray'], ['memo', 'tray'],
    ['boardAddTask', 'tray'], ['boardNote', 'tray'],
    ['addTask', 'close'], ['memo', 'close'], ['boardAddTask', 'close'],
    ['trayCaption', 'tray'], ['boardTrayCaption', 'tray'], ['boardFocusNote', 'tray'],
    ['trayCaption', 'close'], ['boardTrayCaption', 'close'], ['boardFocusNote', 'close'],
  ];
  let row = 0;
  // Each row types, quits, starts the program again on the same data and reads the text there;
  // that start serves the next row.
  const named = { header: 'a quit from the header', tray: 'a quit from the tray menu', close: 'the panel window closed' };
  const tests = table.map(([editor, how]) => [`${editor} left by ${named[how]}: ${
    editor.toLowerCase().includes('addtask') ? 'stored nowhere, the draft back in its input, added once by Enter' : 'stored once'}`, async () => {
    row += 1;
    if (!running) await start();
    if (editor.startsWith('board')) await d.openBoard();
    const typed = await edit[editor](`${editor} quit ${how} #${row} 종료`);
    await quit[how]();
    assert.equal(await session.run.ended(10000), 0);
    await session.run.stop();
    running = false;
    await start();
    if (typed.selector) {
      // An add input's draft is not added by the quit: the next start shows it in its input.
      if (typed.window === 'board') await d.openBoard();
      await d.expectDraftKept(typed);
      return;
    }
    await d.expectStoredOnce(typed.text, typed.kind, typed.key, { otherWindow: false });
  }]);

  return {
    name: 'program: editor exits at quit',
    available: fs.existsSync(binary),
    before: async () => {},
    after: async () => {
      if (session.run) await session.run.stop();
    },
    tests: onlyRows(tests),
  };
}
