// The whole program (src/app/ombrelute) in automation mode: its window "main" shows our page with
// the bridge, its own commands answer, and its panel can be captured.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { inPage, waitFor } from './harness.mjs';

export function programTests(bench, artifacts) {
  const binary = path.join(bench.buildDir, 'src/app/ombrelute');
  let driver;
  return {
    name: 'program',
    available: fs.existsSync(binary),
    before: async () => {
      driver = await bench.session(binary);
    },
    after: async () => {
      if (driver) await driver.quit();
    },
    tests: [
      ['the window "main" holds our page with the bridge', async () => {
        assert.match(await driver.getCurrentUrl(), /^app:\/\/localhost\//);
        const label = await driver.executeScript('return window.__OMBRELUTE_IPC__.metadata.currentWindow.label');
        assert.equal(label, 'main');
      }],
      ['a command of the program answers, and its errors reject with their text', async () => {
        const monitors = await inPage(driver, 'return await window.__OMBRELUTE_IPC__.invoke("list_monitors");');
        assert.equal(monitors.error, undefined);
        assert.ok(Array.isArray(monitors.value) && monitors.value.length >= 1);
        const fault = await inPage(driver, 'return await window.__OMBRELUTE_IPC__.invoke("tray_test_fault", { kind: "x" });');
        assert.deepEqual(fault, { error: 'unavailable' });
        const unknown = await inPage(driver, 'return await window.__OMBRELUTE_IPC__.invoke("echo", {});');
        assert.deepEqual(unknown, { error: 'Command echo not found' });
      }],
      ['the tray menu\'s Quit ends a program started without the driver, with exit code 0', async () => {
        // The session's program holds the single instance; this one needs its own.
        await driver.quit();
        driver = null;
        const program = spawn(binary, [], { env: bench.env, stdio: 'ignore' });
        const ended = new Promise((resolve) => program.on('exit', (code, signal) => resolve({ code, signal })));
        try {
          const icon = path.join(bench.env.XDG_RUNTIME_DIR, 'com.ombrelute.app', 'tray-main-tray.png');
          await waitFor(() => fs.existsSync(icon), 10000, 'the tray icon file');
          const menu = '/org/ayatana/NotificationItem/main_tray/Menu';
          let owner = null;
          await waitFor(() => (owner = bench.busOwnerOf(menu)) !== null, 10000, 'the tray menu on the bus');
          const layout = bench.busCall(owner, menu, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
          const quit = layout.match(/\((\d+), \{[^}]*'label': <'(?:종료|Quit)'>/);
          assert.ok(quit, layout);
          try {
            bench.busCall(owner, menu, 'com.canonical.dbusmenu.Event', quit[1], 'clicked', '<0>', '0');
          } catch (error) {
            // The program may end before its menu's answer to the click leaves: that is the Quit.
            if (!/NoReply/.test(String(error))) throw error;
          }
          const result = await Promise.race([ended, new Promise((r) => setTimeout(() => r('still running'), 10000))]);
          assert.deepEqual(result, { code: 0, signal: null });
        } finally {
          if (program.exitCode === null) program.kill('SIGKILL');
        }
      }],

      ['a screenshot of the panel is written', async () => {
        driver = await bench.session(binary);
        await inPage(driver, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
        const png = Buffer.from(await driver.takeScreenshot(), 'base64');
        assert.equal(png.subarray(1, 4).toString(), 'PNG');
        fs.mkdirSync(artifacts, { recursive: true });
        fs.writeFileSync(path.join(artifacts, 'program-main.png'), png);
      }],
    ],
  };
}
