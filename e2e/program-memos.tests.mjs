// The memo store in the real program: memos written in the panel reach the board window's copy of
// the list and the other way round, a colour changed in one window and the text edited in the other
// both survive, a memo deleted in one window leaves the other, and the "widgets" snapshot file holds
// what was written within the snapshot queue's batch delay.

import assert from 'node:assert/strict';
import { inPage, openBoardWindow, programGroup, readSnapshot, waitFor } from './harness.mjs';

const BATCH_MS = 1500;
const STORE_READY = 'return Boolean(window.__ombreluteAutomation && window.__ombreluteAutomation.widgetStore)';

// Page-side helpers, defined once per script: a new memo as the panel creates it, and the window's
// list of memos as [id, content, color, pinned].
const HELPERS = `
  const store = window.__ombreluteAutomation.widgetStore;
  const now = () => new Date().toISOString();
  const newMemo = (id, content) => ({ id, type: 'postit', content, date: '2026-03-02', createdAt: now(),
    created_at: now(), updated_at: now(), x: 0, y: 0, z_index: 0, parent_id: null });
  const memos = () => store.widgets().filter((w) => w.type === 'postit').map((w) => [w.id, w.content, w.color, w.pinned]);`;

export function memoTests(bench) {
  return programGroup(bench, 'program: memo store', (session) => {
    const driver = () => session.run.driver;
    const ready = () => waitFor(async () => driver().executeScript(STORE_READY), 15000, 'the page\'s widget list');
    const memosIn = async () => (await inPage(driver(), `${HELPERS} return memos();`)).value;
    let handles = null;

    const openBoard = async () => {
      const opened = await openBoardWindow(driver(), { width: 480, height: 320 });
      await driver().switchTo().window(opened.boardHandle);
      await ready();
      await driver().switchTo().window(opened.mainHandle);
      return opened;
    };

    const inWindow = async (handle, script) => {
      await driver().switchTo().window(handle);
      return inPage(driver(), `${HELPERS}\n${script}`);
    };

    const waitForMemos = async (handle, expected, what) => {
      await driver().switchTo().window(handle);
      let seen = null;
      await waitFor(async () => JSON.stringify(seen = await memosIn()) === JSON.stringify(expected), 5000, what)
        .catch(() => assert.fail(`${what}: ${JSON.stringify(seen)}`));
    };

    return [
      ['a memo written in the panel reaches the board, and the widgets snapshot file holds it', async () => {
        await ready();
        handles = await openBoard();
        await inWindow(handles.mainHandle, "store.commit([newMemo('e2e-memo-1', '우유 사기 — buy milk'), ...store.widgets()]);");
        await waitForMemos(handles.mainHandle, [['e2e-memo-1', '우유 사기 — buy milk', 'yellow', false]], 'the memo in the panel');
        await waitForMemos(handles.boardHandle, [['e2e-memo-1', '우유 사기 — buy milk', 'yellow', false]], 'the memo in the board');

        let snapshot = null;
        await waitFor(() => (snapshot = readSnapshot(session.run, 'widgets'))?.data.includes('e2e-memo-1'), BATCH_MS + 4000,
          'the widgets snapshot').catch(() => assert.fail(JSON.stringify(snapshot)));
        const list = JSON.parse(snapshot.data);
        // Memos only: the board keeps a todo shell widget of its own in the same list.
        assert.deepEqual(list.filter((widget) => widget.type === 'postit').map((widget) => [widget.id, widget.content]),
          [['e2e-memo-1', '우유 사기 — buy milk']]);
      }],

      ['a colour changed in the board and the text edited in the panel from its older copy both hold in both windows', async () => {
        await inWindow(handles.boardHandle, `
          const time = now();
          const patch = { id: 'e2e-memo-1', color: 'blue', updated_at: time };
          store.commit(store.widgets().map((w) => (w.id === patch.id ? { ...w, color: 'blue', updated_at: time } : w)), { patches: [patch] });`);
        // The panel edits the text of the copy it holds; the board's colour notice may or may not have
        // arrived, and the saved memo keeps both edits either way.
        await inWindow(handles.mainHandle, `
          const time = new Date(Date.now() + 5).toISOString();
          const patch = { id: 'e2e-memo-1', content: 'buy oat milk', updated_at: time };
          store.commit(store.widgets().map((w) => (w.id === patch.id ? { ...w, content: patch.content, updated_at: time } : w)), { patches: [patch] });`);
        const both = [['e2e-memo-1', 'buy oat milk', 'blue', false]];
        await waitForMemos(handles.mainHandle, both, 'both edits in the panel');
        await waitForMemos(handles.boardHandle, both, 'both edits in the board');
        const stored = await inWindow(handles.boardHandle, "return JSON.parse(localStorage.getItem('om_widgets'));");
        assert.deepEqual(stored.value.filter((w) => w.type === 'postit').map((w) => [w.id, w.content, w.color]),
          [['e2e-memo-1', 'buy oat milk', 'blue']]);
      }],

      ['a memo deleted in the board leaves the panel and is not written back by the panel\'s next save', async () => {
        await inWindow(handles.mainHandle, "store.commit([...store.widgets(), newMemo('e2e-memo-2', 'second')]);");
        await waitForMemos(handles.boardHandle, [['e2e-memo-1', 'buy oat milk', 'blue', false], ['e2e-memo-2', 'second', 'yellow', false]],
          'the second memo in the board');
        await inWindow(handles.boardHandle, `
          store.markMemosDeleting(['e2e-memo-1']);
          store.commit(store.widgets().filter((w) => w.id !== 'e2e-memo-1'), { deletedIds: ['e2e-memo-1'] });`);
        await waitForMemos(handles.mainHandle, [['e2e-memo-2', 'second', 'yellow', false]], 'the deletion in the panel');
        await inWindow(handles.mainHandle, "store.commit([...store.widgets(), newMemo('e2e-memo-3', 'third')]);");
        const stored = await inWindow(handles.mainHandle,
          "return JSON.parse(localStorage.getItem('om_widgets')).filter((w) => w.type === 'postit').map((w) => w.id);");
        assert.deepEqual(stored.value, ['e2e-memo-2', 'e2e-memo-3']);
        await driver().switchTo().window(handles.boardHandle);
        await driver().close();
        await driver().switchTo().window(handles.mainHandle);
      }],
    ];
  });
}
