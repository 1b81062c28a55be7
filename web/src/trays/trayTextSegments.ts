// A tray text item can grow by later drops; each piece of its text keeps the address it came from.
// These helpers build, join and read those pieces.

import { normaliseHttpUrl, type ExternalDropPayload } from "@/controls/contentDrop/externalDrop";

const LINK_TITLE_MAX = 200;

export type TrayTextSegment = { text: string; sourceUrl?: string; linkTitle?: string };

/** The fields of a tray text item that its segments are read from and written into. */
export type TrayTextItemFields = { content: string; segments?: TrayTextSegment[]; sourceUrl?: string };

export type TraySource = { url: string; linkTitle?: string };

export type TrayTextItemUpdate = { content: string; segments: TrayTextSegment[]; sourceUrl?: string };

function cleanTitle(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const title = value.trim().slice(0, LINK_TITLE_MAX);
  return title || undefined;
}

function segment(text: string, sourceUrl?: string | null, linkTitle?: string): TrayTextSegment {
  const result: TrayTextSegment = { text };
  if (sourceUrl) result.sourceUrl = sourceUrl;
  if (linkTitle) result.linkTitle = linkTitle;
  return result;
}

/** The host without a leading "www.", or null for an address without one. */
export function hostnameFromTraySourceUrl(url: string): string | null {
  try {
    const host = new URL(url).hostname;
    return host ? host.replace(/^www\./i, "") : null;
  } catch {
    return null;
  }
}

/** A stored "segments" value made sound, or undefined when nothing usable is in it. */
export function parseTrayTextSegmentsRaw(value: unknown): TrayTextSegment[] | undefined {
  if (!Array.isArray(value) || value.length === 0) return undefined;
  const segments: TrayTextSegment[] = [];
  for (const element of value) {
    if (typeof element !== "object" || element === null || Array.isArray(element)) continue;
    const record = element as Record<string, unknown>;
    const url = typeof record.sourceUrl === "string" ? normaliseHttpUrl(record.sourceUrl) : null;
    segments.push(segment(typeof record.text === "string" ? record.text : "", url, cleanTitle(record.linkTitle)));
  }
  return segments.length > 0 ? segments : undefined;
}

/** The segments of an item, derived from its content and address when it has none stored. */
function segmentsOfItem(item: TrayTextItemFields): TrayTextSegment[] {
  const stored = parseTrayTextSegmentsRaw(item.segments);
  if (stored) return stored;
  const text = item.content.trimEnd();
  const source = normaliseHttpUrl(item.sourceUrl);
  return source ? [segment(text || source, source)] : [segment(text)];
}

export function segmentsToContent(segments: TrayTextSegment[]): string {
  const texts = segments.map((piece) => piece.text.trimEnd());
  const kept = segments.length === 1 ? texts : texts.filter((text) => text.length > 0);
  return kept.join("\n\n").trimEnd();
}

export function textItemSegmentsFromPayload(text: string, payload: ExternalDropPayload): TrayTextSegment[] {
  const trimmed = text.trim();
  if (!trimmed) return [segment("")];
  const source = normaliseHttpUrl(payload.sourceUrl);
  if (!source) return [segment(trimmed)];
  return [segment(trimmed, source, cleanTitle(payload.linkTitle))];
}

export function uniqueSourcesFromTextSegments(segments: TrayTextSegment[]): TraySource[] {
  const seen = new Set<string>();
  const sources: TraySource[] = [];
  for (const piece of segments) {
    const url = normaliseHttpUrl(piece.sourceUrl);
    if (!url || seen.has(url)) continue;
    seen.add(url);
    const title = cleanTitle(piece.linkTitle);
    sources.push(title ? { url, linkTitle: title } : { url });
  }
  return sources;
}

export function uniqueSourcesForTextItem(item: TrayTextItemFields): TraySource[] {
  return uniqueSourcesFromTextSegments(segmentsOfItem(item));
}

export function uniqueSourcesForImageItem(item: { sourceUrl?: string }): TraySource[] {
  const url = normaliseHttpUrl(item.sourceUrl);
  return url ? [{ url }] : [];
}

function extended(text: string, addition: string): string {
  const base = text.trimEnd();
  return base ? `${base}\n\n${addition}` : addition;
}

/**
 * Adds a later drop to a text item: text from the same site as the last piece joins that piece,
 * text from elsewhere becomes a piece of its own.
 */
export function appendPayloadToTextItem(
  item: TrayTextItemFields,
  payload: ExternalDropPayload,
): TrayTextItemUpdate {
  const segments = segmentsOfItem(item);
  const addition = payload.text.trim();
  if (!addition) {
    const result: TrayTextItemUpdate = {
      content: item.content,
      segments,
    };
    if (item.sourceUrl !== undefined) result.sourceUrl = item.sourceUrl;
    return result;
  }
  const source = normaliseHttpUrl(payload.sourceUrl);
  const title = cleanTitle(payload.linkTitle);
  const last = segments.at(-1);
  const lastSource = last ? normaliseHttpUrl(last.sourceUrl) : null;
  const sameHost = (a: string, b: string) =>
    (hostnameFromTraySourceUrl(a) ?? "").toLowerCase() === (hostnameFromTraySourceUrl(b) ?? "").toLowerCase();

  let next: TrayTextSegment[];
  if (last && source && lastSource && sameHost(source, lastSource)) {
    next = [...segments.slice(0, -1), segment(extended(last.text, addition), lastSource, last.linkTitle ?? title)];
  } else if (source) {
    next = [...segments, segment(addition, source, title)];
  } else if (last) {
    next = [...segments.slice(0, -1), { ...last, text: extended(last.text, addition) }];
  } else {
    next = [segment(addition)];
  }
  const sources = uniqueSourcesFromTextSegments(next);
  const result: TrayTextItemUpdate = {
    content: segmentsToContent(next),
    segments: next,
  };
  if (sources.length === 1) result.sourceUrl = sources[0].url;
  return result;
}
