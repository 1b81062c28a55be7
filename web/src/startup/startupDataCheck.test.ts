// The start-up check of the data domains against the snapshot store: the decision table, and the
// check as a whole with the native side faked: what it restores, preserves, aligns and leaves
// alone for a local text that is missing, damaged, empty, older, equal or newer, for a snapshot
// that is missing or damaged, from each tier; and a restore that comes after the stores loaded.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { recordStorageNotices } from "@/data/testing/storageNotices";

const sink = vi.hoisted(() => ({ lines: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));
vi.mock("@/core/toasts/toastState", () => ({ showWarningToast: () => undefined }));

let check: typeof import("./startupDataCheck");
let host: FakeHost;
/** Snapshot data by "<source>/<fileName>"; a missing name rejects as the store does. */
let files: Record<string, string>;
let statusDomains: unknown[];

const TODOS_KEY = "ombrelute-todos";
const todo = (id: string, updatedAt = 1) => ({ id, text: `task ${id}`, completed: false, createdAt: 1, updatedAt });
const todosText = (...ids: string[]) => JSON.stringify({ "2026-03-02": ids.map((id) => todo(id)) });
const snapshotOf = (domain: string, rev: number, source = "current", fileName = `${domain}.json`) => ({
  domain,
  source,
  fileName,
  rev,
  savedAtMs: 1,
  len: 1,
});

const revisions = () => JSON.parse(window.localStorage.getItem("om_storage_rev_v1") ?? "{}") as Record<string, number>;
const preserves = () => host.callsOf("data_backup_preserve").map((call) => call.args);
const linesOf = (prefix: string) => sink.lines.filter((line) => line.startsWith(prefix));

beforeEach(async () => {
  sink.lines.length = 0;
  // The bus's application event goes out after a test has removed the fake host.
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  check = await import("./startupDataCheck");
  host = installFakeHost();
  files = {};
  statusDomains = [];
  host.handle("data_backup_status", () => ({ domains: statusDomains, notes: [] }));
  host.handle("data_backup_read", (args) => {
    const { source, fileName } = args as { source: string; fileName: string };
    const data = files[`${source}/${fileName}`];
    if (data === undefined) throw "read:entity not found";
    return data;
  });
  host.handle("data_backup_preserve", (args) => `${(args as { domain: string }).domain}-20260313000000-kept.json`);
  host.handle("data_backup_write", (args) => ({ written: true, reason: "ok", currentRev: (args as { rev: number }).rev }));
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("decision table", () => {
  it.each([
    ["data", null, undefined, "snapshot", "no-backup"],
    ["missing", null, 3, "none", "no-backup"],
    ["corrupt", null, undefined, "none", "no-backup"],
    ["empty", null, undefined, "none", "no-backup"],
    ["missing", 5, 9, "restore-candidate", "main-missing"],
    ["corrupt", 5, undefined, "restore-candidate", "main-corrupt"],
    ["empty", 5, undefined, "restore-candidate", "main-empty-no-rev"],
    ["empty", 5, 4, "restore-candidate", "main-empty-older"],
    ["empty", 5, 5, "none", "main-empty-newer"],
    ["data", 5, undefined, "align-rev", "main-no-rev"],
    ["data", 5, 4, "restore-candidate", "main-older"],
    ["data", 5, 5, "none", "same-rev"],
    ["data", 5, 6, "none", "main-newer"],
  ] as const)("main %s, snapshot rev %s, local rev %s: %s (%s)", (main, rev, local, action, reason) => {
    expect(check.decideSnapshotCheck(main, rev, local)).toEqual({ action, reason, preserveFile: reason === "main-no-rev" });
  });

  it.each([
    ["todos", null, "missing"],
    ["todos", "{oops", "corrupt"],
    ["todos", "[]", "corrupt"],
    ["todos", "null", "corrupt"],
    ["todos", "{}", "empty"],
    ["todos", '{"a":[],"b":7}', "empty"],
    ["todos", '{"a":[],"b":[1]}', "data"],
    ["widgets", "{}", "corrupt"],
    ["widgets", "[]", "empty"],
    ["trays", '[{"id":"t"}]', "data"],
  ] as const)("%s text %s is %s", (domain, text, kind) => {
    expect(check.classifyMainText(domain, text)).toBe(kind);
  });
});

describe("the check", () => {
  it.each([
    {
      name: "local text missing",
      main: null,
      local: undefined,
      restored: true,
      preserved: null,
      line: "data-backup-restore domain=todos reason=main-missing ls_rev=- file_rev=5 source=current",
    },
    {
      name: "local text damaged",
      main: "{oops",
      local: 7,
      restored: true,
      preserved: { domain: "todos", reason: "before-restore-main-corrupt", raw: "{oops" },
      line: "data-backup-restore domain=todos reason=main-corrupt ls_rev=7 file_rev=5 source=current",
    },
    {
      name: "local text empty without a revision",
      main: "{}",
      local: undefined,
      restored: true,
      preserved: { domain: "todos", reason: "before-restore-main-empty-no-rev", raw: "{}" },
      line: "data-backup-restore domain=todos reason=main-empty-no-rev",
    },
    {
      name: "local text older",
      main: todosText("old"),
      local: 3,
      restored: true,
      preserved: { domain: "todos", reason: "before-restore-main-older", raw: todosText("old") },
      line: "data-backup-restore domain=todos reason=main-older ls_rev=3 file_rev=5",
    },
    {
      name: "local text at the same revision",
      main: todosText("mine"),
      local: 5,
      restored: false,
      preserved: null,
      line: "data-backup-check domain=todos ls_rev=5 file_rev=5 source=current action=none why=same-rev",
    },
    {
      name: "local text newer",
      main: todosText("mine"),
      local: 6,
      restored: false,
      preserved: null,
      line: "data-backup-check domain=todos ls_rev=6 file_rev=5 source=current action=none why=main-newer",
    },
  ])("$name", async ({ main, local, restored, preserved, line }) => {
    if (main !== null) window.localStorage.setItem(TODOS_KEY, main);
    if (local !== undefined) window.localStorage.setItem("om_storage_rev_v1", JSON.stringify({ todos: local }));
    const snapshot = todosText("a", "b");
    files["current/todos.json"] = snapshot;
    statusDomains = [snapshotOf("todos", 5)];

    await check.checkDomainsAgainstSnapshots();

    expect(window.localStorage.getItem(TODOS_KEY)).toBe(restored ? snapshot : main);
    expect(revisions().todos).toBe(restored ? 5 : local);
    expect(preserves()).toEqual(preserved ? [preserved] : []);
    expect(sink.lines.some((text) => text.startsWith(line))).toBe(true);
  });

  it("releases the tombstones of the records a newer snapshot brings back, and only then", async () => {
    window.localStorage.setItem(TODOS_KEY, todosText("x"));
    window.localStorage.setItem("om_storage_rev_v1", JSON.stringify({ todos: 3 }));
    window.localStorage.setItem("om_tombstones_todos_v1", JSON.stringify(["a", "gone"]));
    files["current/todos.json"] = todosText("a", "b");
    statusDomains = [snapshotOf("todos", 5)];

    await check.checkDomainsAgainstSnapshots();

    expect(JSON.parse(window.localStorage.getItem("om_tombstones_todos_v1") ?? "[]")).toEqual(["gone"]);
    expect(linesOf("data-backup-restore-release ")).toEqual([
      "data-backup-restore-release domain=todos reason=main-older ls_rev=3 file_rev=5 source=current ids=2 result=ok",
    ]);
  });

  it("queues a first snapshot of data that has none, with revision 0, and leaves empty domains alone", async () => {
    vi.useFakeTimers();
    await (await import("@/shell/modules")).loadCore();
    window.localStorage.setItem(TODOS_KEY, todosText("a"));
    window.localStorage.setItem("om_widgets", "[]");

    await check.checkDomainsAgainstSnapshots();
    await vi.advanceTimersByTimeAsync(1500);

    expect(revisions()).toEqual({ todos: 0 });
    expect(host.callsOf("data_backup_write").map((call) => call.args)).toEqual([{ domain: "todos", rev: 0, data: todosText("a") }]);
    expect(linesOf("data-backup-check ")).toEqual([
      "data-backup-check domain=todos ls_rev=- file_rev=- source=- action=snapshot why=no-backup",
      "data-backup-check domain=widgets ls_rev=- file_rev=- source=- action=none why=no-backup",
      "data-backup-check domain=trays ls_rev=- file_rev=- source=- action=none why=no-backup",
    ]);
  });

  it.each([
    ["a damaged snapshot file", "checksum", "data-backup-check-error domain=todos err=checksum"],
    ["a snapshot that does not hold todos", "[1,2]", "data-backup-restore-skip domain=todos reason=main-corrupt ls_rev=- file_rev=5 source=current why=backup-invalid"],
  ])("%s leaves the local text as it is", async (_, stored, line) => {
    window.localStorage.setItem(TODOS_KEY, "{oops");
    if (stored !== "checksum") files["current/todos.json"] = stored;
    else host.handle("data_backup_read", () => {
      throw "checksum";
    });
    statusDomains = [snapshotOf("todos", 5)];

    await check.checkDomainsAgainstSnapshots();

    expect(window.localStorage.getItem(TODOS_KEY)).toBe("{oops");
    expect(sink.lines).toContain(line);
  });

  it("never replaces data with an empty snapshot, and only aligns the revision for equal content", async () => {
    window.localStorage.setItem(TODOS_KEY, todosText("a"));
    window.localStorage.setItem("om_widgets", '[{"id":"w"}]');
    window.localStorage.setItem("om_storage_rev_v1", JSON.stringify({ todos: 2, widgets: 3 }));
    files["current/todos.json"] = todosText("a");
    files["current/widgets.json"] = "[]";
    statusDomains = [snapshotOf("todos", 5), snapshotOf("widgets", 5)];

    await check.checkDomainsAgainstSnapshots();

    expect(window.localStorage.getItem("om_widgets")).toBe('[{"id":"w"}]');
    expect(revisions()).toEqual({ todos: 5, widgets: 3 });
    expect(preserves()).toEqual([]);
    expect(sink.lines).toContain("data-backup-check domain=todos reason=main-older ls_rev=2 file_rev=5 source=current action=align-rev why=same-content");
    expect(sink.lines).toContain("data-backup-restore-skip domain=widgets reason=main-older ls_rev=3 file_rev=5 source=current why=backup-empty");
  });

  it("restores from the tier the status chose and refuses to overwrite without a preserved copy", async () => {
    window.localStorage.setItem("om_trays_v1", "[");
    files["hourly/trays-2026031309-00ff.json"] = '[{"id":"t","items":[]}]';
    files["daily/widgets-20260312-00ff.json"] = '[{"id":"w"}]';
    statusDomains = [snapshotOf("widgets", 2, "daily", "widgets-20260312-00ff.json"), snapshotOf("trays", 4, "hourly", "trays-2026031309-00ff.json")];
    host.handle("data_backup_preserve", (args) => {
      if ((args as { domain: string }).domain === "trays") throw "write:no storage space";
      return "kept.json";
    });

    await check.checkDomainsAgainstSnapshots();

    expect(host.callsOf("data_backup_read").map((call) => call.args)).toEqual([
      { domain: "widgets", source: "daily", fileName: "widgets-20260312-00ff.json" },
      { domain: "trays", source: "hourly", fileName: "trays-2026031309-00ff.json" },
    ]);
    expect(window.localStorage.getItem("om_widgets")).toBe('[{"id":"w"}]');
    expect(window.localStorage.getItem("om_trays_v1")).toBe("[");
    expect(sink.lines).toContain(
      "data-backup-restore-skip domain=trays reason=main-corrupt ls_rev=- file_rev=4 source=hourly why=preserve-failed err=write:no_storage_space",
    );
  });

  it("aligns a local text without a revision, keeping the current file first when they differ", async () => {
    window.localStorage.setItem(TODOS_KEY, todosText("mine"));
    window.localStorage.setItem("om_widgets", '[{"id":"w"}]');
    files["current/todos.json"] = todosText("theirs");
    files["hourly/widgets-2026031309-00ff.json"] = '[{"id":"v"}]';
    statusDomains = [snapshotOf("todos", 5), snapshotOf("widgets", 2, "hourly", "widgets-2026031309-00ff.json")];
    // Only a current file can be copied; an hourly winner means the current file is damaged.
    host.handle("data_backup_preserve", (args) => {
      if ((args as { domain: string }).domain === "widgets") throw "checksum";
      return "todos-20260313000000-uncertain-main-no-rev.json";
    });

    await check.checkDomainsAgainstSnapshots();

    expect(window.localStorage.getItem(TODOS_KEY)).toBe(todosText("mine"));
    expect(revisions()).toEqual({ todos: 5 });
    expect(preserves()).toEqual([
      { domain: "todos", reason: "uncertain-main-no-rev", raw: null },
      { domain: "widgets", reason: "uncertain-main-no-rev", raw: null },
    ]);
    expect(sink.lines).toContain("data-backup-check domain=todos ls_rev=- file_rev=5 source=current action=align-rev why=main-no-rev");
    expect(sink.lines).toContain(
      "data-backup-check domain=widgets ls_rev=- file_rev=2 source=hourly action=keep why=main-no-rev preserve=failed err=checksum",
    );
  });

  it("skips the whole check when the status does not answer within 3 s", async () => {
    vi.useFakeTimers();
    await (await import("@/shell/modules")).loadCore();
    host.handle("data_backup_status", () => new Promise(() => undefined));
    window.localStorage.setItem(TODOS_KEY, "{oops");

    const done = check.checkDomainsAgainstSnapshots();
    await vi.advanceTimersByTimeAsync(3000);
    await done;

    expect(sink.lines).toEqual(["data-backup-check-skip why=status-failed err=timeout"]);
    expect(host.callsOf("data_backup_read")).toEqual([]);
  });
});

describe("a restore after the stores loaded", () => {
  it("keeps what was typed meanwhile beside the restored records and tells every store to reload", async () => {
    window.localStorage.setItem(TODOS_KEY, "{oops");
    files["current/todos.json"] = todosText("a", "b");
    statusDomains = [snapshotOf("todos", 5)];
    const notices = recordStorageNotices();
    // While the preserve call is out, the gate has opened and the user adds a todo.
    host.handle("data_backup_preserve", () => {
      window.localStorage.setItem(TODOS_KEY, JSON.stringify({ "2026-03-02": [todo("typed", 9)] }));
      window.localStorage.setItem("om_storage_rev_v1", JSON.stringify({ todos: 8 }));
      return "kept.json";
    });

    await check.checkDomainsAgainstSnapshots({ storesMayHaveLoaded: () => true });

    const stored = JSON.parse(window.localStorage.getItem(TODOS_KEY) ?? "{}") as Record<string, Array<{ id: string }>>;
    expect(stored["2026-03-02"].map((item) => item.id).sort()).toEqual(["a", "b", "typed"]);
    // Above both the snapshot's and the typed text's revisions, so the merged text is sent on.
    expect(revisions().todos).toBe(9);
    expect(notices).toContainEqual({ keys: ["todos"] });
  });

  it("writes an unchanged local text over and still announces it", async () => {
    window.localStorage.setItem(TODOS_KEY, "{oops");
    files["current/todos.json"] = todosText("a");
    statusDomains = [snapshotOf("todos", 5)];
    const notices = recordStorageNotices();

    await check.checkDomainsAgainstSnapshots({ storesMayHaveLoaded: () => true });

    expect(window.localStorage.getItem(TODOS_KEY)).toBe(todosText("a"));
    expect(notices).toEqual([{ keys: ["todos"] }]);
    expect(sink.lines).toContain("data-backup-restore domain=todos reason=main-corrupt ls_rev=- file_rev=5 source=current chars=" + todosText("a").length + " late=announced");
  });
});
