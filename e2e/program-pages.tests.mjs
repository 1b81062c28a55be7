// The packaged pages in the real program: both windows' documents come from the packaged table and
// render the provider tree, the content security policy stops an inline script without a digest
// while every shipped page loads without a violation, no page admits, links or fetches anything
// from outside (the default build names no analytics endpoint), and the panel is captured in both
// themes and both languages; the notices page shows its built-in notices.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, openBoardWindow, programGroup, waitFor } from './harness.mjs';

// The board's page has rendered: its sidebar is labelled in the page's language.
const BOARD_MENU_LABEL = { ko: '통합 보드 메뉴', en: 'Integrated board navigation' };
const boardDrawn = (locale) => `return Boolean(document.querySelector('[data-integrated-board]'))
  && [...document.querySelectorAll('nav')].some((nav) => ${locale ? `nav.getAttribute('aria-label') === ${JSON.stringify(BOARD_MENU_LABEL[locale])}` : `Object.values(${JSON.stringify(BOARD_MENU_LABEL)}).includes(nav.getAttribute('aria-label'))`});`;

// The page's root has rendered through the provider tree (the start-up data gate opened) and has
// drawn itself visible, which it does only after notify_webview_ready answered.
const panelDrawn = `const root = document.querySelector('[data-main-panel-root]');
  return Boolean(root) && root.style.opacity === '1';`;

export function pageTests(bench, artifacts) {
  return programGroup(bench, 'program: pages, policy and providers', (session) => {
    const driver = () => session.run.driver;
    return [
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

      ['where OpenGL is drawn in software, a marked fade or spin stands still; other fades and spins keep moving', async () => {
        // The program's own test of the machine, less the permission check: a render node means a GPU.
        const software = !(fs.existsSync('/dev/dri') && fs.readdirSync('/dev/dri').some((name) => name.startsWith('renderD')));
        const page = await inPage(driver(), `
          const made = (marked) => {
            const element = Object.assign(document.createElement('div'), { className: 'transition-opacity opacity-0 animate-spin' });
            if (marked) element.setAttribute('data-layer-motion', '');
            return element;
          };
          const marked = made(true);
          const other = made(false);
          document.body.append(marked, other);
          const motion = (element) => [getComputedStyle(element).transitionProperty, getComputedStyle(element).animationName];
          const seen = { marked: motion(marked), other: motion(other) };
          marked.remove();
          other.remove();
          return seen;`);
        assert.deepEqual(page.value, { marked: software ? ['none', 'none'] : ['opacity', 'spin'], other: ['opacity', 'spin'] });
      }],

      ['the board window opened from the panel loads its page from the packaged table and draws the board', async () => {
        const { mainHandle, boardHandle } = await openBoardWindow(driver());
        try {
          await driver().switchTo().window(boardHandle);
          await waitFor(async () => (await driver().executeScript('return document.readyState')) === 'complete', 10000,
            'the board document');
          let address = '';
          await waitFor(async () => /^app:\/\/localhost\/integrated-board/.test(address = await driver().getCurrentUrl()), 10000,
            'the board address').catch(() => assert.fail(`the board window shows "${address}", not /integrated-board`));
          assert.equal(await driver().executeScript('return window.__OMBRELUTE_IPC__.metadata.currentWindow.label'),
            'integrated-board');
          await waitFor(async () => driver().executeScript(boardDrawn()), 10000, 'the board drawn');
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

      // A violation in a page's own markup happens while the page is parsed, before the driver can
      // run anything in it, and this web view keeps no report of it. So each page is loaded in the
      // window and checked two ways: every inline script of the document as served has its digest
      // in the policy served with it (so none of them was blocked), and the page's scripts all did
      // their work: the theme script set the theme class and the page hydrated.
      ['every shipped page loads without a policy violation', async () => {
        const hydrated = {
          '/': panelDrawn,
          '/notifications': panelDrawn,
          '/integrated-board': boardDrawn(),
          '/404': 'return document.querySelectorAll(\'script[src]\').length > 0 && document.readyState === \'complete\';',
        };
        for (const [page, ready] of Object.entries(hydrated)) {
          await driver().get(`app://localhost${page}`);
          await waitFor(async () => driver().executeScript(ready), 10000, `${page} to run its scripts`);
          const result = await inPage(driver(), `
            const response = await fetch(location.pathname);
            const policy = response.headers.get('Content-Security-Policy') || '';
            const scriptSrc = policy.split(';').map((d) => d.trim()).find((d) => d.startsWith('script-src ')) || '';
            const served = new DOMParser().parseFromString(await response.text(), 'text/html');
            const missing = [];
            let inline = 0;
            for (const script of served.querySelectorAll('script:not([src])')) {
              inline += 1;
              const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(script.textContent));
              const base64 = btoa(String.fromCharCode(...new Uint8Array(digest)));
              if (!scriptSrc.includes("'sha256-" + base64 + "'")) missing.push(script.textContent.slice(0, 60));
            }
            // No script may come from elsewhere: the policy names none, the page links none, and with
            // the default build (no analytics endpoint) the page has asked for nothing from outside.
            const scriptSources = scriptSrc.split(' ').filter(Boolean).slice(1);
            const remoteSources = scriptSources.filter((word) => !/^'(self|unsafe-inline|unsafe-eval|sha256-[^']+|nonce-[^']+)'$/.test(word));
            const connectSrc = policy.split(';').map((d) => d.trim()).find((d) => d.startsWith('connect-src ')) || '';
            const remoteScripts = [...served.querySelectorAll('script[src]'), ...document.querySelectorAll('script[src]')]
              .map((script) => new URL(script.getAttribute('src'), location.href))
              .filter((address) => address.origin !== location.origin).map(String);
            const outside = performance.getEntriesByType('resource').map((entry) => entry.name)
              .filter((name) => /^https?:/.test(name));
            return { inline, missing, remoteSources, remoteScripts, outside, analyticsHosts: /umami/.test(connectSrc),
              themed: document.documentElement.classList.contains('light')
              || document.documentElement.classList.contains('dark') };`);
          assert.equal(result.error, undefined, `${page}: ${result.error}`);
          assert.ok(result.value.inline > 0, `${page} has no inline script to check`);
          assert.deepEqual(result.value.missing, [], `${page} has inline scripts the policy blocks`);
          assert.equal(result.value.themed, true, `${page}: the theme script did not run`);
          assert.deepEqual(result.value.remoteSources, [], `${page}: the policy admits scripts from elsewhere`);
          assert.deepEqual(result.value.remoteScripts, [], `${page}: the page loads scripts from elsewhere`);
          assert.equal(result.value.analyticsHosts, false, `${page}: the policy admits an analytics host without an endpoint`);
          assert.deepEqual(result.value.outside, [], `${page}: the page reached outside`);
        }
        await driver().get('app://localhost/index.html');
      }],

      ['the notices page shows the built-in notices as text and puts the unread mark on the newest', async () => {
        fs.mkdirSync(artifacts, { recursive: true });
        await driver().executeScript(`localStorage.setItem('ombrelute-locale', 'en');
          localStorage.setItem('ombrelute-theme', 'light'); localStorage.removeItem('last_read_notification_id');`);
        await driver().get('app://localhost/notifications');
        let view = null;
        await waitFor(async () => {
          view = await driver().executeScript(`const view = document.querySelector('[data-notifications-view]');
            return view && { title: view.querySelector('h1')?.textContent,
              items: [...view.querySelectorAll('h2')].map((h) => h.textContent),
              bold: [...view.querySelectorAll('.notification-body-text strong')].map((b) => b.textContent),
              links: [...view.querySelectorAll('a')].map((a) => a.protocol),
              read: localStorage.getItem('last_read_notification_id') };`);
          return view && view.items.length === 2 && view.read !== null;
        }, 10000, 'the notices view with its two built-in items');
        assert.deepEqual(view, { title: "What's new", items: ['What should we build next?', 'Ombrelute 1.2.0 is here'],
          bold: ['trays'], links: ['https:'], read: '2' });
        await inPage(driver(), 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
        fs.writeFileSync(path.join(artifacts, 'program-notices-light-en.png'), Buffer.from(await driver().takeScreenshot(), 'base64'));
        await driver().get('app://localhost/index.html');
      }],

      // The panel's window is transparent, so without a compositor its picture is black around the
      // panel; the board window (opaque here) shows its page in each language and theme.
      ['screenshots of the panel and the board in both themes and both languages', async () => {
        fs.mkdirSync(artifacts, { recursive: true });
        const { mainHandle, boardHandle } = await openBoardWindow(driver(), { width: 480, height: 320 });
        // The board asks the panel for its language as it starts and takes the answer into storage:
        // a language set before that answer has come would be put back by it.
        const panelLang = await driver().executeScript('return document.documentElement.lang;');
        await driver().switchTo().window(boardHandle);
        await waitFor(async () => driver().executeScript(boardDrawn(panelLang)), 10000, `the board drawn in ${panelLang}`);
        const brightness = {};
        try {
          for (const theme of ['light', 'dark']) {
            for (const locale of ['ko', 'en']) {
              await driver().switchTo().window(mainHandle);
              await driver().executeScript(`localStorage.setItem('ombrelute-theme', ${JSON.stringify(theme)});
                localStorage.setItem('ombrelute-locale', ${JSON.stringify(locale)});`);
              await driver().navigate().refresh();
              await waitFor(async () => driver().executeScript(panelDrawn), 10000, 'the panel root drawn');
              const state = await driver().executeScript(`return { dark: document.documentElement.classList.contains('dark'),
                lang: document.documentElement.lang };`);
              assert.deepEqual(state, { dark: theme === 'dark', lang: locale }, `${theme}/${locale}`);
              await inPage(driver(), 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
              fs.writeFileSync(path.join(artifacts, `program-panel-${theme}-${locale}.png`),
                Buffer.from(await driver().takeScreenshot(), 'base64'));

              await driver().switchTo().window(boardHandle);
              await driver().navigate().refresh();
              await waitFor(async () => driver().executeScript(boardDrawn(locale)), 10000, `the board drawn in ${locale}`);
              await inPage(driver(), 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
              const file = path.join(artifacts, `program-board-${theme}-${locale}.png`);
              fs.writeFileSync(file, Buffer.from(await driver().takeScreenshot(), 'base64'));
              brightness[`${theme}-${locale}`] = Number(execFileSync('convert',
                [file, '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }));
            }
          }
        } finally {
          await driver().switchTo().window(boardHandle).then(() => driver().close()).catch(() => {});
          await driver().switchTo().window(mainHandle);
        }
        console.log(`# board brightness: ${JSON.stringify(brightness)}`);
      }],
    ];
  });
}
