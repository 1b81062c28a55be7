// The shell's GTK back end, driven through the small shell program (ombrelute_shell_check), whose
// test commands exist only in automation mode.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, sleep, waitFor } from './harness.mjs';

const invoke = (cmd, args) => `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`;

export function shellTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'e2e/programs/ombrelute_shell_check');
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
        // Writes reach the other web process a moment later.
        const storedValue = (key) => driver.executeScript(`return localStorage.getItem(${JSON.stringify(key)})`);
        await waitFor(async () => (await storedValue('from-main')) === 'm1', 5000, 'the write of "main"');
        await driver.executeScript('localStorage.setItem("from-second", "s1")');
        await driver.switchTo().window(mainHandle);
        await waitFor(async () => (await storedValue('from-second')) === 's1', 5000, 'the write of "second"');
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
          // A blob document: srcdoc ones are refused outright.
          frame.src = URL.createObjectURL(new Blob([\`<script>
            const report = (v) => parent.postMessage(v, '*');
            const bridge = typeof window.__OMBRELUTE_IPC__ + '/' + typeof window.__OMBRELUTE__;
            fetch('ipc://localhost/foreign_probe', { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } })
              .then((r) => r.text().then((t) => report({ bridge, fetched: r.status + ' ' + t })),
                    (e) => report({ bridge, refused: String(e) }));
          <\/script>\`], { type: 'text/html' }));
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

      ['a frame of our own origin without the bridge reaches no command', async () => {
        const result = await inPage(driver, `
          const probe = (win, name) => win.fetch('ipc://localhost/' + name, {
            method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' },
          }).then((r) => 'status ' + r.status, (e) => 'refused');
          const blank = document.createElement('iframe');
          document.body.appendChild(blank);
          const fromBlank = await probe(blank.contentWindow, 'blank_probe');
          const fromTop = await probe(window, 'top_probe');
          const srcdoc = document.createElement('iframe');
          srcdoc.srcdoc = '<p>frame</p>';
          // The srcdoc navigation is refused, so its load may never come.
          const loaded = new Promise((resolve) => {
            srcdoc.addEventListener('load', resolve, { once: true });
            setTimeout(resolve, 1000);
          });
          document.body.appendChild(srcdoc);
          await loaded;
          const bridge = typeof srcdoc.contentWindow.__OMBRELUTE_IPC__;
          const fromSrcdoc = await probe(srcdoc.contentWindow, 'srcdoc_probe');
          blank.remove();
          srcdoc.remove();
          const calls = await window.__OMBRELUTE_IPC__.invoke('calls');
          return { fromBlank, fromTop, fromSrcdoc, bridge, reached: calls.filter((c) => c.endsWith('_probe')) };`);
        assert.equal(result.error, undefined);
        assert.equal(result.value.bridge, 'undefined');
        assert.deepEqual(result.value.reached, []);
        for (const key of ['fromBlank', 'fromTop', 'fromSrcdoc']) assert.notEqual(result.value[key], 'status 200', key);
      }],

      ['a name that is no command, the empty one included, answers "not found" with the name', async () => {
        assert.deepEqual(await inPage(driver, invoke('')), { error: 'Command  not found' });
        assert.deepEqual(await inPage(driver, invoke('no such/command')), { error: 'Command no such/command not found' });
      }],

      ['a body larger than the transport takes is refused with its reason', async () => {
        const result = await inPage(driver, `
          const big = new Uint8Array(21 * 1024 * 1024);
          try { await window.__OMBRELUTE_IPC__.invoke('echo', big); return 'taken'; } catch (e) { return e; }`);
        assert.deepEqual(result, { value: 'the request body of echo is larger than 20971520 bytes' });
      }],

      ['a close request on a window whose handler prevents it leaves the window alive', async () => {
        for (const label of ['kept-1', 'closing-1']) {
          assert.deepEqual(await inPage(driver, invoke('plugin:webview|create_webview_window', {
            options: { label, url: 'other.html', width: 200, height: 150, visible: false },
          })), { value: null });
          assert.deepEqual(await inPage(driver, invoke('plugin:window|close', { label })), { value: null });
        }
        await waitFor(async () => {
          const labels = (await inPage(driver, invoke('plugin:window|get_all_windows'))).value;
          return !labels.includes('closing-1');
        }, 5000, 'the unprevented close');
        const labels = (await inPage(driver, invoke('plugin:window|get_all_windows'))).value;
        assert.ok(labels.includes('kept-1'), JSON.stringify(labels));
        assert.deepEqual(await inPage(driver, invoke('plugin:window|is_visible', { label: 'kept-1' })), { value: false });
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
        await driver.get('app://localhost/index.html');
      }],

      ['windows are placed and sized in physical pixels, and report moves and sizes', async () => {
        const result = await inPage(driver, `
          const ipc = window.__OMBRELUTE_IPC__;
          const events = [];
          const stops = [ipc.listen('shell://window-moved', (m) => events.push(['moved', m.payload])),
                         ipc.listen('shell://window-resized', (m) => events.push(['resized', m.payload]))];
          await ipc.invoke('place', { x: 101, y: 57, width: 333, height: 222 });
          const deadline = Date.now() + 5000;
          let inner, outer, size;
          do {
            await new Promise((r) => setTimeout(r, 50));
            inner = await ipc.invoke('plugin:window|inner_position');
            outer = await ipc.invoke('plugin:window|outer_position');
            size = await ipc.invoke('plugin:window|inner_size');
          } while ((outer.x !== 101 || size.width !== 333) && Date.now() < deadline);
          await new Promise((r) => setTimeout(r, 200));
          stops.forEach((stop) => stop());
          return { inner, outer, size, events, css: [innerWidth, innerHeight] };`);
        assert.equal(result.error, undefined);
        const { inner, outer, size, events, css } = result.value;
        assert.deepEqual(outer, { x: 101, y: 57 });
        assert.deepEqual(size, { width: 333, height: 222 });
        assert.deepEqual(css, [333, 222]);
        assert.ok(inner.x >= outer.x && inner.y >= outer.y, JSON.stringify({ inner, outer }));
        assert.ok(events.some(([kind]) => kind === 'moved'), JSON.stringify(events));
        assert.ok(events.some(([kind]) => kind === 'resized'), JSON.stringify(events));
      }],

      ['the notification-area icon reports menu clicks and its secondary activation', async () => {
        const icon = path.join(bench.env.XDG_RUNTIME_DIR, 'com.ombrelute.shell-check', 'tray-check-tray.png');
        assert.ok(fs.existsSync(icon), 'the icon file is written under XDG_RUNTIME_DIR');
        const item = '/org/ayatana/NotificationItem/check_tray';
        const owner = bench.busOwnerOf(`${item}/Menu`);
        assert.ok(owner, 'the menu is on the session bus');
        const layout = bench.busCall(owner, `${item}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
        const second = layout.match(/\((\d+), \{[^}]*'label': <'Second'>/);
        assert.ok(second, layout);
        await driver.executeScript(`window.trayEvents = [];
          window.__OMBRELUTE_IPC__.listen('tray-menu', (m) => window.trayEvents.push(m.payload));
          window.__OMBRELUTE_IPC__.listen('tray-event', (m) => window.trayEvents.push(m.payload));`);
        bench.busCall(owner, `${item}/Menu`, 'com.canonical.dbusmenu.Event', second[1], 'clicked', '<0>', '0');
        bench.busCall(owner, item, 'org.kde.StatusNotifierItem.SecondaryActivate', '0', '0');
        await waitFor(async () => (await driver.executeScript('return window.trayEvents.length')) >= 2, 5000, 'the tray events');
        assert.deepEqual(await driver.executeScript('return window.trayEvents'), [{ item: 'second' }, 'double_click']);
      }],

      ['a custom scheme is answered later through the host, readable by our page', async () => {
        const result = await inPage(driver, `
          const response = await fetch('omasset://localhost/some-file.png?v=2');
          return [response.status, await response.text()];`);
        assert.deepEqual(result, { value: [200, 'GET /some-file.png main'] });
      }],

      ['pages are answered for HEAD without a body', async () => {
        const head = await inPage(driver, `
          const response = await fetch('/index.html', { method: 'HEAD' });
          return { status: response.status, type: response.headers.get('Content-Type'), length: (await response.text()).length };`);
        assert.deepEqual(head, { value: { status: 200, type: 'text/html', length: 0 } });
      }],

      ['window.open and link targets go to the system handler under the open pattern only', async () => {
        const before = bench.opened().length;
        await inPage(driver, `
          window.open('https://example.com/opened-by-window-open', '_blank');
          window.open('file:///etc/hostname');
          window.open('ftp://example.com/file');
          const link = (href, target) => {
            const a = document.createElement('a');
            a.href = href;
            if (target) a.target = target;
            document.body.appendChild(a);
            a.click();
            a.remove();
          };
          link('mailto:someone@example.com', '_blank');
          link('https://example.com/same-frame-link');
          await new Promise((r) => setTimeout(r, 200));`);
        await waitFor(() => bench.opened().length >= before + 2, 5000, 'the handler');
        await sleep(500);
        assert.deepEqual(bench.opened().slice(before).sort(),
          ['https://example.com/opened-by-window-open', 'mailto:someone@example.com']);
        assert.equal(await driver.getCurrentUrl(), 'app://localhost/index.html');
      }],

      ['a second launch tells the first instance and exits', async () => {
        await driver.executeScript(`window.launches = []; window.__OMBRELUTE_IPC__.listen('second-launch', (m) => window.launches.push(m.payload));`);
        const code = await bench.runToEnd(binary, ['--from-second', 'two words'], { cwd: '/tmp' });
        assert.equal(code, 0);
        await waitFor(async () => (await driver.executeScript('return window.launches.length')) > 0, 5000, 'the event');
        const [launch] = await driver.executeScript('return window.launches');
        assert.deepEqual(launch.args.slice(1), ['--from-second', 'two words']);
        assert.equal(launch.cwd, '/tmp');
      }],

      ['a global shortcut pressed on the keyboard reaches the page that registered it', async () => {
        const pressKeys = path.join(bench.buildDir, 'e2e/programs/ombrelute_press_keys');
        if (!fs.existsSync(pressKeys)) return;
        const accelerator = 'CommandOrControl+Shift+I';
        await driver.executeScript(`window.shortcuts = []; window.__OMBRELUTE_IPC__.listen('shell://global-shortcut', (m) => window.shortcuts.push(m.payload));`);
        assert.deepEqual(await inPage(driver, invoke('plugin:global-shortcut|register', { shortcut: accelerator })), { value: null });
        assert.equal(await bench.runToEnd(pressKeys, [accelerator]), 0);
        await waitFor(async () => (await driver.executeScript('return window.shortcuts.length')) >= 2, 5000, 'the shortcut');
        assert.deepEqual(await driver.executeScript('return window.shortcuts'), [
          { shortcut: accelerator, state: 'Pressed' },
          { shortcut: accelerator, state: 'Released' },
        ]);
        await inPage(driver, invoke('plugin:global-shortcut|unregister', { shortcut: accelerator }));
        assert.equal(await bench.runToEnd(pressKeys, [accelerator]), 0);
        await sleep(300);
        assert.equal(await driver.executeScript('return window.shortcuts.length'), 2);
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
