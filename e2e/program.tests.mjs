// The whole program (src/app/ombrelute) in automation mode: its window "main" shows our page with
// the bridge, its own commands answer, and its panel can be captured.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, waitFor } from './harness.mjs';
import { PAGE_READY } from './program-quit.tests.mjs';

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
      ['a screenshot of the panel is written', async () => {
        // The panel fades in once ready; before that the shot is of a transparent window.
        await waitFor(async () => driver.executeScript(PAGE_READY), 10000, 'the panel shown');
        await inPage(driver, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
        const png = Buffer.from(await driver.takeScreenshot(), 'base64');
        assert.equal(png.subarray(1, 4).toString(), 'PNG');
        fs.mkdirSync(artifacts, { recursive: true });
        fs.writeFileSync(path.join(artifacts, 'program-main.png'), png);
      }],
    ],
  };
}
