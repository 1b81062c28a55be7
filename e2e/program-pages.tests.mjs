// The packaged pages in the real program: both windows' documents come from the packaged table and
// render the provider tree, the content security policy stops an inline script without a digest
// while every shipped page loads without a violation, and the panel is captured in both themes and
// both languages.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, waitFor } from './harness.mjs';

const invoke = (cmd, args) => `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`;

const BOARD_PLACEHOLDER = {
  ko: '왼쪽에서 메뉴를 선택하면 이 영역에 그리드·캔버스가 표시됩니다.',
  en: 'Select a menu on the left to show the grid or canvas here.',
};

// Each page document of the export, by its file name: a frame led to an extensionless address
// ("/", "/notifications") stays on its empty document in this program.
const SHIPPED_PAGES = ['/index.html', '/notifications.html', '/integrated-board.html', '/404.html'];

// The page's root has rendered through the provider tree (the start-up data gate opened) and has
// drawn itself visible, which it does only after notify_webview_ready answered.
const panelDrawn = `const root = document.querySelector('[data-main-panel-root]');
  return Boolean(root) && root.style.opacity === '1';`;

export function pageTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  let run = null;
  const driver = () => run.driver;

  return {
    name: 'program: pages, policy and providers',
    available: fs.existsSync(binary),
    before: async () => {
      run = await bench.programSession(binary);
    },
    after: async () => {
      if (run) await run.stop();
    },
    tests: [
      ['the panel\'s page comes from the packaged table and its provider tree renders the panel root', async () => {
        assert.match(await driver().getCurrentUrl(), /^app:\/\/localhost\//);
        await waitFor(async () => driver().executeScript(panelDrawn), 10000, 'the panel root drawn');
        const page = await inPage(driver(), `
          const response = await fetch('/', { method: 'HEAD' });
          return { type: response.headers.get('Content-Type'), policy: Boolean(response.headers.get('Content-Security-Policy')),
                   theme: ['light', 'dark'].filter((name) => document.documentElement.classList.contains(name)),
                   lang: document.documentElement.lang };`);
        assert.deepEqual(page.value.type, 'text/html');
        assert.equal(page.value.policy, true);
        assert.equal(page.value.theme.length, 1, JSON.stringify(page.value));
        assert.match(page.value.lang, /^(ko|en)$/);
      }],

      ['the board window opened from the panel loads its page from the packaged table with its placeholder', async () => {
        const mainHandle = await driver().getWindowHandle();
        const created = await inPage(driver(), invoke('plugin:webview|create_webview_window', {
          options: { label: 'integrated-board', url: '/integrated-board' },
        }));
        assert.deepEqual(created, { value: null });
        let boardHandle;
        await waitFor(async () => {
          boardHandle = (await driver().getAllWindowHandles()).find((handle) => handle !== mainHandle);
          return Boolean(boardHandle);
        }, 10000, 'the board window');
        try {
          await driver().switchTo().window(boardHandle);
          await waitFor(async () => (await driver().executeScript('return document.readyState')) === 'complete', 10000,
            'the board document');
          let address = '';
          await waitFor(async () => /^app:\/\/localhost\/integrated-board/.test(address = await driver().getCurrentUrl()), 10000,
            'the board address').catch(() => assert.fail(`the board window shows "${address}", not /integrated-board`));
          assert.equal(await driver().executeScript('return window.__OMBRELUTE_IPC__.metadata.currentWindow.label'),
            'integrated-board');
          let text = '';
          await waitFor(async () => {
            text = await driver().executeScript('return document.body.innerText');
            return text.includes(BOARD_PLACEHOLDER.ko) || text.includes(BOARD_PLACEHOLDER.en);
          }, 10000, 'the board placeholder');
          assert.equal(await driver().executeScript('return document.querySelector("[data-main-panel-root]")'), null,
            'the board has no panel root');
        } finally {
          await driver().close().catch(() => {});
          await driver().switchTo().window(mainHandle);
        }
      }],

      ['an inline script without a digest in the policy does not run and raises a policy violation', async () => {
        const result = await inPage(driver(), `
          const violations = [];
          const note = (event) => violations.push(event.violatedDirective);
          document.addEventListener('securitypolicyviolation', note);
          const script = document.createElement('script');
          script.textContent = 'window.__injectedRan = true;';
          document.body.appendChild(script);
          const deadline = Date.now() + 3000;
          while (violations.length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
          document.removeEventListener('securitypolicyviolation', note);
          script.remove();
          return { ran: window.__injectedRan === true, violations };`);
        assert.deepEqual(result.value, { ran: false, violations: ['script-src-elem'] });
      }],

      // A violation of a page's own markup happens while the page is parsed, before the driver can
      // run anything in it, and this web view's ReportingObserver does not buffer such reports. So
      // each page is loaded into a frame of our own page whose window already has the listener:
      // navigating a frame's first, empty document to a page of the same origin keeps its window
      // object (and the listeners on it), and the violation event bubbles from the element through
      // the document to that window. The frame's document gets the policy of its own response. An
      // inline script injected after the load shows that the listener really survived the
      // navigation, and the page's own inline scripts must have run.
      ['every shipped page loads without a policy violation', async () => {
        for (const page of SHIPPED_PAGES) {
          const result = await inPage(driver(), `
            const frame = document.createElement('iframe');
            frame.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:300px;visibility:hidden';
            document.body.appendChild(frame);
            const early = frame.contentWindow;
            const violations = [];
            early.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI + ' ' + (e.sample || '')));
            const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
            frame.src = 'app://localhost' + ${JSON.stringify(page)};
            const timedOut = await Promise.race([loaded.then(() => false), new Promise((r) => setTimeout(() => r(true), 8000))]);
            if (timedOut) { frame.remove(); throw new Error('the frame did not load the page'); }
            await new Promise((r) => setTimeout(r, 500));
            const seen = violations.slice();
            const win = frame.contentWindow;
            const flights = (win.__next_f || []).length;
            const control = win.document.createElement('script');
            control.textContent = 'window.__controlRan = true;';
            win.document.body.appendChild(control);
            const deadline = Date.now() + 3000;
            while (violations.length === seen.length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
            const result = { sameWindow: win === early, path: win.location.pathname, seen, flights,
                             controlCaught: violations.length > seen.length, controlRan: win.__controlRan === true };
            frame.remove();
            return result;`);
          assert.equal(result.error, undefined, `${page}: ${result.error}`);
          const value = result.value;
          assert.deepEqual(value.seen, [], `${page} raised policy violations`);
          assert.equal(value.sameWindow, true, `${page}: the frame's window was replaced`);
          assert.equal(value.controlCaught, true, `${page}: TEST LIMIT, not a program fault: the listener set on the frame's first `
            + 'window did not survive its navigation, so this check cannot see the page\'s load-time violations');
          assert.equal(value.controlRan, false, page);
          assert.ok(value.flights > 0, `${page}: the page's own inline scripts did not run`);
        }
      }],

      ['screenshots of the panel in both themes and both languages', async () => {
        fs.mkdirSync(artifacts, { recursive: true });
        const brightness = {};
        for (const theme of ['light', 'dark']) {
          for (const locale of ['ko', 'en']) {
            await driver().executeScript(`localStorage.setItem('ombrelute-theme', ${JSON.stringify(theme)});
              localStorage.setItem('ombrelute-locale', ${JSON.stringify(locale)});`);
            await driver().navigate().refresh();
            await waitFor(async () => driver().executeScript(panelDrawn), 10000, 'the panel root drawn');
            const state = await driver().executeScript(`return { dark: document.documentElement.classList.contains('dark'),
              lang: document.documentElement.lang };`);
            assert.deepEqual(state, { dark: theme === 'dark', lang: locale }, `${theme}/${locale}`);
            await inPage(driver(), 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
            const file = path.join(artifacts, `program-panel-${theme}-${locale}.png`);
            fs.writeFileSync(file, Buffer.from(await driver().takeScreenshot(), 'base64'));
            brightness[`${theme}-${locale}`] = Number(execFileSync('convert',
              [file, '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }));
          }
        }
        console.log(`# panel brightness: ${JSON.stringify(brightness)}`);
      }],
    ],
  };
}
