// The save of each data domain, watched from outside as one ordered trace of storage writes, log
// lines, toasts and change notices: a save snapshots the old text, writes, raises the revision,
// mirrors the shadow and announces; an unchanged save does nothing; a refused write is retried on
// the storage schedule (with the save-failed notice after the second failed retry) until storage
// holds it; a tombstoned record is never written back; and a save asked while another is being
// written waits for it, so neither overwrites the other. The three domains must read the same.
// The table sits with the trays, the highest floor of the three domains.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const sink = vi.hoisted(() => ({ trace: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.trace.push(`log ${line}`) }));
vi.mock("@/core/toasts/toastState", () => ({
  showWarningToast: (message: { key: string; cause?: string }) => sink.trace.push(`toast ${message.key} ${message.cause}`),
}));

import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { tray, leaf } from "./testing/trays";
import { DATA_STORAGE_CHANGED_DOM_EVENT } from "@/data/storageChangeBus";
import { storedMemo } from "@/memos/testing/memos";
import type { Todo } from "@/todos/todoRecords";

type Save = (value: unknown) => void;

type Domain = {
  name: "todos" | "widgets" | "trays";
  key: string;
  /** A fresh page's save of this domain. */
  open(): Promise<Save>;
  /** The stored value holding records with these ids. */
  value(ids: string[]): unknown;
  /** The ids of the records a stored text holds, sorted. */
  ids(text: string | null): string[];
  /** Tombstones an id in a fresh page's tombstone module. */
  tombstone(id: string): Promise<void>;
};

const todo = (id: string): Todo => ({ id, text: id, completed: false, createdAt: 1, updatedAt: 1 });
const sorted = (ids: string[]) => [...ids].sort();

const DOMAINS: Domain[] = [
  {
    name: "todos",
    key: "ombrelute-todos",
    open: async () => (await import("@/todos/todoStore")).saveTodos as Save,
    value: (ids) => ({ inbox: ids.map(todo) }),
    ids: (text) => sorted(Object.values(JSON.parse(text ?? "{}") as Record<string, Todo[]>).flatMap((list) => list.map((item) => item.id))),
    tombstone: async (id) => (await import("@/data/tombstones")).recordDeletedTodoIds([id]),
  },
  {
    name: "widgets",
    key: "om_widgets",
    open: async () => (await import("@/memos/widgetStore")).saveWidgets as Save,
    value: (ids) => ids.map((id) => storedMemo(id)),
    ids: (text) => sorted((JSON.parse(text ?? "[]") as Array<{ id: string }>).map((widget) => widget.id)),
    tombstone: async (id) => (await import("@/data/tombstones")).recordDeletedWidgetIds([id]),
  },
  {
    name: "trays",
    key: "om_trays_v1",
    open: async () => (await import("@/trays/trayStore")).saveTrays as Save,
    value: (ids) => ids.map((id) => tray(id, [leaf(`${id}-leaf`)])),
    ids: (text) => sorted((JSON.parse(text ?? "[]") as Array<{ id: string }>).map((item) => item.id)),
    tombstone: async (id) => (await import("@/data/tombstones")).recordDeletedTrayIds([id]),
  },
];

const REVISIONS = "om_storage_rev_v1";
const NOW = Date.UTC(2026, 2, 2, 9, 0);

/** Keys whose writes storage refuses, as a full storage would. */
const refused = new Set<string>();
/** Runs once, inside the next write of its key, before the write lands. */
let duringWrite: { key: string; run: () => void } | null = null;
/** Every value written to a key, in order. */
let written: Array<[string, string]> = [];
let host: FakeHost | null = null;

const main = (domain: Domain) => window.localStorage.getItem(domain.key);
const shadowKey = (domain: Domain) => `${domain.key}__backup`;
const put = (domain: Domain, ids: string[]) => window.localStorage.setItem(domain.key, JSON.stringify(domain.value(ids)));

/** The trace with the sizes a storage-fail line measures left out, which differ per domain. */
const trace = () => sink.trace.map((line) => line.replace(/ (chars|used_kchars|pct)=-?\d+/g, ""));

/** The trace of one successful save of the domain's main key. */
const savedTrace = (domain: Domain) => [
  `set ${shadowKey(domain)}`,
  `set ${domain.key}`,
  `set ${REVISIONS}`,
  `set ${shadowKey(domain)}`,
  `notice {"keys":["${domain.name}"]}`,
];

function onNotice(event: Event): void {
  sink.trace.push(`notice ${JSON.stringify((event as CustomEvent).detail)}`);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  vi.resetModules();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  const original = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
    sink.trace.push(`set ${key}`);
    if (duringWrite?.key === key) {
      const { run } = duringWrite;
      duringWrite = null;
      run();
    }
    if (refused.has(key)) throw new DOMException("full", "QuotaExceededError");
    written.push([key, value]);
    original.call(this, key, value);
  });
  window.addEventListener(DATA_STORAGE_CHANGED_DOM_EVENT, onNotice);
});

afterEach(() => {
  window.removeEventListener(DATA_STORAGE_CHANGED_DOM_EVENT, onNotice);
  host?.uninstall();
  host = null;
  refused.clear();
  duringWrite = null;
  written = [];
  sink.trace.length = 0;
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

/** Stores records with these ids and opens a fresh page, with an empty trace. */
async function pageWith(domain: Domain, ids: string[]): Promise<Save> {
  put(domain, ids);
  const save = await domain.open();
  sink.trace.length = 0;
  written = [];
  return save;
}

describe.each(DOMAINS)("saving $name", (domain) => {
  it("snapshots the old text, writes, raises the revision, mirrors the shadow, announces and sends the snapshot", async () => {
    // The command module is loaded once per page; load it before the clock matters.
    await (await import("@/shell/modules")).loadCore();
    host = installFakeHost();
    host.handle("data_backup_write", (args) => ({ written: true, reason: "ok", currentRev: (args as { rev: number }).rev }));
    const save = await pageWith(domain, ["A"]);
    const before = main(domain);
    save(domain.value(["A", "B"]));

    expect(trace()).toEqual(savedTrace(domain));
    expect(domain.ids(main(domain))).toEqual(["A", "B"]);
    const shadowWrites = written.filter(([key]) => key === shadowKey(domain)).map(([, value]) => value);
    expect(shadowWrites).toEqual([before, main(domain)]);
    expect(JSON.parse(window.localStorage.getItem(REVISIONS) ?? "{}")).toEqual({ [domain.name]: 1 });
    // The snapshot goes out after its batching delay.
    vi.advanceTimersByTime(1_500);
    for (let turn = 0; turn < 10; turn += 1) await Promise.resolve();
    expect(host.callsOf("data_backup_write")).toHaveLength(1);
    expect(host.callsOf("data_backup_write")[0].args).toEqual({ domain: domain.name, rev: 1, data: main(domain) });
  });

  it("writes and announces nothing when the merged text is what is stored", async () => {
    const save = await pageWith(domain, ["A", "B"]);
    save(domain.value(["A", "B"]));
    expect(trace()).toEqual([]);
  });

  it("never writes back a tombstoned record", async () => {
    put(domain, ["A", "B"]);
    await domain.tombstone("B");
    const save = await pageWith(domain, ["A", "B"]);
    save(domain.value(["A", "B", "C"]));
    expect(trace()).toEqual(savedTrace(domain));
    expect(domain.ids(main(domain))).toEqual(["A", "C"]);
    expect(domain.ids(window.localStorage.getItem(shadowKey(domain)))).toEqual(["A", "C"]);
  });

  it("retries a refused write on the storage schedule until storage holds it, with one save-failed notice", async () => {
    const save = await pageWith(domain, ["A"]);
    refused.add(domain.key);
    save(domain.value(["A", "B"]));
    const refusedTry = [`set ${shadowKey(domain)}`, `set ${domain.key}`];
    expect(trace()).toEqual([...refusedTry, `log storage-fail key=${domain.key} op=set reason=quota`]);
    sink.trace.length = 0;

    await vi.advanceTimersByTimeAsync(30_000);
    // Within a minute of the first failure the line is held back.
    expect(trace()).toEqual(refusedTry);
    sink.trace.length = 0;

    await vi.advanceTimersByTimeAsync(120_000);
    expect(trace()).toEqual([
      ...refusedTry,
      `log storage-fail key=${domain.key} op=set reason=quota repeat=1`,
      `log storage-fail-notice id=${domain.name} attempts=2 cause=quota`,
      "toast saveFailed storage-full",
    ]);
    sink.trace.length = 0;

    refused.clear();
    await vi.advanceTimersByTimeAsync(599_000);
    expect(trace()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_000);
    const [snapshot, write, ...rest] = savedTrace(domain);
    expect(trace()).toEqual([
      snapshot,
      write,
      `log storage-recovered key=${domain.key} failures=3 after_ms=750000`,
      ...rest,
      `log storage-retry-done id=${domain.name} attempts=3 after_ms=750000`,
    ]);
    expect(domain.ids(main(domain))).toEqual(["A", "B"]);
    sink.trace.length = 0;
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(trace()).toEqual([]);
  });

  it("runs a save asked during another save's write after it, so neither overwrites the other", async () => {
    const save = await pageWith(domain, ["A"]);
    duringWrite = { key: domain.key, run: () => save(domain.value(["A", "B", "C"])) };
    save(domain.value(["A", "B"]));
    expect(trace()).toEqual([...savedTrace(domain), ...savedTrace(domain)]);
    expect(domain.ids(main(domain))).toEqual(["A", "B", "C"]);
    expect(JSON.parse(window.localStorage.getItem(REVISIONS) ?? "{}")).toEqual({ [domain.name]: 2 });
  });
});
