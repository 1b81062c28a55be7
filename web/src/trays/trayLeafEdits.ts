// The edits an expansion panel makes to its tray's items (a note's new text, content dropped onto
// a note, a new order), each applied to the tray as it stands when the edit arrives.

import type { ExternalDropPayload } from "@/controls/contentDrop/externalDrop";
import { reorderTrayLeaves, updateTrayLeaf } from "./trayRecords";
import { appendPayloadToTextItem } from "./trayTextSegments";
import type { Tray, TrayNode } from "./trayTypes";

export type TrayLeafEdits = {
  onUpdateTextItem: (trayId: string, itemId: string, text: string) => void;
  onAppendToTextItem: (trayId: string, itemId: string, payload: ExternalDropPayload) => void;
  onReorderItems: (trayId: string, orderedIds: string[]) => void;
};

export function trayLeafEdits(
  currentTray: (trayId: string) => Tray | undefined,
  updateItems: (trayId: string, items: TrayNode[]) => void,
): TrayLeafEdits {
  const edit = (trayId: string, change: (nodes: TrayNode[]) => TrayNode[]) => {
    const tray = currentTray(trayId);
    if (tray) updateItems(trayId, change(tray.items));
  };
  return {
    onUpdateTextItem: (trayId, itemId, text) =>
      edit(trayId, (nodes) => updateTrayLeaf(nodes, itemId, (leaf) => ({ ...leaf, content: text, segments: undefined }))),
    onAppendToTextItem: (trayId, itemId, payload) =>
      edit(trayId, (nodes) => updateTrayLeaf(nodes, itemId, (leaf) => ({ ...leaf, ...appendPayloadToTextItem(leaf, payload) }))),
    onReorderItems: (trayId, orderedIds) => edit(trayId, (nodes) => reorderTrayLeaves(nodes, orderedIds)),
  };
}
