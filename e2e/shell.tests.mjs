// The shell's GTK back end, driven through the small shell program (ombrelute_shell_check), whose
// test commands exist only in automation mode.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, sleep, waitFor } from './harness.mjs';

const invoke = (cmd, args) => `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`;

export function shellTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/shell/gtk/ombrelute_shell_check');
  let driver;
  const open = async () => {
    driver = await bench.session(binary);
  };
  const close = async () => {
    if (driver) await driver.quit();
    driver = null;
  };

  return {
    name: 'shell',
    available: fs.existsSync(binary),
    before: open,
    after: close,
    tests: [
      ['the bridge is in place at the page\'s first script, with its window label', async () => {
        const first = await driver.executeScript('return window.firstScript');
        assert.deepEqual(first, { bridge: 'object', marker: 'object', label: 'main' });
        const version = await driver.executeScript('return window.__OMBRELUTE__.version');
        assert.equal(version, '1.4.5');
      }],

      ['a command called through the bridge gets its answer', async () => {
        const args = { text: 'héllo 한국어', n: 18446744073709551615n.toString(), list: [1, null, true], nested: { a: {} } };
        const answer = await inPage(driver, invoke('echo', args));
        assert.deepEqual(answer, { value: args });
        const empty = await inPage(driver, 'return await window.__OMBRELUTE_IPC__.invoke("echo");');
        assert.deepEqual(empty, { value: {} });
      }],

      ['a raw 2 MiB body arrives intact with its headers, and raw bytes come back', async () => {
        const result = await inPage(driver, `
          const bytes = new Uint8Array(2 * 1024 * 1024);
          for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
          const ipc = window.__OMBRELUTE_IPC__;
          const info = await ipc.invoke('raw_info', bytes, { headers: { 'x-offset': 4194304, 'x-job': 'job-1' } });
          const echoed = new Uint8Array(await ipc.invoke('echo', bytes.buffer));
          const digest = async (b) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', b))).join(',');
          return { info, same: echoed.length === bytes.length && (await digest(echoed)) === (await digest(bytes)) };`);
        assert.equal(result.error, undefined);
        assert.equal(result.value.info.size, 2 * 1024 * 1024);
        assert.equal(result.value.info.headers['x-offset'] ?? result.value.info.headers['X-Offset'], '4194304');
        assert.equal(result.value.info.headers['x-job'] ?? result.value.info.headers['X-Job'], 'job-1');
        assert.equal(result.value.same, true);
      }],

      ['an error answer rejects with its text', async () => {
        assert.deepEqual(await inPage(driver, invoke('fail', { message: 'disk "full" — 디스크' })), {
          error: 'disk "full" — 디스크',
        });
        assert.deepEqual(await inPage(driver, invoke('no_such_command')), { error: 'Command no_such_command not found' });
      }],

      ['a native event reaches the page, and unlisten stops it', async () => {
        const result = await inPage(driver, `
          const ipc = window.__OMBRELUTE_IPC__;
          const seen = [];
          const stop = ipc.listen('check-event', (message) => seen.push(message));
          const other = ipc.listen('other-event', () => seen.push('wrong'));
          await ipc.invoke('emit', { event: 'check-event', payload: { n: 1, s: '</script>"' } });
          const deadline = Date.now() + 5000;
          while (seen.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 10));
          stop();
          other();
          await ipc.invoke('emit', { event: 'check-event', payload: 2 });
          await new Promise((r) => setTimeout(r, 200));
          return seen;`);
        assert.deepEqual(result, { value: [{ event: 'check-event', payload: { n: 1, s: '</script>"' } }] });
      }],

      ['two windows see each other\'s local storage writes and storage events', async () => {
        const created = await inPage(driver, invoke('plugin:webview|create_webview_window', {
          options: { label: 'second', url: 'other.html', width: 300, height: 200 },
        }));
        assert.deepEqual(created, { value: null });
        const mainHandle = await driver.getWindowHandle();
        let secondHandle;
        await waitFor(async () => {
          const handles = await driver.getAllWindowHandles();
          secondHandle = handles.find((handle) => handle !== mainHandle);
          return Boolean(secondHandle);
        }, 10000, 'the second window');
        await driver.executeScript(`
          window.storageEvents = [];
          window.addEventListener('storage', (e) => window.storageEvents.push([e.key, e.newValue]));
          localStorage.setItem('from-main', 'm1');`);
        await driver.switchTo().window(secondHandle);
        await waitFor(async () => (await driver.executeScript('return document.readyState')) === 'complete', 10000, 'the page');
        const label = await driver.executeScript('return window.__OMBRELUTE_IPC__.metadata.currentWindow.label');
        assert.equal(label, 'second');
        assert.equal(await driver.executeScript('return localStorage.getItem("from-main")'), 'm1');
        await driver.executeScript('localStorage.setItem("from-second", "s1")');
        await driver.switchTo().window(mainHandle);
        assert.equal(await driver.executeScript('return localStorage.getItem("from-second")'), 's1');
        await waitFor(async () => (await driver.executeScript('return window.storageEvents.length')) > 0, 5000,
          'the storage event');
        assert.deepEqual(await driver.executeScript('return window.storageEvents'), [['from-second', 's1']]);
        // Events reach every window.
        await driver.switchTo().window(secondHandle);
        await driver.executeScript(`window.got = []; window.__OMBRELUTE_IPC__.listen('to-all', (m) => window.got.push(m.payload));`);
        await driver.switchTo().window(mainHandle);
        await inPage(driver, invoke('emit', { event: 'to-all', payload: 'both' }));
        await driver.switchTo().window(secondHandle);
        await waitFor(async () => (await driver.executeScript('return window.got.length')) > 0, 5000, 'the event');
        assert.deepEqual(await driver.executeScript('return window.got'), ['both']);
        await driver.switchTo().window(mainHandle);
      }],

      ['local storage survives a restart', async () => {
        const stamp = `kept-${Date.now()}`;
        await driver.executeScript(`localStorage.setItem('restart-check', ${JSON.stringify(stamp)})`);
        await close();
        await open();
        assert.equal(await driver.executeScript('return localStorage.getItem("restart-check")'), stamp);
      }],

      ['a page of a foreign origin gets no bridge and its command requests are refused', async () => {
        const result = await inPage(driver, `
          const frame = document.createElement('iframe');
          frame.setAttribute('sandbox', 'allow-scripts');
          frame.srcdoc = \`<script>
            const report = (v) => parent.postMessage(v, '*');
            const bridge = typeof window.__OMBRELUTE_IPC__ + '/' + typeof window.__OMBRELUTE__;
            fetch('ipc://localhost/foreign_probe', { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } })
              .then((r) => r.text().then((t) => report({ bridge, fetched: r.status + ' ' + t })),
                    (e) => report({ bridge, refused: String(e) }));
          <\/script>\`;
          const answer = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), { once: true }));
          document.body.appendChild(frame);
          const report = await answer;
          frame.remove();
          const calls = await window.__OMBRELUTE_IPC__.invoke('calls');
          return { report, reachedHost: calls.includes('foreign_probe') };`);
        assert.equal(result.error, undefined);
        assert.equal(result.value.report.bridge, 'undefined/undefined');
        assert.ok(result.value.report.refused, `the request was answered: ${JSON.stringify(result.value.report)}`);
        assert.equal(result.value.reachedHost, false);
      }],

      ['the window never leaves our origin, and window.open makes no web view', async () => {
        const handles = await driver.getAllWindowHandles();
        for (const target of ['https://example.com/', 'data:text/html,<p>x</p>', 'file:///etc/hostname']) {
          await driver.executeScript(`location.href = ${JSON.stringify(target)}`);
          await sleep(300);
          assert.equal(await driver.getCurrentUrl(), 'app://localhost/index.html', target);
        }
        const frameUrl = await inPage(driver, `
          const frame = document.createElement('iframe');
          frame.src = 'https://example.com/';
          document.body.appendChild(frame);
          await new Promise((r) => setTimeout(r, 500));
          let href;
          try { href = frame.contentWindow.location.href; } catch (e) { href = 'cross-origin'; }
          frame.remove();
          return href;`);
        assert.notEqual(frameUrl.value, 'cross-origin');
        await driver.executeScript(`window.open('https://example.com/', '_blank'); window.open('app://localhost/other.html');`);
        await sleep(500);
        assert.deepEqual(await driver.getAllWindowHandles(), handles);
        // Our own pages still load.
        await driver.executeScript(`location.href = 'app://localhost/other.html'`);
        await waitFor(async () => (await driver.getCurrentUrl()) === 'app://localhost/other.html', 5000, 'our page');
      }],

      ['a screenshot of the window is written', async () => {
        await driver.get('app://localhost/index.html');
        // Two animation frames, so the page has been painted.
        await inPage(driver, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
        const png = Buffer.from(await driver.takeScreenshot(), 'base64');
        assert.equal(png.subarray(1, 4).toString(), 'PNG');
        fs.mkdirSync(artifacts, { recursive: true });
        fs.writeFileSync(path.join(artifacts, 'shell-main.png'), png);
      }],
    ],
  };
}
