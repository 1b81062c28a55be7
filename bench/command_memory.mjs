// The main process's memory under floods of commands from a page, and how long a tiny command
// takes meanwhile.
//
//   node bench/command_memory.mjs <build-dir> [--program <path>] [--snapshot-mb 19] [--reads 120]
//                                 [--only reads,zeros,empties,smalls,reload] [--timeline]
//
// Three floods, each started from the page at once, with the program's peak resident memory
// (VmHWM, reset before each) and its resident memory once everything has answered and a few
// seconds have passed:
//   1. `reads` concurrent data_backup_read of a snapshot of `snapshot-mb` MB (written first), while
//      plugin:app|version is sent again and again; its round trips are reported.
//   2. two tray_asset_put bodies of 8 MiB sent as JSON arrays of numbers ("[0,0,...]", 33.5 MB).
//   3. forty perf_log bodies of 999,990 empty arrays (3 MB each).
//   4. a perf_log of 19 MiB and 1,000 get_global_cursor_position calls right behind it.
//   5. 40 reads of the snapshot (as a preserved copy), then a reload 200 ms later, and how long the
//      new page's first read of it takes.
// `--only` runs some of the floods (by the names above); `--timeline` prints the resident memory
// every 5 s during each. `--program` runs another build of the program (for a before-and-after comparison); the e2e
// harness still comes from `build-dir`.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Bench, inPage } from '../e2e/harness.mjs';
import { LARGE_THEN_MANY_SMALL, QUEUE_LARGE_READS, TIMED_READ } from '../e2e/program-command-bodies.tests.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const buildDir = path.resolve(args[0] && !args[0].startsWith('--') ? args[0] : 'build');
const program = path.resolve(option('--program', path.join(buildDir, 'src/app/ombrelute')));
const snapshotMb = Number(option('--snapshot-mb', 19));
const reads = Number(option('--reads', 120));
const floods = option('--only', 'reads,zeros,empties,smalls,reload').split(',');

const mib = (pid, field) => {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Math.round(Number(status.match(new RegExp(`${field}:\\s+(\\d+) kB`))[1]) / 1024);
};
const load = () => execFileSync('uptime', { encoding: 'utf8' }).trim().replace(/.*load average/, 'load average');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resets the peak, runs `flood` in the page, and answers its result with the peak during it and the
// resident memory 5 s after.
async function measured(run, body, ...flood) {
  const pid = run.pid();
  fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
  const before = mib(pid, 'VmRSS');
  const started = Date.now();
  const timeline = [];
  const sampling = setInterval(() => timeline.push(mib(pid, 'VmRSS')), 5000);
  const result = await inPage(run.driver, body, ...flood).finally(() => clearInterval(sampling));
  const ms = Date.now() - started;
  if (args.includes('--timeline')) console.log(`  resident MiB every 5 s: ${timeline.join(' ')}`);
  if (result.error) throw new Error(result.error);
  const peak = mib(pid, 'VmHWM');
  await sleep(5000);
  return { before, peak, after: mib(pid, 'VmRSS'), ms, value: result.value };
}

const WRITE = `
  const [megabytes] = args;
  const data = JSON.stringify({ filler: 'x'.repeat(megabytes * 1000 * 1000) });
  return window.__OMBRELUTE_IPC__.invoke('data_backup_write', { domain: 'todos', rev: 1, data });`;

const READS_AND_VERSIONS = `
  const [count] = args;
  const ipc = window.__OMBRELUTE_IPC__;
  let reading = true;
  const versions = [];
  const pinging = (async () => {
    while (reading) {
      const started = performance.now();
      await ipc.invoke('plugin:app|version');
      versions.push(performance.now() - started);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  })();
  const outcomes = await Promise.all(Array.from({ length: count }, () =>
    ipc.invoke('data_backup_read', { domain: 'todos', source: 'current', fileName: 'todos.json' })
      .then((text) => text.length, (error) => String(error))));
  reading = false;
  await pinging;
  const sorted = [...versions].sort((a, b) => a - b);
  const errors = outcomes.filter((outcome) => typeof outcome === 'string');
  return { answered: outcomes.length - errors.length, errors: [...new Set(errors)], versions: versions.length,
           median: sorted[Math.floor(sorted.length / 2)], worst: sorted[sorted.length - 1] };`;

const ZERO_ARRAYS = `
  const bytes = new Array(8 * 1024 * 1024).fill(0);
  const put = () => window.__OMBRELUTE_IPC__.invoke('tray_asset_put', bytes, { headers: { 'x-asset-kind': 'original', 'x-asset-mime': 'image/png' } })
    .then(() => 'stored', (error) => String(error));
  return [...new Set(await Promise.all([put(), put()]))];`;

const EMPTY_ARRAYS = `
  const lines = new Array(999990).fill([]);
  const send = () => window.__OMBRELUTE_IPC__.invoke('perf_log', { lines, visible: true })
    .then(() => 'taken', (error) => String(error));
  return [...new Set(await Promise.all(Array.from({ length: 40 }, send)))];`;

const bench = new Bench(buildDir);
let code = 1;
try {
  await bench.start();
  const run = await bench.programSession(program);
  await run.driver.manage().setTimeouts({ script: 1800000 });
  console.log(`program: ${program}`);
  console.log(`start: ${load()}`);
  const written = await inPage(run.driver, WRITE, snapshotMb);
  if (written.error) throw new Error(written.error);
  const file = path.join(run.appData, 'data-backup', 'current', 'todos.json');
  console.log(`snapshot: ${(fs.statSync(file).size / 1e6).toFixed(1)} MB; main process at rest: ${mib(run.pid(), 'VmRSS')} MiB`);

  if (floods.includes('reads')) {
    const readsRun = await measured(run, READS_AND_VERSIONS, reads);
    const r = readsRun.value;
    console.log(`${reads} data_backup_read at once: ${r.answered} answered in ${(readsRun.ms / 1000).toFixed(1)} s` +
      (r.errors.length ? `, errors: ${r.errors.join(' | ')}` : '') +
      `; main process ${readsRun.before} MiB, peak ${readsRun.peak} MiB, ${readsRun.after} MiB 5 s after`);
    console.log(`  plugin:app|version meanwhile: ${r.versions} round trips, median ${r.median?.toFixed(1)} ms, worst ${r.worst?.toFixed(1)} ms`);
  }

  if (floods.includes('zeros')) {
    const zeros = await measured(run, ZERO_ARRAYS);
    console.log(`two 33.5 MB tray_asset_put JSON arrays: ${zeros.value.join(' | ')}; main process ${zeros.before} MiB, ` +
      `peak ${zeros.peak} MiB, ${zeros.after} MiB 5 s after (${(zeros.ms / 1000).toFixed(1)} s)`);
  }

  if (floods.includes('empties')) {
    const empties = await measured(run, EMPTY_ARRAYS);
    console.log(`forty 3 MB perf_log bodies of empty arrays: ${empties.value.join(' | ')}; main process ${empties.before} MiB, ` +
      `peak ${empties.peak} MiB, ${empties.after} MiB 5 s after (${(empties.ms / 1000).toFixed(1)} s)`);
  }
  if (floods.includes('smalls')) {
    const smalls = await measured(run, LARGE_THEN_MANY_SMALL, 19, 1000);
    const v = smalls.value;
    console.log(`a 19 MiB perf_log and 1,000 get_global_cursor_position behind it: perf_log ${v.large}; ` +
      `small calls: ${v.small.join(' | ')}; main process ${smalls.before} MiB, peak ${smalls.peak} MiB ` +
      `(${(smalls.ms / 1000).toFixed(1)} s)`);
  }

  if (floods.includes('reload')) {
    const queued = await inPage(run.driver, QUEUE_LARGE_READS, snapshotMb, 40);
    if (queued.error) throw new Error(queued.error);
    await run.driver.navigate().refresh();
    const ready = Date.now() + 30000;
    while (!(await run.driver.executeScript('return !!window.__OMBRELUTE_IPC__ && document.readyState === "complete"'))) {
      if (Date.now() > ready) throw new Error('the page did not load again');
      await sleep(50);
    }
    const first = await inPage(run.driver, TIMED_READ, queued.value);
    if (first.error) throw new Error(first.error);
    console.log(`40 reads of ${snapshotMb} MB queued, then a reload: the new page's first read answered in ` +
      `${(first.value.ms / 1000).toFixed(1)} s (${first.value.length} characters)`);
    // The same read again with nothing queued, for comparison.
    const alone = await inPage(run.driver, TIMED_READ, queued.value);
    if (!alone.error) console.log(`  the same read alone: ${(alone.value.ms / 1000).toFixed(1)} s`);
  }
  console.log(`end: ${load()}`);
  code = 0;
  await run.stop();
} catch (error) {
  console.log(`command memory benchmark failed: ${error.stack ?? error}`);
} finally {
  await bench.stop();
}
process.exit(code);
