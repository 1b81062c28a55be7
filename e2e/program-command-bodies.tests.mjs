// Command bodies in the real program: a window's commands take effect in the order it sent them,
// whatever their bodies' sizes; a body of many keys is read and answered off the main thread,
// quickly, while another command sent meanwhile answers soon after and the window never stalls; a
// body of a few thousand keys still does its work; small calls waiting behind a large body all fit
// beside it; a page's queued large reads do not hold up the page that replaced it.

import assert from 'node:assert/strict';
import { inPage, programGroup, waitFor } from './harness.mjs';

// Sends perf_log with `keys` extra keys and, right behind it, list_monitors; answers both
// outcomes with the milliseconds each took in the page.
const MANY_KEYS_THEN_ANOTHER = `
  const [keys, line] = args;
  const body = { lines: [line], visible: true };
  for (let i = 0; i < keys; i += 1) body['k' + i] = 0;
  const ipc = window.__OMBRELUTE_IPC__;
  const timed = (promise, start) => promise.then(
    (value) => ({ value, ms: performance.now() - start }),
    (error) => ({ error: String(error), ms: performance.now() - start }));
  const bigStart = performance.now();
  const big = timed(ipc.invoke('perf_log', body), bigStart);
  await new Promise((resolve) => setTimeout(resolve, 5));
  const other = await timed(ipc.invoke('list_monitors'), performance.now());
  return { big: await big, other, bytes: JSON.stringify(body).length };`;

// Sends, `rounds` times, one application event carrying `bigBytes` of text and four tiny ones right
// behind it, all at once, as the storage-change bus emits its notices; answers the rounds whose
// events came back in another order than they were sent.
const EMITS_IN_ORDER = `
  const [rounds, bigBytes] = args;
  const ipc = window.__OMBRELUTE_IPC__;
  const event = 'ombrelute-order-check';
  let seen = [];
  const unlisten = ipc.listen(event, ({ payload }) => seen.push(payload.n));
  const big = 'x'.repeat(bigBytes);
  const misordered = [];
  try {
    for (let round = 0; round < rounds; round += 1) {
      seen = [];
      await Promise.all([0, 1, 2, 3, 4].map((n) =>
        ipc.invoke('plugin:event|emit', { event, payload: n === 0 ? { n, big } : { n } })));
      const until = performance.now() + 10000;
      while (seen.length < 5 && performance.now() < until) await new Promise((resolve) => setTimeout(resolve, 5));
      if (seen.join() !== '0,1,2,3,4') misordered.push(seen.join());
    }
  } finally {
    unlisten();
  }
  return misordered;`;

// Sends a perf_log of `mib` MiB and, right behind it, `count` get_global_cursor_position calls,
// all at once; answers the distinct outcomes of each kind. (These page scripts are the memory
// benchmark's too.)
export const LARGE_THEN_MANY_SMALL = `
  const [mib, count] = args;
  const ipc = window.__OMBRELUTE_IPC__;
  const outcome = (promise) => promise.then(() => 'answered', (error) => String(error));
  const large = outcome(ipc.invoke('perf_log', { lines: ['x'.repeat(mib * 1024 * 1024 - 64)], visible: true }));
  const small = Array.from({ length: count }, () => outcome(ipc.invoke('get_global_cursor_position')));
  return { large: await large, small: [...new Set(await Promise.all(small))] };`;

// Stores a snapshot of `megabytes` MB as a preserved copy (the start-up check never reads those) and
// sends `count` reads of it without waiting for them; answers the copy's name.
export const QUEUE_LARGE_READS = `
  const [megabytes, count] = args;
  const ipc = window.__OMBRELUTE_IPC__;
  const raw = JSON.stringify({ filler: 'x'.repeat(megabytes * 1000 * 1000) });
  const fileName = await ipc.invoke('data_backup_preserve', { domain: 'todos', reason: 'queued-reads', raw });
  window.__queuedReads = Array.from({ length: count }, () =>
    ipc.invoke('data_backup_read', { domain: 'todos', source: 'preserved', fileName }).catch(() => undefined));
  await new Promise((resolve) => setTimeout(resolve, 200));
  return fileName;`;

// Reads the copy named `fileName` once; answers its length and the milliseconds it took.
export const TIMED_READ = `
  const [fileName] = args;
  const started = performance.now();
  const text = await window.__OMBRELUTE_IPC__.invoke('data_backup_read', { domain: 'todos', source: 'preserved', fileName });
  return { length: text.length, ms: performance.now() - started };`;

export function commandBodyTests(bench) {
  return programGroup(bench, 'program: command bodies', (session) => {
    const send = (keys, line) => inPage(session.run.driver, MANY_KEYS_THEN_ANOTHER, keys, line);
    return [
      ['a window\'s events arrive in the order sent, a tiny one behind a 900 KB one included', async () => {
        const { value, error } = await inPage(session.run.driver, EMITS_IN_ORDER, 20, 900 * 1024);
        assert.equal(error, undefined);
        assert.deepEqual(value, []);
      }],
      ['perf_log with 150,000 extra keys is refused in well under a second; a command sent meanwhile answers within 200 ms', async () => {
        // The best of three tries, so that a moment's load on a shared machine does not decide; a
        // main thread held by the body would hold every try.
        const tries = [];
        for (let i = 0; i < 3; i += 1) {
          const { value, error } = await send(150_000, 'many keys');
          assert.equal(error, undefined);
          assert.equal(value.big.error, 'an object has more than 10000 members');
          assert.equal(value.other.error, undefined);
          assert.ok(Array.isArray(value.other.value) && value.other.value.length >= 1);
          tries.push(value);
        }
        const big = Math.min(...tries.map((t) => t.big.ms));
        const other = Math.min(...tries.map((t) => t.other.ms));
        console.log(`# ${tries[0].bytes} bytes: answered in ${tries.map((t) => t.big.ms.toFixed(0)).join('/')} ms; ` +
          `list_monitors meanwhile in ${tries.map((t) => t.other.ms.toFixed(0)).join('/')} ms`);
        assert.ok(big < 1000, `the many-keys body took ${big} ms`);
        assert.ok(other < 200, `list_monitors took ${other} ms`);
        assert.ok(!session.run.perfLines().some((line) => line.startsWith('main-hung') && !line.includes('quit')),
          'the main thread stalled');
      }],
      ['perf_log with 9,000 extra keys is read and writes its line', async () => {
        const { value, error } = await send(9_000, 'below the member cap');
        assert.equal(error, undefined);
        assert.deepEqual(value.big.value, null);
        assert.equal(value.other.error, undefined);
        assert.ok(session.run.perfLines().some((line) => line.endsWith('js below the member cap')),
          session.run.perfLines().slice(-5).join('\n'));
      }],
      ['a 19 MiB perf_log and 1,000 small calls behind it all answer: each waiting call holds what its body became', async () => {
        const { value, error } = await inPage(session.run.driver, LARGE_THEN_MANY_SMALL, 19, 1000);
        assert.equal(error, undefined);
        assert.deepEqual(value, { large: 'answered', small: ['answered'] });
      }],
      ['after a reload with 40 reads of an 18 MB snapshot queued, the new page\'s first read answers within 15 s', async () => {
        const { driver } = session.run;
        const queued = await inPage(driver, QUEUE_LARGE_READS, 18, 40);
        assert.equal(queued.error, undefined);
        await driver.navigate().refresh();
        await waitFor(async () => driver.executeScript('return !!window.__OMBRELUTE_IPC__ && document.readyState === "complete"'),
          10000, 'the page loaded again');
        const { value, error } = await inPage(driver, TIMED_READ, queued.value);
        assert.equal(error, undefined);
        console.log(`# the new page's first read answered in ${value.ms.toFixed(0)} ms`);
        assert.ok(value.length > 18_000_000, `${value.length} characters`);
        assert.ok(value.ms < 15000, `the new page's first read took ${value.ms} ms`);
      }],
    ];
  });
}
