// The web view can deliver one drop gesture twice, as the same event or as a second identical one
// just after: both repeats are filtered before anything of the drop is added.

import { perfLogLine, roundMs } from "@/core/perfLog/perfLogLine";
import type { DropFile } from "./trayDropInput";

export const TRAY_DROP_DUPLICATE_GAP_MS = 150;
const SIGNATURE_TEXT_MAX = 200;

const handledEvents = new WeakSet<Event>();
let lastDrop: { signature: string; at: number } | null = null;

/** False when this event was taken already; otherwise it is taken now. */
export function takeDropEvent(event: Event): boolean {
  if (handledEvents.has(event)) {
    perfLogLine("tray-drop-dup same_event=1");
    return false;
  }
  handledEvents.add(event);
  return true;
}

/** What tells one drop from another: its tray, the start of its text, its HTML's length, its files. */
export function dropSignature(trayId: string, text: string, html: string, files: readonly DropFile[]): string {
  const head = `${text}|${html.length}`.slice(0, SIGNATURE_TEXT_MAX);
  return [trayId, head, ...files.map((file) => `${file.name}|${file.size}|${file.lastModified}`)].join("\u0000");
}

/** False when the drop repeats the last one within the gap. */
export function passesRepeatFilter(signature: string, at: number): boolean {
  if (lastDrop && lastDrop.signature === signature) {
    const gap = at - lastDrop.at;
    if (gap >= 0 && gap < TRAY_DROP_DUPLICATE_GAP_MS) {
      perfLogLine(`tray-drop-dup same_event=0 gap_ms=${roundMs(gap)}`);
      return false;
    }
    perfLogLine(`tray-drop-repeat gap_ms=${roundMs(gap)}`);
  }
  lastDrop = { signature, at };
  return true;
}
