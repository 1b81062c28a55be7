// The export flow against a recorded native side: what it sends (assets, chunks, date), how it
// polls, and which message each outcome becomes.

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { en } from "@/core/i18n/dictionaries/en";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import type { BackupPayload } from "./backupPayload";
import { collectBackupAssets } from "./backupAssets";
import { exportOutcomeMessage, gigabytesText, runBackupExport, type ExportOutcome } from "./exportFlow";

const sink = vi.hoisted(() => ({ lines: [] as string[], payload: {} as unknown }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));
vi.mock("./backupPayload", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./backupPayload")>()),
  buildBackupPayload: () => sink.payload,
}));

const ref = (hex: string, ext = "png") => `omasset:${hex.repeat(32)}.${ext}`;
const image = (hex: string, thumb: boolean, extra: Record<string, unknown> = {}) => ({
  id: `i-${hex}`,
  type: "image",
  content: ref(hex),
  asset: { mime: "image/png", bytes: 10, thumb },
  ...extra,
});

let host: FakeHost;
let statuses: Array<unknown | Error>;

function payloadOf(trays: unknown[], padTo?: number): BackupPayload {
  const payload: BackupPayload = { schemaVersion: 1, exportedAt: "x", todosByDate: { "2026-03-01": [{ id: "t" }] }, widgets: [], trays: trays as never };
  if (padTo !== undefined) {
    const base = new TextEncoder().encode(JSON.stringify({ ...payload, exportedAt: "" }, null, 2)).byteLength;
    payload.exportedAt = "x".repeat(padTo - base);
  }
  return payload;
}

// The shell's command module loads on first use; loaded before the clock is faked.
beforeAll(async () => {
  await (await import("@/shell/modules")).loadCore();
});

beforeEach(() => {
  vi.useFakeTimers();
  sink.lines.length = 0;
  statuses = [];
  host = installFakeHost({ label: "integrated-board" });
  host.handle("backup_export_prepare", () => "job-1");
  host.handle("backup_export_data", () => 0);
  host.handle("backup_export_start", () => null);
  host.handle("backup_export_status", () => {
    const next = statuses.length > 1 ? statuses.shift() : statuses[0];
    if (next instanceof Error) throw next;
    return next;
  });
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
});

async function run(onProgress: (fraction: number) => void = () => undefined): Promise<ExportOutcome> {
  const outcome = runBackupExport(onProgress);
  await vi.runAllTimersAsync();
  return outcome;
}

const done = { state: "done", done: 10, total: 10, result: { fileName: "ombrelute-backup-2026-03-01.zip" }, error: null };
const failed = (error: Record<string, unknown>) => ({ state: "failed", done: 0, total: 0, result: null, error });

describe("the stored files an export lists", () => {
  it("lists each file once in order of first appearance, walking stacks, thumb when any leaf wants one", () => {
    const trays = [
      { id: "a", items: [image("b", false), { kind: "stack", children: [image("a", false), { kind: "stack", children: [image("b", true)] }] }] },
      "not a tray",
      { id: "b", items: [{ id: "t", type: "text", content: "omasset:not-a-ref" }, image("c", false), null] },
    ];
    expect(collectBackupAssets(trays)).toEqual([
      { name: `${"b".repeat(32)}.png`, thumb: true },
      { name: `${"a".repeat(32)}.png`, thumb: false },
      { name: `${"c".repeat(32)}.png`, thumb: false },
    ]);
  });
});

describe("runBackupExport", () => {
  it("prepares with the assets, size and local date, streams the payload, starts and reports progress until done", async () => {
    vi.setSystemTime(new Date(2026, 2, 7, 23, 30));
    sink.payload = payloadOf([{ id: "tr", items: [image("d", true)] }, { id: "empty", items: [] }]);
    statuses = [
      { state: "running", done: 0, total: 0, result: null, error: null },
      { state: "running", done: 5, total: 10, result: null, error: null },
      { state: "running", done: 12, total: 10, result: null, error: null },
      done,
    ];
    const progress: number[] = [];
    const outcome = await run((fraction) => progress.push(fraction));

    const prepare = host.callsOf("backup_export_prepare")[0].args as Record<string, unknown>;
    const bytes = new TextEncoder().encode(JSON.stringify(sink.payload, null, 2));
    expect(prepare).toEqual({ assets: [{ name: `${"d".repeat(32)}.png`, thumb: true }], dataBytes: bytes.byteLength, fileDate: "2026-03-07" });
    expect(host.callsOf("backup_export_data").map((call) => call.headers)).toEqual([{ "x-job": "job-1" }]);
    expect(host.callsOf("backup_export_start")[0].args).toEqual({ job: "job-1" });
    expect(progress).toEqual([0.5, 1, 1]);
    expect(outcome).toEqual({ ok: true, fileName: done.result.fileName, counts: { todos: 1, widgets: 0, trays: 2, files: 1 } });
  });

  it("counts the memos as notes, not the board's todo widget beside them", async () => {
    sink.payload = {
      ...payloadOf([]),
      widgets: [
        { id: "m1", type: "postit", content: "a", date: "2026-03-01" },
        { id: "m2", type: "postit", content: "b", date: "inbox" },
        { id: "integrated_todo_widget", type: "todo", todos: [] },
      ],
    };
    statuses = [done];
    const outcome = await run();
    expect(exportOutcomeMessage(en, outcome)).toContain("(1 tasks · 2 notes · 0 trays · 0 photos/files)");
  });

  it.each([
    ["exactly one chunk", 2_097_152, [2_097_152]],
    ["one byte more", 2_097_153, [2_097_152, 1]],
  ])("sends a payload of %s in slices of 2 MiB", async (_name, size, slices) => {
    sink.payload = payloadOf([], size);
    statuses = [done];
    await run();
    expect(host.callsOf("backup_export_data").map((call) => (call.args as Uint8Array).byteLength)).toEqual(slices);
  });

  it.each([
    ["a limit refusal of prepare", "backup_export_prepare", "limit:data", { ok: false, code: "limit" }],
    ["a busy export", "backup_export_prepare", "busy", { ok: false, code: "io", detail: "busy" }],
    ["a refused chunk", "backup_export_data", "too-large", { ok: false, code: "io", detail: "too-large" }],
    ["a refused start", "backup_export_start", "incomplete job  now", { ok: false, code: "io", detail: "incomplete_job_now" }],
  ])("ends with one outcome and a log line on %s", async (_name, command, error, expected) => {
    sink.payload = payloadOf([]);
    host.handle(command, () => {
      throw new Error(error);
    });
    expect(await run()).toEqual(expected);
    expect(sink.lines).toEqual([`backup-export-start-fail err=${error.replace(/\s+/g, "_")}`]);
    expect(host.callsOf("backup_export_status")).toHaveLength(0);
  });

  it("survives 25 failed status polls in a row and gives up on the 26th", async () => {
    sink.payload = payloadOf([]);
    const fail = new Error("no-job");
    statuses = [...Array(25).fill(fail), { state: "running", done: 1, total: 2, result: null, error: null }, ...Array(25).fill(fail), done];
    expect((await run()).ok).toBe(true);

    statuses = [...Array(26).fill(fail), done];
    expect(await run()).toEqual({ ok: false, code: "io", detail: "status:no-job" });
  });

  it.each([
    [{ code: "assets", problems: [{ name: "n", problem: "missing" }], needBytes: 0, detail: "" }, "assets"],
    [{ code: "limit", problems: [], needBytes: 0, detail: "entries" }, "limit"],
    [{ code: "disk-space", problems: [], needBytes: 99, detail: "" }, "disk-space"],
    [{ code: "io", problems: [], needBytes: 0, detail: "self-verify:crc" }, "io"],
  ])("maps a failed job %# to its outcome", async (error, code) => {
    sink.payload = payloadOf([{ id: "t", items: [] }]);
    statuses = [failed(error)];
    const outcome = await run();
    expect(outcome).toMatchObject({ ok: false, code });
    if (code === "assets") expect(outcome).toMatchObject({ problems: error.problems, trays: [{ id: "t", items: [] }] });
    if (code === "disk-space") expect(outcome).toMatchObject({ needBytes: 99 });
    if (code === "io") expect(outcome).toMatchObject({ detail: "self-verify:crc" });
  });
});

describe("export messages", () => {
  it.each([
    [1, "0.1"],
    [1_610_612_736, "1.5"],
    [2 * 1_073_741_824, "2"],
    [1_073_741_825, "1.1"],
  ])("needBytes %i reads %s GB", (bytes, text) => {
    expect(gigabytesText(bytes)).toBe(text);
  });

  it("counts every problem file but lists the first three, each described by the first leaf naming it", () => {
    const trays = [
      { id: "p", pinned: true, dateKey: "2026-03-04", items: [image("a", false, { fileName: "  beach.png " })] },
      { id: "d", dateKey: "2026-03-04", caption: "  ", items: [{ kind: "stack", children: [image("b", false)] }] },
      { id: "c", caption: " Trip ", items: [{ id: "f", type: "file", content: ref("c", "pdf") }] },
      { id: "z", dateKey: "inbox", items: [image("a", false, { fileName: "later.png" })] },
    ];
    const problems = ["a", "b", "c", "e"].map((hex) => ({ name: `${hex.repeat(32)}.${hex === "c" ? "pdf" : "png"}` }));
    const message = exportOutcomeMessage(en, { ok: false, code: "assets", problems, trays });
    expect(message).toBe(
      "Couldn't create the backup file because 4 photo(s)/file(s) are missing or damaged.\n" +
        "· Pinned tray — beach.png\n· Mar 4 tray — Unnamed image\n· Trip — Unnamed file\n" +
        "Remove these items or add them again, then try again.",
    );
    const unknown = exportOutcomeMessage(en, { ok: false, code: "assets", problems: [{ name: "gone.png" }], trays: [] });
    expect(unknown).toContain("· Tray — Unnamed file");
  });

  it("says how many photos and files went in, 0 for trays without stored files", () => {
    const message = exportOutcomeMessage(en, { ok: true, fileName: "b.zip", counts: { todos: 2, widgets: 1, trays: 3, files: 0 } });
    expect(message).toContain("b.zip\n(2 tasks · 1 notes · 3 trays · 0 photos/files)");
    expect(exportOutcomeMessage(en, { ok: false, code: "io", detail: "x" })).toBe(en.dataExportErrorOther);
    expect(exportOutcomeMessage(en, { ok: false, code: "disk-space", needBytes: 1 })).toContain("about 0.1 GB");
  });
});
