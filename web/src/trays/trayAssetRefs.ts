// What a tray item carries about a file in the native tray store: the reference in its content
// ("omasset:<32 hex>.<ext>") and the file's metadata. Both come from stored text and are checked
// before they are trusted.

import type { TrayAssetMeta } from "./trayTypes";

export const TRAY_ASSET_REF_PREFIX = "omasset:";

const STORED_ASSET_REF = /^omasset:[0-9a-f]{32}\.[a-z0-9]{1,10}$/;
const MIME_PATTERN = /^[A-Za-z0-9_.+-]+\/[A-Za-z0-9_.+-]+$/;

/** True for exactly "omasset:" + 32 hex digits + "." + 1 to 10 of a-z 0-9. */
export function isTrayStoredAssetRef(text: string | null | undefined): boolean {
  return STORED_ASSET_REF.test(text ?? "");
}

/** The stored file's name ("<id>.<ext>") that an item's content refers to, or undefined. */
export function storedAssetNameOf(content: unknown): string | undefined {
  return typeof content === "string" && isTrayStoredAssetRef(content) ? content.slice(TRAY_ASSET_REF_PREFIX.length) : undefined;
}

/** The sound part of a stored "asset" value, or undefined when it lacks a type or a size. */
export function normalizeTrayAssetMeta(value: unknown): TrayAssetMeta | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const record = value as Record<string, unknown>;
  const mime = typeof record.mime === "string" && MIME_PATTERN.test(record.mime) ? record.mime : "";
  const bytes = typeof record.bytes === "number" && Number.isFinite(record.bytes) && record.bytes > 0 ? Math.floor(record.bytes) : 0;
  if (!mime || !bytes) return undefined;
  return { mime, bytes, thumb: record.thumb === true };
}
