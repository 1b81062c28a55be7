// A notice of the drop journal is told (removed from the journal, "tray-drop-told" logged) only
// once its toast has been on screen for its whole time, in the real program with the panel open:
// two kinds found in one look show one after the other, each for its time; two notices of one kind
// recorded 300 ms apart show as one toast with their sum; and a notice whose page went before its
// toast's time was up (the shared web process ended) is told by the next page, again only after
// its toast has been drawn uncovered for its whole time. What is on screen is read from the
// screen's pixels, looked at all along, next to the journal file; the program shares its two cores
// with a busy loop on each.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { pinPanelOpen } from './drag.mjs';
import { inPage, programGroup, sleep, waitFor, withBusyCores } from './harness.mjs';
import { panelWindow } from './program-quit.tests.mjs';
import { webProcesses } from './program-board.tests.mjs';
import { ownCpus } from './program-drops.tests.mjs';
import { pictureDifference, screenPicture } from './program-tray-import-safety.tests.mjs';

const artifacts = path.join(path.dirname(fileURLToPath(import.meta.url)), 'artifacts');

const WARNING_MS = 6000;
const TOAST_TEXT = `return document.querySelector('#app-toast-root [role=status]')?.textContent ?? '';`;
// A look at the place of the toast differs from the picture of one toast by less than this when it
// shows that toast, and from the picture of the empty place by more than this when it shows one.
// Measured: the same toast 0, the toast with another count 0.002 and more, a toast against the
// empty place 0.03 and more.
const SAME = 0.001;
const SHOWN = 0.01;

// The program runs on two cores, each shared with a busy loop, as on a loaded machine
// (E2E_LOADED_CPUS, a taskset list, chooses other cores, for runs side by side).
const LOADED_CPUS = process.env.E2E_LOADED_CPUS || ownCpus().slice(0, 2).join(',');
const loaded = (body) => withBusyCores(LOADED_CPUS.split(',').map(Number), body);

const interruptedText = (count) => `${count} files you were adding last time weren't saved`;
const failedText = (count) => `Couldn't restore ${count} files you added last time`;

export function noticesSeenTests(bench) {
  return programGroup(bench, 'program: notices seen', (session) => {
    const driver = () => session.run.driver;
    const journalFile = () => path.join(session.run.appData, 'tray-assets', 'drop-journal.json');
    // The ids of the journal's notices; null while the file cannot be read whole.
    const journalNotices = () => {
      try {
        return JSON.parse(fs.readFileSync(journalFile(), 'utf8')).notices ?? [];
      } catch {
        return fs.existsSync(journalFile()) ? null : [];
      }
    };
    const addNotice = async (kind, count) => {
      const added = await inPage(driver(), `await window.__OMBRELUTE_IPC__.invoke('drop_journal_notice_add', ${JSON.stringify({ kind, count })});`);
      assert.equal(added.error, undefined, `notice not recorded: ${added.error}`);
    };
    const noticeIdOf = (kind, count, known) => journalNotices()
      .find((notice) => notice.kind === kind && notice.count === count && !known.has(notice.noticeId))?.noticeId;
    const toldLines = (from) => session.run.perfLines().slice(from).filter((line) => /^js tray-drop-told/.test(line));

    // The place of the toast (the panel's bottom left, as wide as a toast may be), the picture of it
    // empty, and the picture of each toast text as seen.
    const place = { geometry: null, empty: null, seen: new Map() };
    const preparePlace = async () => {
      if (place.geometry) return;
      await pinPanelOpen(bench, driver());
      await waitFor(async () => (await driver().executeScript(TOAST_TEXT)) === '', 10000, 'no toast');
      const anchor = await driver().executeScript(`const rect = document.getElementById('app-toast-root').getBoundingClientRect();
        return { x: rect.left, bottom: rect.bottom, dpr: window.devicePixelRatio };`);
      const window = panelWindow(bench, session.run);
      const width = Math.round(300 * anchor.dpr);
      const height = Math.round(96 * anchor.dpr);
      place.geometry = `${width}x${height}+${window.x + Math.round(anchor.x * anchor.dpr)}+${window.y + Math.round(anchor.bottom * anchor.dpr) - height}`;
      fs.mkdirSync(artifacts, { recursive: true });
      place.empty = screenPicture(bench, place.geometry, path.join(artifacts, 'notices-seen-empty.png'));
    };

    const looksDir = () => {
      const dir = path.join(bench.root, 'notices-seen-looks');
      fs.mkdirSync(dir, { recursive: true });
      return dir;
    };

    // Looks at the place of the toast, the page's toast (while the page answers) and the journal's
    // notices until `ids` have all left the journal, and 1.5 s more.
    const watch = async (name, ids, { readPage = true } = {}) => {
      const looks = [];
      let doneAt = null;
      const start = Date.now();
      for (let n = 0; doneAt === null || Date.now() - doneAt < 1500; n += 1) {
        assert.ok(Date.now() - start < 90000, `notices never told: ${JSON.stringify(journalNotices())}`);
        const at = Date.now();
        const text = readPage ? await driver().executeScript(TOAST_TEXT).catch(() => null) : null;
        const file = screenPicture(bench, place.geometry, path.join(looksDir(), `${name}-${n}.png`));
        const notices = journalNotices()?.map((notice) => notice.noticeId) ?? null;
        looks.push({ n, at: at - start, end: Date.now() - start, text, file, notices });
        if (doneAt === null && notices && ids.every((id) => !notices.includes(id))) doneAt = Date.now();
        await sleep(40);
      }
      for (const look of looks) look.shown = pictureDifference(bench, place.empty, look.file);
      return looks;
    };

    // The notice `id` was told only after the toast `text` had been on screen for its whole time:
    // every look from the first that shows that toast up to the last that finds the notice in the
    // journal shows it (the page's toast and the screen's pixels), and from the look before that
    // run to the first look without the notice is at least the warning's time.
    const toldAfterSeen = (looks, id, text, { readPage = true } = {}) => {
      const last = looks.findLastIndex((look) => look.notices?.includes(id));
      const gone = looks.findIndex((look, index) => index > last && look.notices && !look.notices.includes(id));
      assert.ok(last >= 0 && gone > last, `notice ${id} in the journal, then not`);
      let picture = place.seen.get(text);
      if (!picture) {
        // The page shows the toast at the middle of its run: its picture there is the toast's.
        const run = looks.filter((look, index) => index <= last && look.text?.includes(text));
        assert.ok(run.length > 0, `"${text}" never in the page: ${[...new Set(looks.map((look) => look.text))].join(' | ')}`);
        picture = run[Math.floor(run.length / 2)].file;
        const kept = path.join(artifacts, `notices-seen-toast-${place.seen.size}.png`);
        fs.copyFileSync(picture, kept);
        place.seen.set(text, kept);
        picture = kept;
      }
      const showsIt = (look) => (!readPage || look.text?.includes(text)) && look.shown > SHOWN
        && pictureDifference(bench, picture, look.file) < SAME;
      let first = last;
      while (first > 0 && showsIt(looks[first - 1])) first -= 1;
      const summary = looks.map((look) => `${look.at}:${look.shown.toFixed(3)}${look.text === null ? '' : look.text.includes(text) ? '+' : '-'}${look.notices?.includes(id) ? '' : '!'}`).join(' ');
      assert.ok(showsIt(looks[last]), `"${text}" not on screen when ${id} was last in the journal: ${summary}`);
      const earliest = first > 0 ? looks[first - 1].at : 0;
      assert.ok(looks[gone].end - earliest >= WARNING_MS,
        `"${text}" on screen from look ${first} (${looks[first].at} ms) and ${id} told by ${looks[gone].end} ms: ${summary}`);
      return { from: looks[first].at, toldBy: looks[gone].end };
    };

    return [
      ['two kinds found in one look are each on screen for their time before they are told', async () => {
        await preparePlace();
        const compositor = bench.spawn('xcompmgr', ['-n'], 'xcompmgr-notices-seen.log');
        try {
          const linesBefore = session.run.perfLines().length;
          const known = new Set(journalNotices().map((notice) => notice.noticeId));
          const added = await inPage(driver(), `await Promise.all([
            window.__OMBRELUTE_IPC__.invoke('drop_journal_notice_add', { kind: 'interrupted', count: 35 }),
            window.__OMBRELUTE_IPC__.invoke('drop_journal_notice_add', { kind: 'failed', count: 2 })]);`);
          assert.equal(added.error, undefined, `notices not recorded: ${added.error}`);
          const interrupted = noticeIdOf('interrupted', 35, known);
          const failed = noticeIdOf('failed', 2, known);
          assert.ok(interrupted && failed, JSON.stringify(journalNotices()));
          const shot = setTimeout(() => execFileSync('import', ['-window', 'root', path.join(artifacts, 'notices-seen-two-kinds.png')], { env: bench.env }), 3000);
          const looks = await loaded(() => watch('kinds', [interrupted, failed]));
          clearTimeout(shot);
          const first = toldAfterSeen(looks, interrupted, interruptedText(35));
          const second = toldAfterSeen(looks, failed, failedText(2));
          // One after the other: no look finds the second kind's toast before the last that finds the first's.
          const lastOfFirst = looks.findLastIndex((look) => look.text?.includes(interruptedText(35)));
          const firstOfSecond = looks.findIndex((look) => look.text?.includes(failedText(2)));
          assert.ok(firstOfSecond > lastOfFirst, `the second kind shows after the first: looks ${lastOfFirst}, ${firstOfSecond}`);
          console.log(`# two kinds: 35 on screen ${first.from}–${first.toldBy} ms, 2 on screen ${second.from}–${second.toldBy} ms`);
          await waitFor(() => toldLines(linesBefore).length >= 2, 10000, 'the told lines').catch(() => {});
          assert.deepEqual(toldLines(linesBefore).sort(), [
            'js tray-drop-told kind=failed count=2 notices=1',
            'js tray-drop-told kind=interrupted count=35 notices=1',
          ]);
          assert.deepEqual(journalNotices(), [], 'nothing left to tell');
        } finally {
          compositor.kill();
        }
      }],

      ['two notices of one kind 300 ms apart are one toast of their sum, on screen for its time before either is told', async () => {
        await preparePlace();
        const linesBefore = session.run.perfLines().length;
        const known = new Set(journalNotices().map((notice) => notice.noticeId));
        const { ids, looks } = await loaded(async () => {
          await addNotice('interrupted', 20);
          await sleep(300);
          await addNotice('interrupted', 10);
          const ids = [noticeIdOf('interrupted', 20, known), noticeIdOf('interrupted', 10, known)];
          assert.ok(ids.every(Boolean), JSON.stringify(journalNotices()));
          return { ids, looks: await watch('sum', ids) };
        });
        const spans = ids.map((id) => toldAfterSeen(looks, id, interruptedText(30)));
        console.log(`# one kind: 30 on screen ${spans[0].from}–${spans[0].toldBy} ms`);
        assert.ok(!looks.some((look) => look.text?.includes(interruptedText(10))), 'the 10 never shown alone');
        await waitFor(() => toldLines(linesBefore).length >= 2, 10000, 'the told lines').catch(() => {});
        const told = toldLines(linesBefore);
        assert.equal(told.length, 2, told.join(' | '));
        assert.equal(told.reduce((sum, line) => sum + Number(line.match(/count=(\d+)/)[1]), 0), 30, told.join(' | '));
        assert.deepEqual(journalNotices(), [], 'nothing left to tell');
      }],

      // Last: the driver's session ends with the web process.
      ['a notice whose page went before its toast\'s time was up is told by the next page after its whole time uncovered', async () => {
        await preparePlace();
        const linesBefore = session.run.perfLines().length;
        const known = new Set(journalNotices().map((notice) => notice.noticeId));
        await addNotice('interrupted', 35);
        const id = noticeIdOf('interrupted', 35, known);
        assert.ok(id, JSON.stringify(journalNotices()));
        if (!place.seen.has(interruptedText(35))) {
          // The toast's picture, from a page that lives.
          await waitFor(async () => (await driver().executeScript(TOAST_TEXT)).includes(interruptedText(35)), 10000, 'the toast');
          await sleep(1000);
          const kept = path.join(artifacts, `notices-seen-toast-${place.seen.size}.png`);
          place.seen.set(interruptedText(35), screenPicture(bench, place.geometry, kept));
        }
        await waitFor(async () => (await driver().executeScript(TOAST_TEXT)).includes(interruptedText(35)), 10000, 'the toast');
        const processes = webProcesses(session.run.pid());
        assert.equal(processes.length, 1, 'one web process for both pages');
        process.kill(processes[0], 'SIGKILL');
        const compositor = bench.spawn('xcompmgr', ['-n'], 'xcompmgr-notices-seen-reload.log');
        try {
          const shot = setTimeout(() => execFileSync('import', ['-window', 'root', path.join(artifacts, 'notices-seen-after-reload.png')], { env: bench.env }), 6000);
          const looks = await loaded(() => watch('reload', [id], { readPage: false }));
          clearTimeout(shot);
          const span = toldAfterSeen(looks, id, interruptedText(35), { readPage: false });
          console.log(`# after the web process ended: 35 on screen ${span.from}–${span.toldBy} ms`);
        } finally {
          compositor.kill();
        }
        await waitFor(() => toldLines(linesBefore).length >= 1, 10000, 'the told line').catch(() => {});
        assert.deepEqual(toldLines(linesBefore), ['js tray-drop-told kind=interrupted count=35 notices=1'], 'told once');
        assert.deepEqual(journalNotices(), [], 'nothing left to tell');
        assert.equal(session.run.exitCode(), null);
      }],
    ];
  }, { cpus: LOADED_CPUS });
}
