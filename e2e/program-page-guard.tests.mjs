// What a page can reach through the bridge and the page server, in the real program: commands
// sent from a frame of our origin (through the parent's bridge) are refused, the page's key never
// reaches a setter or getter put on Object.prototype, shortcuts without Ctrl, Alt or Super are
// refused, a missing script answers 404, and the page's window.close() ends the program by the
// quit path.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, waitFor } from './harness.mjs';
import { PAGE_READY, assertQuitSteps } from './program-quit.tests.mjs';

const FRAME_REFUSAL = 'commands are refused while the page holds a frame';
const BOARD_SHORTCUT = 'CommandOrControl+Shift+I';

export function pageGuardTests(bench) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  let run = null;
  const driver = () => run.driver;
  const invoke = (cmd, args) => `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`;
  const widgetsSnapshot = () => {
    const file = path.join(run.appData, 'data-backup', 'current', 'widgets.json');
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  };
  const write999999 = `parent.__OMBRELUTE_IPC__.invoke('data_backup_write', { domain: 'widgets', rev: 999999, data: '{"x":1}' })`;

  return {
    name: 'program: page guard',
    available: fs.existsSync(binary),
    before: async () => {
      run = await bench.programSession(binary);
      await waitFor(async () => driver().executeScript(PAGE_READY), 30000, 'the page ready');
    },
    after: async () => {
      if (run) await run.stop();
    },
    tests: [
      ['a frame of our origin cannot send a command through its parent\'s bridge', async () => {
        for (const kind of ['blank', 'srcdoc']) {
          // The frame is made by the page; its own script then runs in the frame's realm.
          await inPage(driver(), `
            const frame = document.createElement('iframe');
            frame.id = 'guard-frame';
            if (${JSON.stringify(kind)} === 'srcdoc') frame.srcdoc = '<p id="inside">srcdoc content</p>';
            document.body.appendChild(frame);
            await new Promise((resolve) => setTimeout(resolve, 300));`);
          const frame = await driver().findElement({ id: 'guard-frame' });
          await driver().switchTo().frame(frame);
          const fromFrame = await inPage(driver(), `
            const inside = document.getElementById('inside') ? 'loaded' : 'empty';
            try { await ${write999999}; return inside + ' sent'; } catch (error) { throw inside + ': ' + error; }`);
          await driver().switchTo().defaultContent();
          // The srcdoc document never loads: the frame stays at its first blank document.
          assert.deepEqual(fromFrame, { error: `empty: ${FRAME_REFUSAL}` }, kind);
          // The page itself is refused while the frame is there, and served again once it is gone.
          assert.deepEqual(await inPage(driver(), invoke('data_backup_status')), { error: FRAME_REFUSAL }, kind);
          await driver().executeScript("document.getElementById('guard-frame').remove();");
          const status = await inPage(driver(), invoke('data_backup_status'));
          assert.equal(status.error, undefined, `${kind}: ${status.error}`);
        }
        assert.doesNotMatch(widgetsSnapshot(), /"rev":999999/);
      }],

      ['a frame loading one of our pages is refused by the page\'s policy and sends nothing', async () => {
        const result = await inPage(driver(), `
          const frame = document.createElement('iframe');
          frame.src = '/integrated-board';
          document.body.appendChild(frame);
          await new Promise((resolve) => setTimeout(resolve, 1000));
          let reached;
          try { reached = Boolean(frame.contentWindow.document.querySelector('script')); } catch (_) { reached = 'cross-origin'; }
          frame.remove();
          return reached;`);
        assert.notEqual(result.value, true, JSON.stringify(result));
        assert.doesNotMatch(widgetsSnapshot(), /"rev":999999/);
      }],

      ['the page key never reaches a setter or getter on Object.prototype', async () => {
        const result = await inPage(driver(), `
          const seen = [];
          const names = ['X-Ombrelute-Page-Key', 'x-ombrelute-page-key', 'headers', 'body', 'method', 'signal', 'cache',
            'credentials', 'integrity', 'keepalive', 'mode', 'redirect', 'referrer', 'referrerPolicy', 'window',
            'duplex', 'priority', 'Content-Type'];
          const saved = names.map((name) => [name, Object.getOwnPropertyDescriptor(Object.prototype, name)]);
          const own = (object, name) => object !== null && typeof object === 'object' && Object.prototype.hasOwnProperty.call(object, name);
          // The headers themselves, or request options whose headers hold the key.
          const carriesKey = (object) => own(object, 'X-Ombrelute-Page-Key') || own(object, 'x-ombrelute-page-key') ||
            (own(object, 'headers') && own(object.headers, 'X-Ombrelute-Page-Key'));
          for (const name of names) {
            Object.defineProperty(Object.prototype, name, {
              configurable: true,
              get() { if (this && carriesKey(this)) seen.push('get ' + name); return undefined; },
              // Any other assignment goes on as it would without the hook.
              set(value) {
                if (/page-key/i.test(name) || carriesKey(this)) seen.push('set ' + name + '=' + String(value).length);
                Object.defineProperty(this, name, { value, writable: true, enumerable: true, configurable: true });
              },
            });
          }
          let answer;
          try {
            answer = await window.__OMBRELUTE_IPC__.invoke('data_backup_status');
            await window.__OMBRELUTE_IPC__.invoke('perf_log', { lines: ['page-guard probe'], visible: true });
          } finally {
            for (const [name, descriptor] of saved) {
              if (descriptor) Object.defineProperty(Object.prototype, name, descriptor);
              else delete Object.prototype[name];
            }
          }
          const bridge = window.__OMBRELUTE_IPC__;
          const reachable = [Object.keys(bridge), Object.getOwnPropertyNames(bridge), Object.isFrozen(bridge),
            Object.getOwnPropertyDescriptor(window, '__OMBRELUTE_IPC__').writable];
          return { seen, answered: answer !== undefined, reachable };`);
        assert.equal(result.error, undefined, result.error);
        assert.deepEqual(result.value.seen, []);
        assert.equal(result.value.answered, true);
        const [keys, names, frozen, writable] = result.value.reachable;
        assert.deepEqual(keys.sort(), names.sort());
        for (const name of names) assert.doesNotMatch(name, /key/i);
        assert.equal(frozen, true);
        assert.equal(writable, false);
      }],

      ['shortcuts without Ctrl, Alt or Super are refused and the board\'s shortcut is held', async () => {
        for (const shortcut of ['A', 'Enter', 'Space', '4', 'Shift+S']) {
          assert.deepEqual(await inPage(driver(), invoke('plugin:global-shortcut|register', { shortcut })),
            { error: `the shortcut \`${shortcut}\` needs Ctrl, Alt or Super` });
          assert.deepEqual(await inPage(driver(), invoke('plugin:global-shortcut|is_registered', { shortcut })), { value: false });
        }
        await waitFor(async () => (await inPage(driver(), invoke('plugin:global-shortcut|is_registered', { shortcut: BOARD_SHORTCUT }))).value === true,
          5000, 'the board shortcut registered by the page');
      }],

      ['a missing file with an extension answers 404; routes still fall back to the index', async () => {
        const result = await inPage(driver(), `
          const answers = {};
          for (const path of ['/x.js', '/_next/static/chunks/none.js', '/none.css', '/integrated-board', '/nowhere', '/index.txt']) {
            const response = await fetch(path);
            answers[path] = response.status + ' ' + (response.headers.get('Content-Type') || '').split(';')[0];
          }
          return answers;`);
        assert.deepEqual(result.value, {
          '/x.js': '404 text/plain',
          '/_next/static/chunks/none.js': '404 text/plain',
          '/none.css': '404 text/plain',
          '/integrated-board': '200 text/html',
          '/nowhere': '200 text/html',
          '/index.txt': '200 text/plain',
        });
      }],

      // Last: it ends the program.
      ['window.close() in the panel\'s page ends the program with 0 by the quit path', async () => {
        await driver().executeScript('setTimeout(() => window.close(), 50);');
        assert.equal(await run.ended(10000), 0);
        assertQuitSteps(run.perfLines(), 'close-requested');
      }],
    ],
  };
}
