// Tray records made sound from what storage holds (old field names, bad values, repeated ids),
// the stored-file reference and metadata checks, and the pure tree and list operations.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isTrayStoredAssetRef, normalizeTrayAssetMeta } from "./trayAssetRefs";
import {
  collectTrayLeafNodes,
  countTrayLeafNodes,
  getTrayNodeId,
  isTrayLeafNode,
  isTrayStackNode,
  moveTrayItemsToDate,
  normalizeTray,
  normalizeTrayList,
  prependTrayLeaves,
  removeTrayItemsFromTrays,
  reorderTrayLeaves,
  trayDuplicateItemId,
  trayLeafContentEqual,
  updateTrayLeaf,
} from "./trayRecords";
import { TRAY_TIME, leaf, leafIdsByTray, stack, tray } from "./testing/trays";
import type { TrayLeafNode } from "./trayTypes";

const NOW = new Date("2026-03-02T09:00:00.000Z").getTime();
const HEX = "0123456789abcdef0123456789abcdef";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});

afterEach(() => {
  vi.useRealTimers();
});

const onlyLeaf = (item: Record<string, unknown>): TrayLeafNode =>
  normalizeTray({ id: "t", items: [item] }).items[0] as TrayLeafNode;

describe("normalising a leaf", () => {
  it.each<[string, Record<string, unknown>, Partial<TrayLeafNode>]>([
    ["an unknown type with the old text field", { id: "a", type: "video", text: "hi" }, { type: "text", content: "hi" }],
    ["an old image field", { id: "a", type: "image", imageUrl: "data:image/png;base64,AA" }, { content: "data:image/png;base64,AA" }],
    ["an old link field is its content and source", { id: "a", type: "link", linkUrl: "https://x.test/" }, { content: "https://x.test/", sourceUrl: "https://x.test/" }],
    ["a link named by text takes it as its title", { id: "a", type: "link", content: "example page" }, { linkTitle: "example page" }],
    ["a link to an address takes no title", { id: "a", type: "link", content: "HTTPS://x.test/" }, { linkTitle: undefined }],
    ["an old page title, trimmed", { id: "a", type: "link", content: "https://x.test/", pageTitle: "  Page  " }, { linkTitle: "Page" }],
    ["a title is cut to 200 characters", { id: "a", type: "text", linkTitle: "t".repeat(250) }, { linkTitle: "t".repeat(200) }],
    ["times from an ISO creation text", { id: "a", createdAt: "2026-03-01T00:00:00.000Z" }, { timestamp: Date.parse("2026-03-01T00:00:00.000Z"), createdAt: Date.parse("2026-03-01T00:00:00.000Z") }],
    ["times rounded down, creation from the timestamp", { id: "a", timestamp: 5.9 }, { timestamp: 5, createdAt: 5 }],
    ["no times at all", { id: "a", timestamp: -1 }, { timestamp: NOW, createdAt: NOW }],
    ["bad placement", { id: "a", order: "x", offset: { x: Infinity, y: 3 }, rotation: NaN }, { order: 0, offset: { x: 0, y: 3 }, rotation: 0 }],
    ["asset metadata on a stored file", { id: "a", type: "file", content: `omasset:${HEX}.pdf`, asset: { mime: "application/pdf", bytes: 9 } }, { asset: { mime: "application/pdf", bytes: 9, thumb: false } }],
    ["asset metadata on an inline image is dropped", { id: "a", type: "image", content: "data:x", asset: { mime: "image/png", bytes: 9 } }, { asset: undefined }],
    ["segments only with an http source kept", { id: "a", segments: [{ text: "s", sourceUrl: "ftp://x", linkTitle: " " }, 3] }, { segments: [{ text: "s" }] }],
    ["segments on a link are dropped", { id: "a", type: "link", content: "https://x.test/", segments: [{ text: "s" }] }, { segments: undefined }],
  ])("%s", (_name, item, expected) => {
    const normalised = onlyLeaf(item);
    for (const [key, value] of Object.entries(expected)) expect(normalised[key as keyof TrayLeafNode]).toEqual(value);
  });

  it("writes its keys in the stored order and is unchanged by a second pass", () => {
    const once = normalizeTray({ id: "t", items: [{ createdAt: 7, fileName: "f", sourceUrl: "s", id: "a", type: "image", content: "c", linkTitle: "l" }] });
    expect(Object.keys(once.items[0])).toEqual(["kind", "order", "offset", "rotation", "id", "type", "content", "sourceUrl", "fileName", "linkTitle", "timestamp", "createdAt"]);
    expect(normalizeTray(JSON.parse(JSON.stringify(once)))).toEqual(once);
  });
});

describe("normalising a tray", () => {
  it.each<[string, unknown, string]>([
    ["a calendar form is kept even for no real day", "2025-13-45", "2025-13-45"],
    ["the inbox", " inbox ", "inbox"],
    ["anything else is left for the load to re-date", "tomorrow", ""],
  ])("date key: %s", (_name, dateKey, expected) => {
    expect(normalizeTray({ id: "t", dateKey }).dateKey).toBe(expected);
  });

  it("fills ids and times, trims the caption, keeps only a true pin, sorts and re-issues repeated ids", () => {
    const normalised = normalizeTray({
      id: "  ",
      caption: `  ${"c".repeat(90)}`,
      pinned: "yes",
      updatedAt: 0,
      createdAt: 4.5,
      items: [
        { id: "a", order: 2 },
        { kind: "stack", id: "s", order: 1, label: "  ", children: [{ id: "a" }, { id: "b" }] },
        { id: "a", order: 0 },
      ],
    });
    expect(normalised.id).toMatch(/^[0-9a-f-]{36}$/);
    expect([normalised.createdAt, normalised.updatedAt]).toEqual([4, 4]);
    expect(normalised.caption).toBe("c".repeat(80));
    expect("pinned" in normalised).toBe(false);
    const ids = collectTrayLeafNodes(normalised.items).map((node) => node.id);
    expect(ids.slice(0, 1)).toEqual(["a"]);
    expect(new Set(ids).size).toBe(4);
    expect(normalised.items[1]).toMatchObject({ kind: "stack", id: "s" });
    expect("label" in normalised.items[1]).toBe(false);
  });

  it("keeps the first tray of each id in a list", () => {
    expect(normalizeTrayList([{ id: "a", caption: "1" }, { id: "a", caption: "2" }, { id: "b" }]).map((t) => t.caption ?? t.id)).toEqual(["1", "b"]);
  });
});

describe("stored-file references and metadata", () => {
  it.each<[unknown, boolean]>([
    [`omasset:${HEX}.png`, true],
    [`omasset:${HEX}.abcdefghij`, true],
    [`omasset:${HEX}.abcdefghijk`, false],
    [`omasset:${HEX.toUpperCase()}.png`, false],
    [`omasset:${HEX}.PNG`, false],
    [`omasset:${HEX}`, false],
    [undefined, false],
  ])("%s is a reference: %s", (text, expected) => {
    expect(isTrayStoredAssetRef(text as string | undefined)).toBe(expected);
  });

  it.each<[unknown, unknown]>([
    [{ mime: "image/png", bytes: 10.7, thumb: "yes" }, { mime: "image/png", bytes: 10, thumb: false }],
    [{ mime: "image/svg+xml", bytes: 1, thumb: true }, { mime: "image/svg+xml", bytes: 1, thumb: true }],
    [{ mime: "png", bytes: 10 }, undefined],
    [{ mime: "image/png", bytes: 0 }, undefined],
    ["image/png", undefined],
  ])("metadata %j gives %j", (value, expected) => {
    expect(normalizeTrayAssetMeta(value)).toEqual(expected);
  });
});

describe("tree operations", () => {
  const nodes = [leaf("a", { order: 2 }), stack("s", [leaf("b", { order: 1 }), leaf("c", { order: 0 })], { order: 1 }), leaf("d", { order: 0 })];

  it.each([
    ["a leaf", leaf("a"), true, false, "a"],
    ["a stack", stack("s", [leaf("b")]), false, true, "s"],
    ["a stored node of an old kind, read as a leaf", onlyLeaf({ id: " old ", kind: "note", text: "hi" }), true, false, "old"],
  ])("tells %s by its kind and gives its id", (_name, node, isLeaf, isStack, id) => {
    expect([isTrayLeafNode(node), isTrayStackNode(node), getTrayNodeId(node)]).toEqual([isLeaf, isStack, id]);
  });

  it("collects leaves in display order, stacks opened in place, and counts them", () => {
    expect(collectTrayLeafNodes(nodes).map((node) => node.id)).toEqual(["d", "c", "b", "a"]);
    expect(countTrayLeafNodes(nodes)).toBe(4);
  });

  it("reorders and updates leaves at any depth", () => {
    const reordered = reorderTrayLeaves(nodes, ["b", "a"]);
    expect(collectTrayLeafNodes(reordered).map((node) => [node.id, node.order])).toEqual([["d", 0], ["a", 1], ["b", 0], ["c", 0]]);
    const updated = updateTrayLeaf(nodes, "c", (node) => ({ ...node, content: "new" }));
    expect(collectTrayLeafNodes(updated).find((node) => node.id === "c")?.content).toBe("new");
  });

  it("prepends leaves after the largest order", () => {
    expect(prependTrayLeaves(nodes, [leaf("x"), leaf("y")]).map((node) => [node.id, node.order])).toEqual([["x", 3], ["y", 4], ["a", 2], ["s", 1], ["d", 0]]);
    expect(prependTrayLeaves([], [leaf("x")])[0].order).toBe(0);
  });

  it("compares leaf content by type, text, sources, title, segments and asset", () => {
    expect(trayLeafContentEqual(leaf("a", { order: 4, timestamp: 1 }), leaf("b", { content: "a" }))).toBe(true);
    expect(trayLeafContentEqual(leaf("a"), leaf("a", { sourceUrl: "https://x.test/" }))).toBe(false);
    expect(trayLeafContentEqual(leaf("a", { segments: [{ text: "a" }] }), leaf("a"))).toBe(false);
  });

  it("derives a duplicate's id from the FNV-1a hash of the item and tray ids", () => {
    expect(trayDuplicateItemId("x", "A")).toBe("x~cb9b3820");
    expect(trayDuplicateItemId("x", "B")).toBe("x~ce9b3cd9");
  });
});

describe("list operations", () => {
  it("removing leaves drops an emptied stack, then an emptied tray, and dates the changed tray now", () => {
    const trays = [tray("A", [leaf("a"), stack("s", [leaf("b")])]), tray("B", [leaf("c")]), tray("K", [leaf("k")])];
    const result = removeTrayItemsFromTrays(trays, ["b", "c", "k", "nowhere"], ["K"]);
    expect(leafIdsByTray(result)).toEqual({ A: ["a"], K: ["k"] });
    expect(result[0].items.map((node) => node.kind)).toEqual(["leaf"]);
    expect(result[0].updatedAt).toBe(NOW);
    expect(result[1]).toBe(trays[2]);
  });

  it("removing a leaf that two trays hold removes it from both", () => {
    expect(leafIdsByTray(removeTrayItemsFromTrays([tray("A", [leaf("x"), leaf("a")]), tray("B", [leaf("x"), leaf("b")])], ["x"]))).toEqual({ A: ["a"], B: ["b"] });
  });

  it("moving the only leaf of an uncaptioned tray makes a new tray in front and drops the source", () => {
    const trays = [tray("other", [leaf("o")]), tray("A", [leaf("x")], { pinned: true })];
    const result = moveTrayItemsToDate(trays, ["x"], "2026-03-05");
    expect(result).toHaveLength(2);
    expect(result[0]).toMatchObject({ dateKey: "2026-03-05", createdAt: NOW, updatedAt: NOW });
    expect("pinned" in result[0]).toBe(false);
    expect(leafIdsByTray(result)).toEqual({ [result[0].id]: ["x"], other: ["o"] });
  });

  it("moving from a captioned tray joins the target day's tray of that caption, or makes one", () => {
    const trays = [
      tray("A", [leaf("x"), leaf("y")], { caption: "Work " }),
      { ...tray("T", [], { caption: "Work", dateKey: "2026-03-05" }), items: [leaf("t", { order: 5 })] },
    ];
    const joined = moveTrayItemsToDate(trays, ["x"], "2026-03-05");
    expect(leafIdsByTray(joined)).toEqual({ A: ["y"], T: ["x", "t"] });
    expect(joined[1].items[0].order).toBe(6);
    expect(joined.map((item) => item.updatedAt)).toEqual([NOW, NOW]);

    const created = moveTrayItemsToDate(trays, ["x", "y"], "2026-03-09");
    expect(created.map((item) => [item.caption, item.dateKey])).toEqual([["Work", "2026-03-09"], ["Work", "2026-03-05"]]);
    expect(collectTrayLeafNodes(created[0].items).map((node) => node.id)).toEqual(["x", "y"]);
  });

  it("answers a copy when no tray holds the ids", () => {
    const trays = [tray("A", [leaf("a")], { updatedAt: TRAY_TIME })];
    const moved = moveTrayItemsToDate(trays, ["z"], "2026-03-05");
    expect(moved).toEqual(trays);
    expect(moved).not.toBe(trays);
  });
});
