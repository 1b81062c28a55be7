// The tray items a drop makes without storing a file: links (from an address, a payload, or a
// dropped internet shortcut file) and text items with their sources.

import { newTrayId } from "./trayRecords";
import { normaliseHttpUrl, type ExternalDropPayload } from "@/controls/contentDrop/externalDrop";
import type { NewTrayItem } from "./trayListActions";
import { newTrayItemEpochMs } from "./trayRecords";
import { segmentsToContent, textItemSegmentsFromPayload, uniqueSourcesFromTextSegments } from "./trayTextSegments";

const TITLE_MAX = 200;
// A bare domain: dotted labels ending in two or more letters, then optionally a path, query or fragment.
const BARE_DOMAIN = /^[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]+)+(?::\d+)?(?:[/?#]\S*)?$/;

/** The web address a text stands for: an http(s) address, or a bare domain taken as https. */
export function linkRuleAddress(text: string | null | undefined): string | null {
  const value = (text ?? "").trim();
  if (!value) return null;
  if (/^https?:\/\//i.test(value)) return normaliseHttpUrl(value);
  if (/\s|@/.test(value) || !BARE_DOMAIN.test(value)) return null;
  const host = value.split(/[/?#]/)[0].split(":")[0];
  if (!/\.[A-Za-z]{2,}$/.test(host)) return null;
  return normaliseHttpUrl(`https://${value}`);
}

const withoutTrailingSlash = (text: string) => text.replace(/\/$/, "");

/** True when the payload is only an address (its source, if any, being that same address). */
export function isLinkOnlyExternalPayload(payload: ExternalDropPayload): boolean {
  const address = linkRuleAddress(payload.text);
  if (!address) return false;
  if (!payload.sourceUrl) return true;
  const source = linkRuleAddress(payload.sourceUrl);
  return !source || withoutTrailingSlash(source) === withoutTrailingSlash(address);
}

function newItemBase() {
  return { id: newTrayId(), ...newTrayItemEpochMs() };
}

export function linkItemOf(address: string, title?: string | null): NewTrayItem {
  const resolved = linkRuleAddress(address) ?? address;
  const item: NewTrayItem = { ...newItemBase(), type: "link", content: resolved, sourceUrl: resolved };
  const linkTitle = (title ?? "").trim().slice(0, TITLE_MAX);
  if (linkTitle) item.linkTitle = linkTitle;
  return item;
}

/** The item a dropped text, link or selection becomes, or none. */
export function itemFromPayload(payload: ExternalDropPayload): NewTrayItem | null {
  const text = payload.text.trim();
  if (isLinkOnlyExternalPayload(payload)) {
    const address = linkRuleAddress(payload.sourceUrl) ?? linkRuleAddress(text);
    return address ? linkItemOf(address, payload.linkTitle) : null;
  }
  const source = linkRuleAddress(payload.sourceUrl);
  if (!text && source) return linkItemOf(source, payload.linkTitle);
  if (!text) return null;
  const segments = textItemSegmentsFromPayload(text, payload);
  const item: NewTrayItem = { ...newItemBase(), type: "text", content: segmentsToContent(segments), segments };
  const sources = uniqueSourcesFromTextSegments(segments);
  if (sources.length === 1) item.sourceUrl = sources[0].url;
  return item;
}

export const fileExtension = (name: string): string => {
  const dot = name.lastIndexOf(".");
  return dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
};

export const isShortcutFileName = (name: string): boolean => ["url", "webloc"].includes(fileExtension(name));

/** Internet shortcut files are a few hundred bytes; a larger one is not read as a shortcut. */
export const SHORTCUT_FILE_MAX_BYTES = 65_536;

/** A dropped file to turn into a link item: a ".url" or ".webloc" file of at most 64 KiB. Any
 * other, even of that name, is stored as a file (where the size limits of files apply). */
export const isShortcutFile = (file: { name: string; size: number; isDirectory?: boolean }): boolean =>
  !file.isDirectory && isShortcutFileName(file.name) && file.size <= SHORTCUT_FILE_MAX_BYTES;

/** The address inside an internet shortcut file's text. */
export function shortcutFileAddress(name: string, text: string): string | null {
  if (fileExtension(name) === "url") {
    for (const line of text.split(/\r?\n|\r/)) {
      const match = /^\s*URL\s*=\s*(https?:\/\/\S+)\s*$/i.exec(line);
      if (match) return match[1];
    }
  }
  const match = /https?:\/\/[^\s"'<>]+/i.exec(text);
  return match ? match[0] : null;
}

/** A dropped ".url" or ".webloc" file as a link item; one over 64 KiB is not read at all. */
export async function linkFileItem(file: Blob, name: string, fileToText: (file: Blob) => Promise<string>): Promise<NewTrayItem> {
  let text = "";
  try {
    if (file.size <= SHORTCUT_FILE_MAX_BYTES) text = await fileToText(file);
  } catch {
    text = "";
  }
  const found = (shortcutFileAddress(name, text) ?? "").trim();
  const address = linkRuleAddress(found);
  const item: NewTrayItem = { ...newItemBase(), type: "link", content: address ?? (found || text.trim() || name) };
  if (address) item.sourceUrl = address;
  return item;
}

const IMAGE_SEARCH_CHARS = 64_000;

/**
 * The src of the first image element of a dropped HTML fragment (searched in its first 64,000
 * characters); null when the fragment ends inside the value, as a drag's HTML cut at its cap does:
 * a data address cut short would be stored as a broken image.
 */
export function firstImageSrc(html: string): string | null {
  const match = /<img\b[^>]*?\bsrc\s*=\s*(["']?)/i.exec(html.slice(0, IMAGE_SEARCH_CHARS));
  if (!match) return null;
  const start = match.index + match[0].length;
  // The value itself may be a long data address: read it from the whole fragment.
  const quote = match[1];
  const end = quote ? html.indexOf(quote, start) : html.slice(start).search(/[\s>]/) + start;
  if (end < start) return null;
  return html.slice(start, end).trim() || null;
}
