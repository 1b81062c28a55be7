// A deletion of items the drop journal may still hold first cancels their journal entries, or
// the next start would restore them. When the cancel fails nothing is deleted and the user is told.

import { showWarningToast } from "@/core/toasts/toastState";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { deletionNeedsJournalCancel, journalCancel } from "./dropJournalClient";
import type { Tray, TrayLeafNode, TrayNode } from "./trayTypes";

type GateLeaf = Pick<TrayLeafNode, "id" | "content" | "createdAt">;

/** The leaves a deletion touches: those named, and every leaf of the named trays. */
export function leavesToCheck(list: readonly Tray[], itemIds: readonly string[], trayIds: readonly string[]): GateLeaf[] {
  const named = new Set(itemIds);
  const trays = new Set(trayIds);
  const found: GateLeaf[] = [];
  const seen = new Set<string>();
  const walk = (nodes: readonly TrayNode[], wholeTray: boolean) => {
    for (const node of nodes) {
      if (node.kind === "stack") walk(node.children, wholeTray);
      else if (wholeTray || named.has(node.id)) {
        found.push(node);
        seen.add(node.id);
      }
    }
  };
  for (const tray of list) walk(tray.items, trays.has(tray.id));
  for (const id of itemIds) if (!seen.has(id)) found.push({ id, content: "", createdAt: 0 });
  return found;
}

/**
 * Runs `proceed` once the deletion may go ahead: at once when no journal entry can be involved,
 * else after the journal has cancelled them. When the cancel fails nothing may have been marked
 * deleted yet: `refused` runs instead, and the user is told.
 */
export function runAfterTrayDeletionGate(
  list: readonly Tray[],
  itemIds: readonly string[],
  trayIds: readonly string[],
  proceed: () => void,
  refused: () => void = () => undefined,
): void {
  const leaves = leavesToCheck(list, itemIds, trayIds);
  if (!deletionNeedsJournalCancel(leaves)) {
    proceed();
    return;
  }
  journalCancel(
    leaves.map((leaf) => leaf.id),
    trayIds,
  ).then(proceed, (error: unknown) => {
    perfLogLine(`tray-delete-refused items=${leaves.length} trays=${trayIds.length} err=${errorToken(error)}`);
    refused();
    showWarningToast({ key: "deleteRefused" });
  });
}
