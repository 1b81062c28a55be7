// Older trays hold images inline as "data:image/..." URLs, which makes the trays text large in
// local storage. At start the images move into the native file store and the items are rewritten
// to stored references, under strict rules: every stored copy is verified, the trays text is
// preserved as a native snapshot and read back before anything is rewritten, nothing is written
// when the trays changed meanwhile, and the pass stops after a time budget (the rest waits for a
// later start).

import { callCommand } from "@/core/host/command";
import { errorToken } from "@/core/perfLog/logToken";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { storeTrayImageAsset } from "./trayAssetClient";
import { textPrint } from "@/core/text/fnv1a32";
import { normalizeTrayList } from "./trayRecords";
import { eachRawTrayLeaf } from "./rawTrayLeaves";
import { parseTrayListText, saveTrays, TRAYS_STORAGE_KEY } from "./trayStore";
import { readDomainText } from "@/data/shadowCopies";
import type { Tray, TrayAssetMeta, TrayNode } from "./trayTypes";

const INLINE_PREFIX = "data:image/";
const STORED_PREFIX = "omasset:";
const MAX_HEADER_CHARS = 300;
const MAX_IMAGE_BYTES = 67_108_864;
const MAX_LOGGED_FAILURES = 10;
const DEFAULT_BUDGET_MS = 4000;

const MIME_OF = new Map<string, string>([
  ["image/png", "image/png"],
  ["image/jpeg", "image/jpeg"],
  ["image/jpg", "image/jpeg"],
  ["image/pjpeg", "image/jpeg"],
  ["image/webp", "image/webp"],
  ["image/gif", "image/gif"],
  ["image/bmp", "image/bmp"],
  ["image/svg+xml", "image/svg+xml"],
  ["image/avif", "image/avif"],
]);

export type ImageMigrationReport = {
  candidateLeaves: number;
  uniqueImages: number;
  alreadyMigrated: number;
  migratedImages: number;
  migratedLeaves: number;
  newFiles: number;
  reusedFiles: number;
  thumbs: number;
  skipped: Record<string, number>;
  failed: Record<string, number>;
  deferred: number;
  committed: boolean;
  aborted?: string;
  preservedFile?: string;
  traysCharsBefore: number;
  traysCharsAfter: number;
};

type StoredImage = { content: string; asset: TrayAssetMeta; existed: boolean };

export type MigrationDeps = {
  storeImage: (blob: Blob) => Promise<StoredImage>;
  verifyAsset: (name: string) => Promise<number>;
  preserveRaw: (reason: string, raw: string) => Promise<string>;
  readPreserved: (fileName: string) => Promise<string>;
  now: () => number;
};

const defaultDeps: MigrationDeps = {
  storeImage: (blob) => storeTrayImageAsset(blob),
  verifyAsset: (name) => callCommand<number>("tray_asset_verify", { name }),
  preserveRaw: (reason, raw) => callCommand<string>("data_backup_preserve", { domain: "trays", reason, raw }),
  readPreserved: (fileName) => callCommand<string>("data_backup_read", { domain: "trays", source: "preserved", fileName }),
  now: () => Date.now(),
};

function readTraysText(): string | null {
  try {
    return readDomainText(TRAYS_STORAGE_KEY);
  } catch {
    return null;
  }
}

type Candidate = { text: string; mime: string; comma: number };

/** A candidate, or the reason the inline text is skipped. */
function classify(text: string): Candidate | { skip: string } {
  const comma = text.indexOf(",");
  if (comma < 0 || comma > MAX_HEADER_CHARS) return { skip: "not-base64" };
  const params = text.slice("data:".length, comma).split(";").map((param) => param.trim().toLowerCase());
  if (!params.includes("base64")) return { skip: "not-base64" };
  const mime = MIME_OF.get(params[0]);
  if (!mime) return { skip: "unsupported-type" };
  if ((text.length - comma - 1) * 0.75 > MAX_IMAGE_BYTES) return { skip: "too-large" };
  return { text, mime, comma };
}

function decodeBase64(text: string): Uint8Array<ArrayBuffer> | null {
  try {
    const binary = atob(text.replace(/\s/g, ""));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

const bump = (counts: Record<string, number>, reason: string) => {
  counts[reason] = (counts[reason] ?? 0) + 1;
};

/** The preserve reason's tag: the text's length in base 36 and its FNV-1a 32 over UTF-16 units. */
export function migrationTag(text: string): string {
  return textPrint(text);
}

function rewriteNodes(nodes: readonly TrayNode[], stored: ReadonlyMap<string, StoredImage>, count: { leaves: number }): TrayNode[] {
  return nodes.map((node) => {
    if (node.kind === "stack") return { ...node, children: rewriteNodes(node.children, stored, count) };
    if (node.type !== "image") return node;
    const image = stored.get(node.content);
    if (!image) return node;
    count.leaves += 1;
    return { ...node, content: image.content, asset: image.asset };
  });
}

/** One pass over the stored trays; nothing when there is nothing inline to move. */
export async function migrateInlineTrayImages(
  options: { budgetMs?: number; deps?: Partial<MigrationDeps> } = {},
): Promise<ImageMigrationReport | undefined> {
  const deps: MigrationDeps = { ...defaultDeps, ...options.deps };
  const budgetMs = options.budgetMs ?? DEFAULT_BUDGET_MS;
  const raw = readTraysText();
  if (raw === null || !raw.includes(INLINE_PREFIX)) return undefined;
  const trays = parseTrayListText(raw);
  if (!trays) return undefined;

  const report: ImageMigrationReport = {
    candidateLeaves: 0,
    uniqueImages: 0,
    alreadyMigrated: 0,
    migratedImages: 0,
    migratedLeaves: 0,
    newFiles: 0,
    reusedFiles: 0,
    thumbs: 0,
    skipped: {},
    failed: {},
    deferred: 0,
    committed: false,
    traysCharsBefore: raw.length,
    traysCharsAfter: raw.length,
  };
  const inline: string[] = [];
  const seen = new Set<string>();
  eachRawTrayLeaf(trays, (leaf) => {
    if (leaf.type !== "image" || typeof leaf.content !== "string") return;
    if (leaf.content.startsWith(STORED_PREFIX)) report.alreadyMigrated += 1;
    if (!leaf.content.startsWith(INLINE_PREFIX)) return;
    report.candidateLeaves += 1;
    if (!seen.has(leaf.content)) {
      seen.add(leaf.content);
      inline.push(leaf.content);
    }
  });
  if (inline.length === 0) return undefined;
  report.uniqueImages = inline.length;

  const candidates: Candidate[] = [];
  for (const text of inline) {
    const verdict = classify(text);
    if ("skip" in verdict) bump(report.skipped, verdict.skip);
    else candidates.push(verdict);
  }
  if (candidates.length === 0) return report;

  const stored = new Map<string, StoredImage>();
  let failures = 0;
  const start = deps.now();
  for (const [index, candidate] of candidates.entries()) {
    if (deps.now() - start > budgetMs) {
      report.deferred = candidates.length - index;
      break;
    }
    const bytes = decodeBase64(candidate.text.slice(candidate.comma + 1));
    if (!bytes || bytes.length === 0) {
      bump(report.skipped, "decode-failed");
      continue;
    }
    let step = "store-failed";
    try {
      const image = await deps.storeImage(new Blob([bytes], { type: candidate.mime }));
      step = "verify-failed";
      const size = await deps.verifyAsset(image.content.slice(STORED_PREFIX.length));
      if (size !== bytes.length) throw new Error(`size ${size}!=${bytes.length}`);
      stored.set(candidate.text, image);
      if (image.existed) report.reusedFiles += 1;
      else report.newFiles += 1;
      if (image.asset.thumb) report.thumbs += 1;
    } catch (error) {
      bump(report.failed, step);
      failures += 1;
      if (failures <= MAX_LOGGED_FAILURES) {
        perfLogLine(
          `tray-image-migration-item-fail reason=${step} mime=${candidate.mime} bytes=${bytes.length} err=${errorToken(error)}`,
        );
      }
    }
  }
  report.migratedImages = stored.size;
  if (stored.size === 0) return report;

  const fresh = readTraysText();
  const freshList = parseTrayListText(fresh);
  if (fresh === null || !freshList) {
    report.aborted = "fresh-unreadable";
    return report;
  }
  if (!holdsAnyInline(freshList, stored)) return report;

  try {
    const fileName = await deps.preserveRaw(`pre-migration-${migrationTag(fresh)}`, fresh);
    const readBack = await deps.readPreserved(fileName);
    if (readBack !== fresh) {
      report.aborted = "preserve-mismatch";
      return report;
    }
    report.preservedFile = fileName;
  } catch (error) {
    report.aborted = `preserve-failed:${errorToken(error)}`;
    return report;
  }
  if (readTraysText() !== fresh) {
    report.aborted = "changed-during-preserve";
    return report;
  }

  const count = { leaves: 0 };
  const rewritten: Tray[] = normalizeTrayList(freshList).map((tray) => ({ ...tray, items: rewriteNodes(tray.items, stored, count) }));
  if (count.leaves === 0) return report;
  saveTrays(rewritten);

  const after = readTraysText() ?? "";
  report.traysCharsAfter = after.length;
  report.committed = after !== fresh && !holdsAnyInline(parseTrayListText(after) ?? undefined, stored);
  report.migratedLeaves = report.committed ? count.leaves : 0;
  return report;
}

/**
 * Whether any image leaf still holds one of the texts exactly. A plain text search would also find
 * a text that is only the start of another, longer inline image that was not migrated.
 */
function holdsAnyInline(trays: readonly unknown[] | undefined, texts: ReadonlyMap<string, unknown>): boolean {
  let found = false;
  if (trays) {
    eachRawTrayLeaf(trays, (leaf) => {
      if (leaf.type === "image" && typeof leaf.content === "string" && texts.has(leaf.content)) found = true;
    });
  }
  return found;
}

const countsText = (counts: Record<string, number>): string => {
  const pairs = Object.entries(counts).map(([reason, count]) => `${reason}:${count}`);
  return pairs.length > 0 ? pairs.join(",") : "-";
};

/** The start-up data gate's step: one pass and one diagnostic line; never throws. */
export async function runInlineImageMigration(): Promise<void> {
  try {
    const report = await migrateInlineTrayImages();
    if (!report) return;
    perfLogLine(
      `tray-image-migration leaves=${report.candidateLeaves} unique=${report.uniqueImages} migrated=${report.migratedImages} leaves_updated=${report.migratedLeaves} already=${report.alreadyMigrated} new_files=${report.newFiles} reused_files=${report.reusedFiles} thumbs=${report.thumbs} skipped=${countsText(report.skipped)} failed=${countsText(report.failed)} deferred=${report.deferred} committed=${report.committed} aborted=${report.aborted ?? "-"} trays_kchars=${Math.round(report.traysCharsBefore / 1024)}->${Math.round(report.traysCharsAfter / 1024)}`,
    );
  } catch (error) {
    perfLogLine(`tray-image-migration-error err=${errorToken(error)}`);
  }
}
