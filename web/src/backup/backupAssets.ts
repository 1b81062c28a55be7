// The stored files a backup carries: walked from the tray leaves in order, so that the first leaf
// naming a file is the one a message about that file describes.

import { eachRawTrayLeafInOrder } from "@/trays/rawTrayLeaves";
import { storedAssetNameOf } from "@/trays/trayAssetRefs";

type PlainObject = Record<string, unknown>;

/** A stored file of an export, and whether its thumbnail goes along. */
export type ExportAsset = { name: string; thumb: boolean };

const isPlainObject = (value: unknown): value is PlainObject =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The stored file a leaf's content names, or undefined. */
export function storedFileOf(leaf: PlainObject): string | undefined {
  return storedAssetNameOf(leaf.content);
}

export const wantsThumb = (leaf: PlainObject): boolean => isPlainObject(leaf.asset) && leaf.asset.thumb === true;

/** One entry per distinct stored file, in order of first appearance; thumb when any leaf wants one. */
export function collectBackupAssets(trays: readonly unknown[]): ExportAsset[] {
  const byName = new Map<string, ExportAsset>();
  eachRawTrayLeafInOrder(trays, (leaf) => {
    const name = storedFileOf(leaf);
    if (!name) return;
    const asset = byName.get(name);
    if (!asset) byName.set(name, { name, thumb: wantsThumb(leaf) });
    else if (wantsThumb(leaf)) asset.thumb = true;
  });
  return [...byName.values()];
}

/** What a message says about the first leaf naming a stored file. */
export type AssetLeafLabel = {
  pinned: boolean;
  dateKey: string;
  caption: string;
  fileName: string;
  isImage: boolean;
};

/** The first leaf (in walk order) naming each of the given stored files, described. */
export function labelsOfAssets(trays: readonly unknown[], names: readonly string[]): Map<string, AssetLeafLabel> {
  const wanted = new Set(names);
  const labels = new Map<string, AssetLeafLabel>();
  eachRawTrayLeafInOrder(trays, (leaf, tray) => {
    const name = storedFileOf(leaf);
    if (!name || !wanted.has(name) || labels.has(name)) return;
    labels.set(name, {
      pinned: tray.pinned === true,
      dateKey: typeof tray.dateKey === "string" ? tray.dateKey : "",
      caption: typeof tray.caption === "string" ? tray.caption.trim() : "",
      fileName: typeof leaf.fileName === "string" ? leaf.fileName.trim() : "",
      isImage: leaf.type === "image",
    });
  });
  return labels;
}
