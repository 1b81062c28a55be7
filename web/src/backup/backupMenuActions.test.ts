// The menu's actions with the flows' native side recorded: what a confirmation does in which
// order, what a failure leaves behind, and which message the menu is given.

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { en } from "@/core/i18n/dictionaries/en";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { journalBatchEnd } from "@/trays/dropJournalClient";
import { cancelPreparedImport, confirmImport, exportFromMenu, importPickedFile, type BackupMenuControls, type StatusMessage } from "./backupMenuActions";
import type { RestoreResult } from "./backupPayload";
import type { PreparedImport } from "./importFlow";

const sink = vi.hoisted(() => ({
  lines: [] as string[],
  events: [] as string[],
  space: true,
  restore: null as null | (() => Promise<RestoreResult>),
}));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));
vi.mock("@/diagnostics/analytics/analyticsEvents", () => ({
  trackBackupExportResult: (status: string) => sink.events.push(`export:${status}`),
  trackBackupImportResult: (status: string, type?: string) => sink.events.push(`import:${status}${type ? `:${type}` : ""}`),
}));
vi.mock("./backupPayload", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./backupPayload")>()),
  checkImportSpace: () => (sink.space ? { ok: true } : { ok: false, usedChars: 1, peakChars: 2 }),
  restoreBackupFile: () => {
    sink.events.push("restore");
    return sink.restore!();
  },
}));

let host: FakeHost;

function menu(pending: PreparedImport | null = null) {
  const state = { busy: false, confirming: false, closing: false, pending, status: null as StatusMessage | null, progress: [] as string[] };
  const controls: BackupMenuControls = {
    dictionary: () => en,
    isBusy: () => state.busy,
    setBusy: (busy) => (state.busy = busy),
    isClosingMarked: () => state.closing,
    clearClosingMark: () => (state.closing = false),
    setStatus: (status) => (state.status = status),
    beginProgress: (kind) => {
      state.progress.push(`begin:${kind}`);
      return { update: (f) => state.progress.push(`${f}`), end: () => state.progress.push("end") };
    },
    pending: () => state.pending,
    setPending: (prepared) => (state.pending = prepared),
    isConfirming: () => state.confirming,
    setConfirming: (confirming) => (state.confirming = confirming),
  };
  return { state, controls };
}

const zip: PreparedImport = {
  kind: "zip",
  job: "job-9",
  data: { schemaVersion: 1, exportedAt: "x", todosByDate: { inbox: [{ id: "t" }] } },
  counts: { todos: 1, widgets: 2, trays: 3 },
  thumbIds: ["a".repeat(32)],
};

beforeAll(async () => {
  await (await import("@/shell/modules")).loadCore();
});

beforeEach(() => {
  sink.lines.length = 0;
  sink.events.length = 0;
  sink.space = true;
  sink.restore = async () => ({ ok: true, counts: zip.counts });
  host = installFakeHost({ label: "integrated-board" });
  for (const cmd of [
    "backup_import_commit",
    "backup_import_cancel",
    "drop_journal_cancel_all",
    "drop_journal_entry_add",
    "drop_journal_batch_begin",
    "drop_journal_release",
  ]) {
    host.handle(cmd, () => {
      sink.events.push(cmd);
      return null;
    });
  }
  host.handle("drop_journal_snapshot", () => {
    sink.events.push("drop_journal_snapshot");
    return journal;
  });
});

// What the drop journal holds when the import starts: an interrupted drop of the old data.
const journal = {
  entries: [{ itemId: "i1", trayId: "t1", batchId: "b1", item: { id: "i1" }, trayMeta: null, createdAt: 5 }],
  batches: [{ batchId: "b1", trayId: "t1", planned: 2, done: 1, startedAt: 4 }],
  unreadable: false,
};
const journalEmptied = ["drop_journal_snapshot", "drop_journal_cancel_all"];
const journalPutBack = ["drop_journal_entry_add", "drop_journal_batch_begin"];

afterEach(() => host.uninstall());

describe("confirmImport", () => {
  it("empties the drop journal, commits, then restores; the message promises no reload", async () => {
    const { state, controls } = menu(zip);
    await confirmImport(controls);
    expect(sink.events).toEqual([...journalEmptied, "backup_import_commit", "restore", "import:success", "backup_import_cancel", "drop_journal_release"]);
    expect(host.callsOf("backup_import_commit")[0].args).toEqual({ job: "job-9", thumbs: zip.thumbIds });
    expect(state.status).toEqual({ type: "success", message: "Import complete\n(1 tasks · 2 notes · 3 trays)" });
    expect(state.pending).toBeNull();
    expect(state.confirming).toBe(false);
  });

  const refuse = (cmd: string) =>
    host.handle(cmd, () => {
      sink.events.push(cmd);
      throw "commit:rename:PermissionDenied";
    });

  it.each([
    ["too little local storage", () => (sink.space = false), [], en.dataImportErrorStorageFull],
    [
      "a drop journal that cannot be read",
      () => host.handle("drop_journal_snapshot", () => {
        throw "journal path unavailable";
      }),
      [],
      en.dataImportErrorJournal,
    ],
    ["a drop journal that cannot be emptied", () => refuse("drop_journal_cancel_all"), journalEmptied, en.dataImportErrorJournal],
    ["a failed commit", () => refuse("backup_import_commit"), [...journalEmptied, "backup_import_commit", ...journalPutBack], en.dataImportErrorCommit],
    [
      "a restore that throws",
      () => (sink.restore = () => Promise.reject(new Error("boom"))),
      [...journalEmptied, "backup_import_commit", "restore", ...journalPutBack],
      en.dataImportErrorJournal,
    ],
    [
      "a restore without room",
      () => (sink.restore = async () => ({ ok: false, error: "space", preservedFiles: [] })),
      [...journalEmptied, "backup_import_commit", "restore", ...journalPutBack],
      en.dataImportErrorStorageFull,
    ],
    [
      "a restore whose write failed",
      () => (sink.restore = async () => ({ ok: false, error: "write", preservedFiles: [] })),
      [...journalEmptied, "backup_import_commit", "restore", ...journalPutBack],
      en.dataImportErrorJournal,
    ],
  ])("stops on %s with the drop journal as it was, releases the job and says why", async (_name, arrange, before, message) => {
    arrange();
    const { state, controls } = menu(zip);
    await confirmImport(controls);
    // Once the journal was emptied, other pages' drops are let begin again.
    const emptied = before.length > journalEmptied.length;
    expect(sink.events).toEqual([...before, "backup_import_cancel", ...(emptied ? ["drop_journal_release"] : [])]);
    expect(state.status).toEqual({ type: "error", message });
    expect(state.pending).toBeNull();
  });

  it("puts the journal back entry by entry, then its batches with their counts", async () => {
    refuse("backup_import_commit");
    await confirmImport(menu(zip).controls);
    expect(host.callsOf("drop_journal_entry_add").map((call) => call.args)).toEqual([{ entry: journal.entries[0] }]);
    expect(host.callsOf("drop_journal_batch_begin").map((call) => call.args)).toEqual([{ batch: journal.batches[0] }]);
  });

  // A drop that ends while the import runs ends its batch, which the emptied journal no longer
  // holds: the failed import must not open it again for the next start to count as lost.
  it("puts back no batch whose drop ended while the import ran", async () => {
    const running = { batchId: "b2", trayId: "t1", planned: 40, done: 3, startedAt: 6 };
    host.handle("drop_journal_snapshot", () => ({ ...journal, batches: [...journal.batches, running] }));
    host.handle("backup_import_commit", async () => {
      await journalBatchEnd("b2");
      throw "commit:rename:PermissionDenied";
    });
    host.handle("drop_journal_batch_end", () => null);
    await confirmImport(menu(zip).controls);
    expect(host.callsOf("drop_journal_batch_begin").map((call) => call.args)).toEqual([{ batch: journal.batches[0] }]);
  });

  // The panel stores a drop while the board confirms: the shell refuses to empty the journal under
  // it, and the import changes nothing and says why.
  it("changes nothing while a drop of a live page runs, and says files are still being added", async () => {
    host.handle("drop_journal_cancel_all", () => {
      sink.events.push("drop_journal_cancel_all");
      throw "drops running";
    });
    const { state, controls } = menu(zip);
    await confirmImport(controls);
    expect(sink.events).toEqual([...journalEmptied, "backup_import_cancel"]);
    expect(state.status).toEqual({ type: "error", message: en.dataImportErrorDropsRunning });
    expect(state.pending).toBeNull();
  });

  it("never reads \"Import complete\" when the journal refuses, and logs why", async () => {
    refuse("drop_journal_cancel_all");
    const { state, controls } = menu(zip);
    await confirmImport(controls);
    expect(state.status?.type).toBe("error");
    expect(state.status?.message).not.toContain("Import complete");
    expect(sink.events).not.toContain("restore");
    expect(sink.lines).toContain("backup-import-journal-cancel-fail err=commit:rename:PermissionDenied");
  });

  it("does nothing while a confirmation runs or nothing is pending", async () => {
    const running = menu(zip);
    running.state.confirming = true;
    await confirmImport(running.controls);
    await confirmImport(menu(null).controls);
    expect(sink.events).toEqual([]);
  });

  it("cancelling releases the pending job, unless a confirmation runs", async () => {
    const idle = menu(zip);
    cancelPreparedImport(idle.controls);
    expect(idle.state.pending).toBeNull();
    await vi.waitFor(() => expect(host.callsOf("backup_import_cancel")).toHaveLength(1));
    const running = menu(zip);
    running.state.confirming = true;
    cancelPreparedImport(running.controls);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(host.callsOf("backup_import_cancel")).toHaveLength(1);
  });
});

describe("importPickedFile", () => {
  const input = (files: File[]) => {
    const element = document.createElement("input");
    element.type = "file";
    Object.defineProperty(element, "files", { value: files });
    return element;
  };

  it.each([
    ["not a backup", new File(["{nope"], "a.json"), en.dataImportErrorParse, ["import:error:parse"]],
    ["empty", new File([JSON.stringify({ todosByDate: {} })], "a.json"), en.dataImportErrorEmpty, ["import:error:empty"]],
  ])("shows the message of a file that is %s and reports it", async (_name, file, message, events) => {
    const { state, controls } = menu();
    await importPickedFile(controls, input([file]));
    expect(state.status).toEqual({ type: "error", message });
    expect(sink.events).toEqual(events);
    expect(state.progress).toEqual(["begin:import", "end"]);
    expect(state.busy).toBe(false);
  });

  it("keeps a sound document as the pending import, or releases it when the menu closed meanwhile", async () => {
    const file = new File([JSON.stringify({ todosByDate: { inbox: [{ id: "t" }] } })], "a.json");
    const open = menu();
    await importPickedFile(open.controls, input([file]));
    expect(open.state.pending).toMatchObject({ kind: "json", counts: { todos: 1 } });

    const closed = menu();
    const picked = importPickedFile(closed.controls, input([file]));
    closed.state.closing = true;
    await picked;
    expect(closed.state.pending).toBeNull();
    expect(closed.state.status).toBeNull();
  });

  it("ignores a pick while busy", async () => {
    const { state, controls } = menu();
    state.busy = true;
    await importPickedFile(controls, input([new File(["{nope"], "a.json")]));
    expect(state.status).toBeNull();
    expect(state.progress).toEqual([]);
  });
});

describe("exportFromMenu", () => {
  it("fails at once outside the program's shell, with the generic message", async () => {
    host.uninstall();
    const { state, controls } = menu();
    await exportFromMenu(controls);
    expect(state.status).toEqual({ type: "error", message: en.dataExportErrorOther });
    expect(sink.events).toEqual(["export:error"]);
    expect(state.progress).toEqual(["begin:export", "end"]);
    expect(state.busy).toBe(false);
  });
});
