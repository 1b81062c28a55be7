// The limits of one drop of files onto a tray, the type sniffing that decides what is shown as
// an image, and the result toast of a drop group.

import type { DropReason, ToastMessage } from "@/core/toasts/types";
import { TRAY_UPLOAD_MAX_BYTES } from "./trayAssetClient";

export const TRAY_DROP_MAX_FILES = 50;
export const TRAY_DROP_MAX_BYTES = 1_073_741_824;
export const TRAY_DROP_KEEP_FREE_BYTES = 2_147_483_648;

export type PlannedJob = { bytes: number; isDirectory: boolean };
export type JobPlan = { accepted: true } | { accepted: false; reason: Exclude<DropReason, "failed"> };

/**
 * Accepts jobs in order against the count, size, drop total and free-space limits; an excluded
 * job does not count towards the totals, so a later smaller one may still fit. `free` null
 * means the free space is unknown, and then only the other limits apply.
 */
export function planTrayDropJobs(jobs: readonly PlannedJob[], free: number | null): JobPlan[] {
  const allowance = free === null ? Infinity : Math.max(0, free - TRAY_DROP_KEEP_FREE_BYTES);
  let total = 0;
  return jobs.map((job, index): JobPlan => {
    if (index >= TRAY_DROP_MAX_FILES) return { accepted: false, reason: "overCount" };
    if (job.isDirectory) return { accepted: false, reason: "folder" };
    if (job.bytes <= 0) return { accepted: false, reason: "unreadable" };
    if (job.bytes > TRAY_UPLOAD_MAX_BYTES) return { accepted: false, reason: "tooLarge" };
    if (total + job.bytes > TRAY_DROP_MAX_BYTES) return { accepted: false, reason: "overTotal" };
    if (total + job.bytes > allowance) return { accepted: false, reason: "disk" };
    total += job.bytes;
    return { accepted: true };
  });
}

// ---- Sniffing --------------------------------------------------------------------------------

const MIME_BY_DECLARED: Record<string, string> = {
  "image/png": "image/png",
  "image/jpeg": "image/jpeg",
  "image/jpg": "image/jpeg",
  "image/pjpeg": "image/jpeg",
  "image/webp": "image/webp",
  "image/gif": "image/gif",
  "image/bmp": "image/bmp",
  "image/svg+xml": "image/svg+xml",
  "image/avif": "image/avif",
};
const MIME_BY_EXTENSION: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  jfif: "image/jpeg",
  webp: "image/webp",
  gif: "image/gif",
  bmp: "image/bmp",
  svg: "image/svg+xml",
  avif: "image/avif",
};

const ascii = (bytes: Uint8Array, at: number, text: string) =>
  bytes.length >= at + text.length && [...text].every((char, i) => bytes[at + i] === char.charCodeAt(0));

function matchesSignature(mime: string, bytes: Uint8Array): boolean {
  switch (mime) {
    case "image/png":
      return bytes.length >= 4 && bytes[0] === 137 && ascii(bytes, 1, "PNG");
    case "image/jpeg":
      return bytes.length >= 3 && bytes[0] === 255 && bytes[1] === 216 && bytes[2] === 255;
    case "image/gif":
      return ascii(bytes, 0, "GIF8");
    case "image/webp":
      return ascii(bytes, 0, "RIFF") && ascii(bytes, 8, "WEBP");
    case "image/bmp":
      return ascii(bytes, 0, "BM");
    case "image/avif":
      return ascii(bytes, 4, "ftyp") && (ascii(bytes, 8, "avif") || ascii(bytes, 8, "avis"));
    case "image/svg+xml":
      return new TextDecoder().decode(bytes).toLowerCase().includes("<svg");
    default:
      return false;
  }
}

export type SniffedType = { kind: "image" | "file"; mime: string; ext: string };

/** Image only when the declared type (or, without one, the extension) names an image and the bytes agree. */
export async function sniffTrayDropFile(file: Blob, name: string): Promise<SniffedType> {
  const dot = name.lastIndexOf(".");
  const ext = dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
  const declared = (file.type ?? "").toLowerCase();
  const candidate = declared ? MIME_BY_DECLARED[declared] : MIME_BY_EXTENSION[ext];
  if (candidate) {
    let head = new Uint8Array(0);
    try {
      head = new Uint8Array(await file.slice(0, 1024).arrayBuffer());
    } catch {
      // An unreadable head matches no signature.
    }
    if (matchesSignature(candidate, head)) return { kind: "image", mime: candidate, ext };
  }
  return { kind: "file", mime: declared || "application/octet-stream", ext };
}

// ---- Result toast ----------------------------------------------------------------------------

const REASON_ORDER: readonly DropReason[] = ["importing", "disk", "failed", "tooLarge", "overTotal", "overCount", "folder", "unreadable"];

export type DropOutcome = { reason: DropReason; name: string; bytes: number };

/** The toast a drop group ends with, when anything was excluded or failed, or when the shell left
 * files of a drop out past its cap (`leftOut`, counted with the files over the count limit). */
export function dropResultMessage(
  added: number,
  outcomes: readonly DropOutcome[],
  leftOut = 0,
): Extract<ToastMessage, { key: "dropResult" }> {
  const counts = new Map<DropReason, number>();
  for (const { reason } of outcomes) counts.set(reason, (counts.get(reason) ?? 0) + 1);
  if (leftOut > 0) counts.set("overCount", (counts.get("overCount") ?? 0) + leftOut);
  const reasons = REASON_ORDER.filter((reason) => counts.has(reason)).map((reason) => ({ reason, count: counts.get(reason)! }));
  const message: Extract<ToastMessage, { key: "dropResult" }> = {
    key: "dropResult",
    added,
    notAdded: outcomes.length + leftOut,
    reasons,
  };
  if (leftOut > 0) message.leftOut = leftOut;
  const tooLarge = outcomes.filter((outcome) => outcome.reason === "tooLarge");
  if (tooLarge.length === 1) message.tooLargeOne = { name: tooLarge[0].name, bytes: tooLarge[0].bytes };
  return message;
}

/** "reason:count" in order of first occurrence, or "-". */
export function reasonCountsText(reasons: readonly string[]): string {
  const counts = new Map<string, number>();
  for (const reason of reasons) counts.set(reason, (counts.get(reason) ?? 0) + 1);
  return counts.size === 0 ? "-" : [...counts].map(([reason, count]) => `${reason}:${count}`).join(",");
}
