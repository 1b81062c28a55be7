// Which web process the two windows' pages run in after their process ends: with the panel and the
// board both drawn, every web process of the program is killed (SIGKILL), both pages come back,
// and the program's web processes are counted. One process: WebKitGTK put both new pages in one
// again; two: each has its own. Not a goal, a figure the docs rely on (docs/windows.md).
//
//   node bench/web_process_after_end.mjs <build-dir> [rounds]
//
// Starts its own X server, window manager and WebKitWebDriver (the end-to-end bench).

import fs from 'node:fs';
import path from 'node:path';
import { Bench, openBoardWindow, sleep, waitFor } from '../e2e/harness.mjs';
import { webProcesses } from '../e2e/program-board.tests.mjs';

const buildDir = process.argv[2] ?? 'build';
const rounds = Number(process.argv[3] ?? 10);
// Long past the second after a web process starts in which its end ends the whole program, and
// long enough for a page that came back to draw.
const SETTLED_MS = 5000;

const bench = new Bench(buildDir);
let exitCode = 0;
try {
  await bench.start();
  const run = await bench.programSession(path.join(bench.buildDir, 'src/app/ombrelute'));
  try {
    const driver = run.driver;
    await waitFor(async () => driver.executeScript('return Boolean(window.__ombreluteAutomation);'), 30000, 'the panel\'s page');
    const { boardHandle } = await openBoardWindow(driver, { width: 960, height: 640 });
    await driver.switchTo().window(boardHandle);
    await waitFor(async () => driver.executeScript('return Boolean(window.__ombreluteAutomation);'), 30000, 'the board\'s page');
    // The driver's session ends with the first web process: from here on the shell's log tells
    // when each page is loaded again.
    const shellLog = path.join(bench.root, 'webdriver.log');
    const loadedAgain = (from) => fs.readFileSync(shellLog, 'utf8').slice(from).split('\n')
      .filter((line) => / the page of window "(main|integrated-board)" is loaded again/.test(line))
      .map((line) => line.match(/window "([^"]+)"/)[1]);
    const counts = [];
    for (let round = 1; round <= rounds; round += 1) {
      await sleep(SETTLED_MS);
      if (!run.alive()) throw new Error(`the program ended (${run.exitCode()})`);
      const from = fs.statSync(shellLog).size;
      const ended = webProcesses(run.pid());
      for (const pid of ended) process.kill(pid, 'SIGKILL');
      await waitFor(() => new Set(loadedAgain(from)).size === 2, 60000, 'both pages loaded again');
      await sleep(SETTLED_MS);
      if (!run.alive()) throw new Error(`the program ended (${run.exitCode()})`);
      const now = webProcesses(run.pid()).length;
      counts.push(now);
      console.log(`round ${round}: ${ended.length} web process(es) killed; the pages came back in ${now}`);
    }
    const inOne = counts.filter((count) => count === 1).length;
    console.log(`web processes after an end: both pages in one in ${inOne} of ${counts.length} rounds, each in its own in ${counts.filter((count) => count === 2).length}`);
  } finally {
    await run.stop();
  }
} catch (error) {
  console.error(error);
  exitCode = 1;
} finally {
  await bench.stop();
}
process.exit(exitCode);
