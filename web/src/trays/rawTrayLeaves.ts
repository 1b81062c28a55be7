// Walks the leaves of trays as they were stored or read from a file, before normalisation: any
// object in a tray's "items" or in a stack's "children" that is not itself a stack.

type RawNode = Record<string, unknown>;

const isObject = (value: unknown): value is RawNode => typeof value === "object" && value !== null && !Array.isArray(value);

/** Visits every leaf object at any depth; an explicit stack, as the depth is the data's. */
export function eachRawTrayLeaf(trays: readonly unknown[], visit: (leaf: RawNode) => void): void {
  const pending: unknown[] = [];
  for (const tray of trays) if (isObject(tray) && Array.isArray(tray.items)) pending.push(...tray.items);
  while (pending.length > 0) {
    const node = pending.pop();
    if (!isObject(node)) continue;
    if (node.kind === "stack") {
      if (Array.isArray(node.children)) pending.push(...node.children);
    } else visit(node);
  }
}

/**
 * Visits every leaf with its tray in document order, for callers to whom the first leaf naming
 * something matters (a message describes a stored file by it).
 */
export function eachRawTrayLeafInOrder(trays: readonly unknown[], visit: (leaf: RawNode, tray: RawNode) => void): void {
  for (const tray of trays) {
    if (!isObject(tray) || !Array.isArray(tray.items)) continue;
    const pending: unknown[] = [...tray.items].reverse();
    while (pending.length > 0) {
      const node = pending.pop();
      if (!isObject(node)) continue;
      if (node.kind === "stack") {
        if (Array.isArray(node.children)) for (let i = node.children.length - 1; i >= 0; i -= 1) pending.push(node.children[i]);
      } else visit(node, tray);
    }
  }
}
