// A panel's edits land on the tray as it stands when they arrive, inside stacks too, and an edit
// for a tray that has gone meanwhile changes nothing.

import { describe, expect, it, vi } from "vitest";
import { leaf, stack, tray } from "./testing/trays";
import { trayLeafEdits } from "./trayLeafEdits";
import type { Tray, TrayLeafNode, TrayNode } from "./trayTypes";

function editsOver(trays: Tray[]) {
  const updateItems = vi.fn<(trayId: string, items: TrayNode[]) => void>();
  const edits = trayLeafEdits((trayId) => trays.find((candidate) => candidate.id === trayId), updateItems);
  return { edits, updateItems };
}

const leafIn = (nodes: TrayNode[], id: string): TrayLeafNode | undefined =>
  nodes.flatMap((node) => (node.kind === "stack" ? node.children : [node])).find((node): node is TrayLeafNode => node.kind === "leaf" && node.id === id);

describe("trayLeafEdits", () => {
  const note = leaf("note", { content: "packing", segments: [{ text: "packing" }] });

  it("replaces a note's text inside a stack and drops its old segments", () => {
    const { edits, updateItems } = editsOver([tray("T", [leaf("a"), stack("s", [note])])]);
    edits.onUpdateTextItem("T", "note", "packing list");
    const [trayId, items] = updateItems.mock.calls[0];
    expect(trayId).toBe("T");
    expect(leafIn(items, "note")).toMatchObject({ content: "packing list", segments: undefined });
    expect(leafIn(items, "a")).toMatchObject({ content: "a" });
  });

  it("appends dropped text to a note", () => {
    const { edits, updateItems } = editsOver([tray("T", [note])]);
    edits.onAppendToTextItem("T", "note", { text: "sunscreen", sourceUrl: null, linkTitle: null });
    expect(leafIn(updateItems.mock.calls[0][1], "note")?.content).toContain("sunscreen");
  });

  it("gives the items their places in the new order as their orders", () => {
    const { edits, updateItems } = editsOver([tray("T", [leaf("a"), leaf("b"), leaf("c")])]);
    edits.onReorderItems("T", ["c", "a", "b"]);
    expect(updateItems.mock.calls[0][1].map((node) => [node.id, node.order])).toEqual([["a", 1], ["b", 2], ["c", 0]]);
  });

  it("changes nothing for a tray that has gone", () => {
    const { edits, updateItems } = editsOver([]);
    edits.onUpdateTextItem("T", "note", "x");
    edits.onAppendToTextItem("T", "note", { text: "x", sourceUrl: null, linkTitle: null });
    edits.onReorderItems("T", ["a"]);
    expect(updateItems).not.toHaveBeenCalled();
  });
});
