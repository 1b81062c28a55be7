// Runs the end-to-end tests: node run.mjs <build-dir>. Starts its own X server, window manager
// and WebKitWebDriver, and ends with the line "N passed, N failed".

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Bench } from './harness.mjs';
import { programTests } from './program.tests.mjs';
import { shellTests } from './shell.tests.mjs';
import { pageTests } from './program-pages.tests.mjs';
import { panelTests } from './program-panel.tests.mjs';
import { quitTests } from './program-quit.tests.mjs';
import { snapshotTests } from './program-snapshots.tests.mjs';
import { dataTests } from './program-data.tests.mjs';
import { exportTests } from './program-export.tests.mjs';
import { memoTests } from './program-memos.tests.mjs';
import { windowTests } from './program-window.tests.mjs';
import { boardTests, crashTests, silenceTests } from './program-board.tests.mjs';
import { boardViewTests } from './program-board-views.tests.mjs';
import { boardChromeTests } from './program-board-chrome.tests.mjs';
import { dropTests } from './program-drops.tests.mjs';
import { trayAssetTests } from './program-tray-assets.tests.mjs';
import { trayThumbnailTests } from './program-tray-thumbnails.tests.mjs';
import { panelShellTests } from './program-panel-shell.tests.mjs';
import { mainRoadTests } from './program-main-road.tests.mjs';
import { panelBodyTests } from './program-panel-body.tests.mjs';
import { traySectionTests } from './program-tray-section.tests.mjs';
import { panelHeaderTests } from './program-panel-header.tests.mjs';
import { backupFlowTests } from './program-backup-flows.tests.mjs';
import { pageGuardTests } from './program-page-guard.tests.mjs';
import { editorExitTests, editorQuitTests } from './program-editor-exits.tests.mjs';
import { trayImportSafetyTests } from './program-tray-import-safety.tests.mjs';
import { commandBodyTests } from './program-command-bodies.tests.mjs';
import { pageReturnTests } from './program-page-return.tests.mjs';
import { windowsAwayTests } from './program-windows-away.tests.mjs';
import { noticesSeenTests } from './program-notices-seen.tests.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.argv[2] ?? path.join(here, '..', 'build');
const artifacts = path.join(here, 'artifacts');

const bench = new Bench(buildDir);
let passed = 0;
let failed = 0;

try {
  await bench.start();
  const groups = [shellTests(bench, artifacts), programTests(bench, artifacts), quitTests(bench),
    panelTests(bench), pageTests(bench, artifacts), snapshotTests(bench), dataTests(bench, artifacts), exportTests(bench),
    memoTests(bench), windowTests(bench), panelShellTests(bench, artifacts), boardTests(bench), boardViewTests(bench, artifacts), boardChromeTests(bench, artifacts),
    silenceTests(bench), crashTests(bench), dropTests(bench), trayAssetTests(bench, artifacts), trayThumbnailTests(bench, artifacts), mainRoadTests(bench, artifacts),
    panelBodyTests(bench, artifacts), traySectionTests(bench, artifacts), panelHeaderTests(bench, artifacts),
    backupFlowTests(bench, artifacts), pageGuardTests(bench), editorExitTests(bench, artifacts), editorQuitTests(bench),
    trayImportSafetyTests(bench), commandBodyTests(bench), pageReturnTests(bench, artifacts), windowsAwayTests(bench, artifacts),
    noticesSeenTests(bench)];
  // E2E_GROUP=<part of a group's name> runs only the matching groups.
  const only = process.env.E2E_GROUP;
  for (const group of groups.filter((item) => !only || item.name.includes(only))) {
    if (!group.available) {
      console.log(`# ${group.name}: program not built, skipped`);
      continue;
    }
    try {
      await group.before();
    } catch (error) {
      failed += group.tests.length;
      console.log(`not ok - ${group.name}: could not start: ${error.stack ?? error}`);
      continue;
    }
    // E2E_TEST=<part of a test's name>[|<another>...] runs only the matching tests of those groups.
    const wanted = process.env.E2E_TEST?.split('|');
    for (const [name, test] of group.tests.filter(([name]) => !wanted || wanted.some((part) => name.includes(part)))) {
      try {
        await test();
        passed += 1;
        console.log(`ok - ${group.name}: ${name}`);
      } catch (error) {
        failed += 1;
        console.log(`not ok - ${group.name}: ${name}\n  ${String(error.stack ?? error).replace(/\n/g, '\n  ')}`);
      }
    }
    await group.after().catch(() => {});
  }
} catch (error) {
  failed += 1;
  console.log(`not ok - bench: ${error.stack ?? error}`);
} finally {
  await bench.stop();
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
