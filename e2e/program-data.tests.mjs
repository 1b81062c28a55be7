// The front end's data layer in the real program: the panel's diagnostic lines reach perf.log
// (its own and the board's), a change announced in the panel reaches the board window by both
// carriers, the snapshot queue writes the snapshot file within its batch delay, and a change
// made right before the panel's quit step is in the snapshot file after the program has ended;
// todos written in the panel reach the board's todo state and the todos snapshot.
// The pages expose their data layer to a WebDriver session as `window.__ombreluteAutomation`.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, openBoardWindow, programGroup, readSnapshot, sleep, waitFor } from './harness.mjs';

const BATCH_MS = 1500;
const PROBE_READY = 'return Boolean(window.__ombreluteAutomation)';

export function dataTests(bench, artifacts) {
  return programGroup(bench, 'program: front-end data layer', (session) => {
    const driver = () => session.run.driver;
    const ready = () => waitFor(async () => driver().executeScript(PROBE_READY), 15000, 'the page\'s data layer');
    const perfHas = (text) => session.run.perfLines().some((line) => line.includes(text));

    return [
      ['the panel starts its diagnostics: the start line and a panel line arrive in perf.log with "js "', async () => {
        await ready();
        await waitFor(() => perfHas('js start ua_chrome='), 10000, 'the start line in perf.log')
          .catch(() => assert.fail(`perf.log: ${session.run.perfLines().join(' | ')}`));
        await inPage(driver(), `window.__ombreluteAutomation.perfLogLine('e2e-panel-line n=1');`);
        await waitFor(() => perfHas('js e2e-panel-line n=1'), 6000, 'the panel line in perf.log');
        assert.ok(!perfHas('js e2e-panel-line n=1 from=board'));
      }],

      ['a change announced in the panel reaches the board by the application event and the storage event; the board\'s lines arrive from=board', async () => {
        const { mainHandle, boardHandle } = await openBoardWindow(driver(), { width: 480, height: 320 });
        try {
          await driver().switchTo().window(boardHandle);
          await ready();
          await driver().switchTo().window(mainHandle);
          const text = JSON.stringify({ '2026-03-02': [{ id: 'e2e-1', text: '우유 사기', completed: false, createdAt: 1, updatedAt: 1 }] });
          await inPage(driver(), `localStorage.setItem('ombrelute-todos', ${JSON.stringify(text)});
            window.__ombreluteAutomation.notifyDataStorageChanged(['todos'], { deletedTrayIds: ['tray-9'] });`);
          // The panel hears its own notice twice: the window event at once, the application event later.
          await waitFor(async () => (await driver().executeScript('return window.__ombreluteAutomation.notices.length')) >= 2,
            5000, 'the notice twice in the panel');

          await driver().switchTo().window(boardHandle);
          let board = null;
          await waitFor(async () => {
            board = await driver().executeScript('return { notices: window.__ombreluteAutomation.notices, storage: window.__ombreluteAutomation.storageEvents }');
            return board.notices.some((entry) => entry.domain === 'todos') && board.storage.some((event) => event.key === 'ombrelute-todos');
          }, 5000, 'the notice and the storage event in the board').catch(() => assert.fail(JSON.stringify(board)));
          // The board's own saves (its memo store's todo shell at load) announce other domains.
          assert.deepEqual(board.notices.filter((entry) => entry.domain === 'todos'),
            [{ domain: 'todos', notice: { keys: ['todos'], deletedTrayIds: ['tray-9'] } }]);
          assert.equal(board.storage.find((event) => event.key === 'ombrelute-todos').newValue, text);

          await inPage(driver(), `window.__ombreluteAutomation.perfLogLine('e2e-board-line n=2');`);
          await waitFor(() => perfHas('js e2e-board-line n=2 from=board'), 6000, 'the board line in perf.log')
            .catch(() => assert.fail(`perf.log: ${session.run.perfLines().slice(-10).join(' | ')}`));
        } finally {
          await driver().switchTo().window(boardHandle).then(() => driver().close()).catch(() => {});
          await driver().switchTo().window(mainHandle);
        }
      }],

      ['after a save the snapshot file holds the text and its revision within the batch delay', async () => {
        await ready();
        const text = JSON.stringify([{ id: 'memo-1', type: 'postit', content: 'snapshot me', date: '2026-03-02' }]);
        const started = Date.now();
        const answer = await inPage(driver(), `localStorage.setItem('om_widgets', ${JSON.stringify(text)});
          window.__ombreluteAutomation.recordMainWrite('widgets', ${JSON.stringify(text)});
          return JSON.parse(localStorage.getItem('om_storage_rev_v1')).widgets;`);
        const rev = answer.value;
        assert.equal(typeof rev, 'number', JSON.stringify(answer));
        await waitFor(() => readSnapshot(session.run, 'widgets')?.data === text, BATCH_MS + 3000, 'the widgets snapshot');
        const elapsed = Date.now() - started;
        assert.equal(readSnapshot(session.run, 'widgets').rev, rev);
        // Sent once the batch delay has passed, not before.
        assert.ok(elapsed >= BATCH_MS - 100, `written after ${elapsed} ms`);
      }],

      ['todos written in the panel\'s local storage are loaded by the board on the storage event; a save reaches the board and the todos snapshot', async () => {
        const { mainHandle, boardHandle } = await openBoardWindow(driver(), { width: 480, height: 320 });
        const todo = (id, text, fields = {}) => ({ id, text, completed: false, createdAt: 1, updatedAt: 1, ...fields });
        // As text, so the order of keys and fields survives the trip through the driver.
        const boardTodos = async () => JSON.parse(await driver().executeScript('return JSON.stringify(window.__ombreluteAutomation.todos)'));
        try {
          await driver().switchTo().window(boardHandle);
          await ready();
          await driver().switchTo().window(mainHandle);
          // Written straight to local storage, announced by nothing but the web platform's storage event.
          const written = { '2026-03-10': [todo('t1', '우유 사기'), todo('t2', 'call the bank', { completed: true, completedAt: '2026-03-10T09:00:00.000Z' })],
            inbox: [todo('t3', 'someday')] };
          await driver().executeScript(`localStorage.setItem('ombrelute-completedAt-migration-v1', '1');
            localStorage.setItem('ombrelute-todos', ${JSON.stringify(JSON.stringify(written))});`);
          await driver().switchTo().window(boardHandle);
          let seen = null;
          await waitFor(async () => JSON.stringify(seen = await boardTodos()) === JSON.stringify(written), 5000,
            'the written todos in the board').catch(() => assert.fail(JSON.stringify(seen)));

          // A save through the store: merged, announced, and mirrored into the snapshot store.
          await driver().switchTo().window(mainHandle);
          const saved = await inPage(driver(), `const map = JSON.parse(localStorage.getItem('ombrelute-todos'));
            map['2026-03-10'].unshift(${JSON.stringify(todo('t4', '새 할 일'))});
            window.__ombreluteAutomation.saveTodos(map);
            return localStorage.getItem('ombrelute-todos');`);
          const text = saved.value;
          assert.ok(text.includes('"t4"'), text);
          await driver().switchTo().window(boardHandle);
          await waitFor(async () => (await boardTodos())['2026-03-10']?.[0]?.id === 't4', 5000, 'the saved todo in the board');
          await waitFor(() => readSnapshot(session.run, 'todos')?.data === text, BATCH_MS + 3000, 'the todos snapshot')
            .catch(() => assert.fail(`todos snapshot: ${JSON.stringify(readSnapshot(session.run, 'todos'))}`));
        } finally {
          await driver().switchTo().window(boardHandle).then(() => driver().close()).catch(() => {});
          await driver().switchTo().window(mainHandle);
        }
      }],

      // An import's marker whose page has gone is settled by the next page load, also when its
      // stamp names no page: a half-written key is put back from its shadow copy.
      ['an import marker of no page still there is rolled back by the next page load, whatever its stamp', async () => {
        await ready();
        const run = (await inPage(driver(), "return await window.__OMBRELUTE_IPC__.invoke('program_run_id');")).value;
        const stamps = [
          ['an earlier run\'s page', { runId: 'r-earlier-run', pageId: 'integrated-board:3' }],
          ['a page id past the cap', { runId: run, pageId: 'p'.repeat(200) }],
          ['a run id past the cap', { runId: 'r'.repeat(200), pageId: 'main:1' }],
        ];
        const old = JSON.stringify([{ id: 'memo-old', type: 'postit', content: 'before the import', date: '2026-03-02' }]);
        for (const [what, stamp] of stamps) {
          const linesBefore = session.run.perfLines().length;
          const marker = { v: 1, phase: 'write', domains: [{ domain: 'widgets', key: 'om_widgets', had: true }], plain: [], ...stamp };
          await driver().executeScript(`localStorage.setItem('om_widgets__backup', ${JSON.stringify(old)});
            localStorage.setItem('om_import_pending_v1', ${JSON.stringify(JSON.stringify(marker))});
            localStorage.setItem('om_widgets', '[{"id":"memo-half-written"}]');`);
          await driver().navigate().refresh();
          const since = () => session.run.perfLines().slice(linesBefore).filter((line) => line.includes('data-import-recover'));
          await waitFor(() => since().length > 0, 15000, `the settle of ${what}`)
            .catch(() => assert.fail(`${what}: ${session.run.perfLines().slice(-8).join(' | ')}`));
          assert.deepEqual(since(), ['js data-import-recover action=rollback keys=1 result=ok'], what);
          await ready();
          // The memo store may write its own fields back as it loads; the memos are the old ones.
          assert.deepEqual(await driver().executeScript(`return [JSON.parse(localStorage.getItem('om_widgets')).map((memo) => memo.id),
            localStorage.getItem('om_import_pending_v1')];`), [['memo-old'], null], what);
        }
      }],

      // The board imports and its page goes between the import's writes; the panel runs on. The
      // panel never shows the half-written list, a memo typed there waits for the settle and then
      // lands on top of the list from before the import, and the log says ok only for that.
      ['with the board open, an import marker whose page goes is rolled back to the list from before it, a memo saved meanwhile kept on top', async () => {
        // Today's, so the board's planner shows them.
        const today = new Date().toLocaleDateString('sv-SE');
        const memo = (id) => ({ id, type: 'postit', date: today, createdAt: '2026-03-01T08:00:00.000Z', x: 0, y: 0, z_index: 0,
          parent_id: null, content: id, created_at: '2026-03-01T08:00:00.000Z', updated_at: '2026-03-01T08:00:00.000Z', pinned: false, color: 'yellow' });
        const ids = async () => (await inPage(driver(), `return JSON.parse(localStorage.getItem('om_widgets')).map((widget) => widget.id);`)).value;
        const shownIds = async () => (await inPage(driver(), 'return window.__ombreluteAutomation.widgetStore.widgets().map((widget) => widget.id);')).value;
        const recoverLines = (from) => session.run.perfLines().slice(from).filter((line) => line.includes('data-import-recover'));
        const { mainHandle, boardHandle } = await openBoardWindow(driver(), { width: 960, height: 640 });
        const to = (handle) => driver().switchTo().window(handle);
        try {
          await to(boardHandle);
          await ready();
          await waitFor(async () => (await ids()).includes('integrated_todo_widget'), 10000, 'the board\'s todo widget');
          await to(mainHandle);
          await ready();
          await waitFor(async () => Boolean((await inPage(driver(), 'return Boolean(window.__ombreluteAutomation.widgetStore)')).value), 10000, 'the panel\'s widget store');

          // A: a marker of a page that has gone, planted in the panel; the board runs on and would
          // add its todo widget to the half-written list. It settles the marker itself, at once.
          let linesBefore = session.run.perfLines().length;
          const before = (await inPage(driver(), `const todo = JSON.parse(localStorage.getItem('om_widgets')).find((widget) => widget.type === 'todo');
            const list = JSON.stringify([${JSON.stringify(memo('memo-old'))}, todo]);
            localStorage.setItem('om_widgets', list);
            return list;`)).value;
          assert.deepEqual(JSON.parse(before).map((widget) => widget.id), ['memo-old', 'integrated_todo_widget']);
          const goneMarker = { v: 1, phase: 'write', domains: [{ domain: 'widgets', key: 'om_widgets', had: true }], plain: [], runId: 'r-earlier-run', pageId: 'integrated-board:3' };
          await inPage(driver(), `localStorage.setItem('om_widgets__backup', ${JSON.stringify(before)});
            localStorage.setItem('om_import_pending_v1', ${JSON.stringify(JSON.stringify(goneMarker))});
            localStorage.setItem('om_widgets', ${JSON.stringify(JSON.stringify([memo('memo-half-written')]))});`);
          await waitFor(() => recoverLines(linesBefore).length > 0, 10000, 'the settle by the live board')
            .catch(() => assert.fail(session.run.perfLines().slice(-8).join(' | ')));
          await to(boardHandle);
          await driver().navigate().refresh();
          await ready();
          await waitFor(async () => (await ids()).includes('integrated_todo_widget'), 10000, 'the board loaded again');
          assert.deepEqual(recoverLines(linesBefore).map((line) => line.replace(/ from=board$/, '')), ['js data-import-recover action=rollback keys=1 result=ok']);
          assert.equal((await inPage(driver(), `return localStorage.getItem('om_widgets');`)).value, before, 'A: the list from before the import');
          assert.equal((await inPage(driver(), `return localStorage.getItem('om_import_pending_v1');`)).value, null);

          // B: the board's own import is writing when its page goes; the panel's user adds a memo.
          linesBefore = session.run.perfLines().length;
          const stamp = (await inPage(driver(), "return await window.__OMBRELUTE_IPC__.invoke('page_stamp');")).value;
          const liveMarker = { v: 1, phase: 'write', domains: [{ domain: 'widgets', key: 'om_widgets', had: true }], plain: [], ...stamp };
          await inPage(driver(), `localStorage.setItem('om_widgets__backup', ${JSON.stringify(before)});
            localStorage.setItem('om_import_pending_v1', ${JSON.stringify(JSON.stringify(liveMarker))});
            localStorage.setItem('om_widgets', ${JSON.stringify(JSON.stringify([memo('memo-half-written')]))});`);
          await to(mainHandle);
          await waitFor(async () => (await inPage(driver(), `return window.__ombreluteAutomation.storageEvents.some((event) =>
            event.key === 'om_widgets' && event.newValue.includes('memo-half-written'));`)).value, 5000, 'the half-written list reaching the panel');
          assert.deepEqual(await shownIds(), ['memo-old', 'integrated_todo_widget'], 'the panel shows the list from before the import');
          await inPage(driver(), `const store = window.__ombreluteAutomation.widgetStore;
            store.commit([${JSON.stringify({ ...memo('memo-user'), updated_at: '2026-03-02T10:00:00.000Z' })}, ...store.widgets()]);`);
          // Held while the import's page is there: the half-written list and its copy stay as they are.
          assert.deepEqual(await ids(), ['memo-half-written']);
          assert.equal((await inPage(driver(), `return localStorage.getItem('om_widgets__backup');`)).value, before);
          await to(boardHandle);
          await driver().navigate().refresh();
          await ready();
          await to(mainHandle);
          await waitFor(async () => JSON.stringify(await ids()) === JSON.stringify(['memo-user', 'memo-old', 'integrated_todo_widget']), 15000,
            'the memo on top of the list from before the import').catch(async () => assert.fail(`${JSON.stringify(await ids())} | ${session.run.perfLines().slice(-8).join(' | ')}`));
          await waitFor(async () => JSON.stringify(await shownIds()) === JSON.stringify(['memo-user', 'memo-old', 'integrated_todo_widget']), 5000, 'the panel showing it');
          assert.deepEqual(recoverLines(linesBefore).filter((line) => line.includes('action=')).map((line) => line.replace(/ from=board$/, '')),
            ['js data-import-recover action=rollback keys=1 result=ok']);
          assert.equal((await inPage(driver(), `return localStorage.getItem('om_import_pending_v1');`)).value, null);
          await to(boardHandle);
          await waitFor(async () => JSON.stringify(await shownIds()) === JSON.stringify(['memo-user', 'memo-old', 'integrated_todo_widget']), 5000, 'the board showing it');
          // What the user sees: the board's notes of today, the memo typed meanwhile and the old one.
          const compositor = bench.spawn('xcompmgr', ['-n'], 'xcompmgr-import-rollback.log');
          try {
            await sleep(1500);
            fs.mkdirSync(artifacts, { recursive: true });
            execFileSync('import', ['-window', 'root', path.join(artifacts, 'board-after-an-import-rolled-back.png')], { env: bench.env });
          } finally {
            compositor.kill();
          }
        } finally {
          await to(boardHandle).then(() => driver().close()).catch(() => {});
          await to(mainHandle);
        }
      }],

      ['a save followed at once by the panel\'s quit step is in the snapshot file after the program ends', async () => {
        await ready();
        const text = JSON.stringify([{ id: 'tray-1', items: [], createdAt: 1, updatedAt: 2, dateKey: '2026-03-02' }]);
        await driver().executeScript(`localStorage.setItem('om_trays_v1', ${JSON.stringify(text)});
          window.__ombreluteAutomation.recordMainWrite('trays', ${JSON.stringify(text)});
          window.__ombreluteAutomation.quitApplication('menu-quit');`);
        assert.equal(await session.run.ended(10000), 0);
        assert.equal(readSnapshot(session.run, 'trays')?.data, text);
        assert.ok(perfHas('quit step=begin source=js'), session.run.perfLines().slice(-5).join(' | '));
      }],
    ];
  });
}
