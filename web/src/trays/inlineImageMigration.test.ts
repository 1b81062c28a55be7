// The migration of inline tray images: what it stores and rewrites, the preserved copy it keeps
// first (named by the text's length and hash, read back before anything is rewritten), and each
// way it leaves the trays untouched: a copy that reads back differently, a change by another
// window during the preserve, an image it skips or could not store.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { leaf, stack, tray } from "./testing/trays";
import type { MigrationDeps } from "./inlineImageMigration";
import type { Tray } from "./trayTypes";

const sink = vi.hoisted(() => ({ lines: [] as string[] }));
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => sink.lines.push(line) }));

let migration: typeof import("./inlineImageMigration");

const TRAYS_KEY = "om_trays_v1";
const PNG = `data:image/png;base64,${btoa("png-bytes")}`;
const JPEG = `data:image/jpg;base64,${btoa("jpeg-bytes!")}`;
const image = (id: string, content: string) => leaf(id, { type: "image", content });
const stored = (): Tray[] => JSON.parse(window.localStorage.getItem(TRAYS_KEY) ?? "[]") as Tray[];
const setTrays = (trays: Tray[]) => window.localStorage.setItem(TRAYS_KEY, JSON.stringify(trays));

/** A native side that keeps what it is given, by content. */
function fakeNative(overrides: Partial<MigrationDeps> = {}) {
  const preserved = new Map<string, string>();
  const sizes = new Map<string, number>();
  const deps: MigrationDeps = {
    storeImage: async (blob) => {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const name = `${String(bytes.length).padStart(32, "0")}.${blob.type === "image/png" ? "png" : "jpg"}`;
      const existed = sizes.has(name);
      sizes.set(name, bytes.length);
      return { content: `omasset:${name}`, asset: { mime: blob.type, bytes: bytes.length, thumb: true }, existed };
    },
    verifyAsset: async (name) => sizes.get(name) ?? 0,
    preserveRaw: async (reason, raw) => {
      const name = `trays-20260313000000-${reason}.json`;
      preserved.set(name, raw);
      return name;
    },
    readPreserved: async (name) => preserved.get(name) ?? "",
    now: () => 0,
    ...overrides,
  };
  return { deps, preserved };
}

beforeEach(async () => {
  sink.lines.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.resetModules();
  migration = await import("./inlineImageMigration");
});

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe("migrateInlineTrayImages", () => {
  it("stores one copy of an image held three times, rewrites every holder after preserving the text", async () => {
    setTrays([tray("t1", [image("a", PNG), stack("s", [image("b", PNG)])]), tray("t2", [image("c", PNG), leaf("txt")])]);
    const before = window.localStorage.getItem(TRAYS_KEY) ?? "";
    const { deps, preserved } = fakeNative();

    const report = await migration.migrateInlineTrayImages({ deps });

    const name = `trays-20260313000000-pre-migration-${before.length.toString(36)}-${migration.migrationTag(before).split("-")[1]}.json`;
    expect([...preserved.entries()]).toEqual([[name, before]]);
    expect(report).toMatchObject({
      candidateLeaves: 3,
      uniqueImages: 1,
      migratedImages: 1,
      migratedLeaves: 3,
      newFiles: 1,
      committed: true,
      preservedFile: name,
    });
    const text = window.localStorage.getItem(TRAYS_KEY) ?? "";
    expect(text).not.toContain("data:image/");
    const [first] = stored();
    expect(first.items[0]).toMatchObject({ id: "a", content: expect.stringMatching(/^omasset:/), asset: { mime: "image/png", bytes: 9, thumb: true } });
  });

  it("names the preserved copy by the text's length in base 36 and its FNV-1a 32", () => {
    expect(migration.migrationTag("")).toBe("0-811c9dc5");
    expect(migration.migrationTag("a".repeat(36))).toMatch(/^10-[0-9a-f]{8}$/);
  });

  it.each([
    ["the preserved copy reads back differently", { readPreserved: async () => "[]" }, "preserve-mismatch"],
    ["the preserve fails", { preserveRaw: async () => Promise.reject("write:no storage space") }, "preserve-failed:write:no_storage_space"],
  ])("leaves the trays untouched when %s", async (_, overrides, aborted) => {
    setTrays([tray("t1", [image("a", PNG)])]);
    const before = window.localStorage.getItem(TRAYS_KEY);

    const report = await migration.migrateInlineTrayImages({ deps: fakeNative(overrides as Partial<MigrationDeps>).deps });

    expect(report).toMatchObject({ aborted, committed: false, migratedLeaves: 0 });
    expect(window.localStorage.getItem(TRAYS_KEY)).toBe(before);
  });

  it("stops when another window saves the trays while the copy is being preserved", async () => {
    setTrays([tray("t1", [image("a", PNG)])]);
    const { deps } = fakeNative();
    const preserveRaw = deps.preserveRaw;
    deps.preserveRaw = async (reason, raw) => {
      setTrays([tray("t1", [image("a", PNG), leaf("other-window")])]);
      return preserveRaw(reason, raw);
    };

    const report = await migration.migrateInlineTrayImages({ deps });

    expect(report?.aborted).toBe("changed-during-preserve");
    expect(window.localStorage.getItem(TRAYS_KEY)).toContain(PNG);
  });

  it("skips what it cannot store and keeps failed images inline", async () => {
    setTrays([
      tray("t1", [
        image("tiff", "data:image/tiff;base64,AAAA"),
        image("plain", "data:image/png,rawtext"),
        image("bad", "data:image/png;base64,%%%"),
        image("jpeg", JPEG),
        image("fails", `data:image/gif;base64,${btoa("gif")}`),
        image("done", "omasset:0123456789abcdef0123456789abcdef.png"),
      ]),
    ]);
    const { deps } = fakeNative();
    const storeImage = deps.storeImage;
    deps.storeImage = async (blob) => (blob.type === "image/gif" ? Promise.reject("too-large") : storeImage(blob));

    const report = await migration.migrateInlineTrayImages({ deps });

    expect(report).toMatchObject({
      alreadyMigrated: 1,
      skipped: { "unsupported-type": 1, "not-base64": 1, "decode-failed": 1 },
      failed: { "store-failed": 1 },
      migratedImages: 1,
      migratedLeaves: 1,
      committed: true,
    });
    const text = window.localStorage.getItem(TRAYS_KEY) ?? "";
    expect(text).toContain("data:image/gif");
    expect(text).not.toContain(JPEG);
    expect(sink.lines).toEqual(["tray-image-migration-item-fail reason=store-failed mime=image/gif bytes=3 err=too-large"]);
  });

  it("judges the commit by the images left, not by text that starts another image left inline", async () => {
    // "eHh4" is "xxx" and the start of "eHh4eA==", "xxxx", which fails to store and stays inline.
    setTrays([tray("t1", [image("short", `data:image/png;base64,${btoa("xxx")}`), image("long", `data:image/png;base64,${btoa("xxxx")}`)])]);
    const { deps } = fakeNative();
    const storeImage = deps.storeImage;
    deps.storeImage = async (blob) => (blob.size === 4 ? Promise.reject("too-large") : storeImage(blob));

    const report = await migration.migrateInlineTrayImages({ deps });

    expect(report).toMatchObject({ migratedImages: 1, migratedLeaves: 1, committed: true });
    expect(stored()[0].items.map((item) => item.kind === "stack" || item.content.slice(0, 8))).toEqual(["omasset:", "data:ima"]);
  });

  it("counts a stored copy of the wrong size as a verify failure", async () => {
    setTrays([tray("t1", [image("a", PNG)])]);
    const report = await migration.migrateInlineTrayImages({ deps: fakeNative({ verifyAsset: async () => 4 }).deps });
    expect(report).toMatchObject({ failed: { "verify-failed": 1 }, migratedImages: 0 });
    expect(sink.lines).toEqual(["tray-image-migration-item-fail reason=verify-failed mime=image/png bytes=9 err=size_4!=9"]);
  });

  it("defers the images left when the time budget runs out, rewriting the ones done", async () => {
    const images = Array.from({ length: 10 }, (_, index) => image(`i${index}`, `data:image/png;base64,${btoa("x".repeat(index + 1))}`));
    setTrays([tray("t1", images)]);
    let clock = 0;
    const { deps } = fakeNative({ now: () => clock });
    const storeImage = deps.storeImage;
    deps.storeImage = async (blob) => {
      clock += 1500;
      return storeImage(blob);
    };

    const report = await migration.migrateInlineTrayImages({ deps });

    expect(report).toMatchObject({ migratedImages: 3, deferred: 7, migratedLeaves: 3, committed: true });
    expect((window.localStorage.getItem(TRAYS_KEY)?.match(/data:image/g) ?? []).length).toBe(7);
  });

  it("does nothing and logs nothing for trays without inline images", async () => {
    setTrays([tray("t1", [leaf("a")])]);
    await migration.runInlineImageMigration();
    expect(sink.lines).toEqual([]);
  });
});
