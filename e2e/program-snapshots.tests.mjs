// The snapshot store in the real program: a write from the page lands in the tiers under the
// local data folder, an identical write is recognised as the same, and status and read see it.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { inPage, programGroup } from './harness.mjs';

const invoke = (cmd, args) => `return await window.__OMBRELUTE_IPC__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})});`;

export function snapshotTests(bench) {
  return programGroup(bench, 'program: snapshot store', (session) => {
    const call = (cmd, args) => inPage(session.run.driver, invoke(cmd, args));
    return [
      ['data_backup_write from the page writes the current, hourly and daily files; the same data again is "same"', async () => {
        const data = JSON.stringify({ todos: [{ id: 't1', text: '우유 사기 — buy milk', done: false }] });
        assert.deepEqual(await call('data_backup_write', { domain: 'todos', rev: 1, data }),
          { value: { written: true, reason: 'ok', currentRev: 1 } });
        const folder = path.join(session.run.appData, 'data-backup');
        for (const tier of ['current', 'hourly', 'daily']) {
          const files = fs.existsSync(path.join(folder, tier)) ? fs.readdirSync(path.join(folder, tier)) : [];
          const mine = files.filter((name) => name.startsWith('todos') && name.endsWith('.json'));
          assert.equal(mine.length, 1, `${tier}: ${files.join(', ')}`);
          const envelope = JSON.parse(fs.readFileSync(path.join(folder, tier, mine[0]), 'utf8'));
          assert.equal(envelope.data, data, tier);
          assert.equal(envelope.rev, 1, tier);
          assert.ok(!files.some((name) => name.includes('.tmp-')), `${tier} keeps a temporary file: ${files.join(', ')}`);
        }
        assert.deepEqual(await call('data_backup_write', { domain: 'todos', rev: 1, data }),
          { value: { written: false, reason: 'same', currentRev: 1 } });
      }],

      ['data_backup_status lists the written domain and data_backup_read returns its data', async () => {
        const data = JSON.stringify({ widgets: ['clock'] });
        assert.equal((await call('data_backup_write', { domain: 'widgets', rev: 3, data })).value?.reason, 'ok');
        const status = await call('data_backup_status');
        assert.equal(status.error, undefined);
        const widgets = status.value.domains.find((item) => item.domain === 'widgets');
        assert.ok(widgets, JSON.stringify(status.value));
        assert.equal(widgets.source, 'current');
        assert.equal(widgets.rev, 3);
        assert.equal(widgets.len, data.length);
        assert.deepEqual(await call('data_backup_read', { domain: 'widgets', source: widgets.source, fileName: widgets.fileName }),
          { value: data });
        assert.ok(status.value.domains.some((item) => item.domain === 'todos'), JSON.stringify(status.value));
      }],

      ['a bad domain is refused with its error and writes nothing', async () => {
        const before = fs.readdirSync(path.join(session.run.appData, 'data-backup', 'current')).sort();
        const answer = await call('data_backup_write', { domain: '../todos', rev: 1, data: '{}' });
        assert.ok(answer.error, JSON.stringify(answer));
        assert.deepEqual(fs.readdirSync(path.join(session.run.appData, 'data-backup', 'current')).sort(), before);
      }],
    ];
  });
}
