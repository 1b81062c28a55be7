// What a link card shows: the web address a link item stands for (also inside a dropped internet
// shortcut file), a readable title when the item holds only a bare address, the site's icon from
// two public favicon services tried in turn, and the label of a source pill.

import type { TrayLeafNode } from "./trayTypes";

export type FaviconTier = "ddg" | "google" | "failed";
export const FAVICON_FIRST_TIER: FaviconTier = "ddg";
const DDG_FAVICON_ORIGIN = "https://icons.duckduckgo.com";
const GOOGLE_FAVICON_ORIGIN = "https://www.google.com";

/** Hosts for which both favicon services failed, for the life of the page. */
export const faviconFailedHosts = new Set<string>();

export type LinkItemFields = Pick<TrayLeafNode, "content"> &
  Partial<Pick<TrayLeafNode, "sourceUrl" | "fileName" | "linkTitle" | "type">> & { url?: unknown };

const SHORTCUT_EXTENSION = /\.(url|webloc)$/i;
const GENERIC_SEGMENTS = new Set([
  "search", "explore", "index", "home", "watch", "channel", "channels", "feed", "login", "signup", "video", "videos",
  "post", "posts", "share", "intent", "maps", "url", "link", "redirect", "session",
]);
const SEARCH_PARAMS = ["q", "query", "text", "oq"];
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** The address when it parses with the scheme http or https. */
export function webAddress(text: unknown): string | null {
  if (typeof text !== "string") return null;
  const trimmed = text.trim();
  if (!trimmed) return null;
  try {
    const url = new URL(trimmed);
    return url.protocol === "http:" || url.protocol === "https:" ? trimmed : null;
  } catch {
    return null;
  }
}

/** True for a link leaf or a dropped internet shortcut file. */
export function isTrayLinkLeaf(item: Pick<TrayLeafNode, "type"> & Partial<Pick<TrayLeafNode, "fileName">>): boolean {
  return item.type === "link" || SHORTCUT_EXTENSION.test(item.fileName ?? "");
}

function decodeDataText(content: string): string | null {
  const comma = content.indexOf(",");
  if (comma < 0) return null;
  const header = content.slice(5, comma).toLowerCase();
  const body = content.slice(comma + 1);
  try {
    if (header.includes(";base64")) {
      const binary = atob(body.replace(/\s+/g, ""));
      const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
      return new TextDecoder().decode(bytes);
    }
    return decodeURIComponent(body);
  } catch {
    return null;
  }
}

const firstWebAddressIn = (text: string): string | null => {
  const match = /https?:\/\/[^\s"'<>]+/i.exec(text);
  return match ? match[0] : null;
};

function urlLineIn(text: string): string | null {
  for (const line of text.split(/\r?\n|\r/)) {
    const match = /^\s*URL\s*=\s*(\S+)\s*$/i.exec(line);
    if (match && webAddress(match[1])) return match[1];
  }
  return null;
}

const ACCEPTED_SHORTCUT_TYPES = /^data:(application\/octet-stream|text\/[^;,]*|application\/x-mswinurl)[;,]/i;

/** The address the link item stands for; only a web address is used for the icon and for opening. */
export function resolveTrayLinkAddress(item: LinkItemFields): string {
  const fromField = webAddress(item.url);
  if (fromField) return fromField;
  const content = typeof item.content === "string" ? item.content : "";
  const fromContent = webAddress(content);
  if (fromContent) return fromContent;
  const fromSource = webAddress(item.sourceUrl);
  if (fromSource) return fromSource;
  if (/^data:/i.test(content)) {
    const text = decodeDataText(content);
    if (text !== null) {
      if (ACCEPTED_SHORTCUT_TYPES.test(content)) return urlLineIn(text) ?? firstWebAddressIn(text) ?? content;
      if (/\.webloc$/i.test(item.fileName ?? "")) return firstWebAddressIn(text) ?? content;
      return urlLineIn(text) ?? firstWebAddressIn(text) ?? content;
    }
  }
  return content;
}

/** A token that reads as an identifier, not as words: never shown as a title. */
export function isIdentifierLikeContent(text: string): boolean {
  const value = text.trim();
  if (value.length < 12) return false;
  return UUID.test(value) || /^[0-9a-f]{14,}$/i.test(value) || (/^[A-Za-z0-9_-]{18,}$/.test(value) && /\d/.test(value) && /[a-f]/i.test(value));
}

function isIdentifierLikeSegment(text: string): boolean {
  if (text.length < 10) return false;
  return UUID.test(text) || /^[0-9a-f]{14,}$/i.test(text) || /^[0-9a-f]+-./i.test(text);
}

const withoutWww = (host: string) => host.replace(/^www\./i, "");

function parseWithScheme(address: string): URL | null {
  const text = address.trim();
  if (!text) return null;
  try {
    return new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `https://${text}`);
  } catch {
    return null;
  }
}

function percentDecoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function titleFromAddress(address: string): string {
  const url = parseWithScheme(address);
  if (!url) return address.slice(0, 120);
  for (const name of SEARCH_PARAMS) {
    const raw = new URLSearchParams(url.search).get(name);
    if (raw === null) continue;
    const words = raw.replace(/\s+/g, " ").trim();
    if (words.length >= 2 && words.length <= 200 && !isIdentifierLikeContent(words)) return words;
  }
  const segments = url.pathname.split("/").filter(Boolean);
  const last = segments.length ? percentDecoded(segments[segments.length - 1]).trim() : "";
  if (last && last.length > 2 && !GENERIC_SEGMENTS.has(last.toLowerCase()) && !isIdentifierLikeSegment(last)) return last;
  return withoutWww(url.hostname);
}

const withoutShortcutExtension = (name: string | undefined) => (name ?? "").replace(SHORTCUT_EXTENSION, "").trim();

/** The link item's title by the first rule that gives one. */
export function resolveTrayLinkTitle(item: LinkItemFields): string {
  const title = (item.linkTitle ?? "").trim();
  if (title) return title;
  const fromFile = withoutShortcutExtension(item.fileName);
  if (fromFile) return fromFile;
  const content = (item.content ?? "").trim();
  if (content && !webAddress(content) && !/^data:/i.test(content) && !isIdentifierLikeContent(content)) {
    return content.slice(0, 200);
  }
  const address = resolveTrayLinkAddress(item);
  return address ? titleFromAddress(address) : "";
}

/** The host of an address (https added when it has no scheme), without "www.". */
export function hostOfAddress(address: string): string | null {
  const host = parseWithScheme(address)?.hostname;
  return host ? withoutWww(host) : null;
}

export function shownTrayLinkTitle(item: LinkItemFields, noTitle: string): string {
  return resolveTrayLinkTitle(item) || hostOfAddress(resolveTrayLinkAddress(item)) || noTitle;
}

export function trayLinkAccessibleName(item: LinkItemFields, noTitle: string): string {
  const fileName = (item.fileName ?? "").replace(/\.[^.]*$/, "").trim();
  return fileName || (item.linkTitle ?? "").trim() || shownTrayLinkTitle(item, noTitle) || resolveTrayLinkAddress(item).slice(0, 80) || "링크";
}

// ---- Favicons --------------------------------------------------------------------------------

export function normalizeFaviconHost(host: string | null | undefined): string | null {
  const trimmed = (host ?? "").trim();
  if (!trimmed) return null;
  return trimmed.replace(/^www\./i, "") || trimmed;
}

export function nextFaviconTier(tier: FaviconTier): FaviconTier {
  return tier === "ddg" ? "google" : "failed";
}

export function faviconSrcForTier(host: string, tier: FaviconTier): string {
  const name = encodeURIComponent(normalizeFaviconHost(host) ?? "");
  if (tier === "google") return `${GOOGLE_FAVICON_ORIGIN}/s2/favicons?domain=${name}&sz=64`;
  return `${DDG_FAVICON_ORIGIN}/ip3/${name}.ico`;
}

/** The icon host of a link address (https added when it has no scheme), normalised. */
export function faviconHostOf(address: string): string | null {
  return normalizeFaviconHost(parseWithScheme(address)?.hostname);
}

// ---- Source pills ----------------------------------------------------------------------------

export type PillSource = { url: string; linkTitle?: string };

export function sourcePillLabel(sources: readonly PillSource[], index: number): string {
  const source = sources[index];
  const host = hostOfAddress(source.url);
  const name = host ? (host.length > 16 ? `${host.slice(0, 15)}…` : host) : source.url.slice(0, 16);
  return sources.length > 1 ? `${name} +${sources.length - 1}` : name;
}

export function sourcePillTitle(sources: readonly PillSource[], index: number): string {
  const source = sources[index];
  const base = (source.linkTitle ?? "").trim() || source.url;
  return sources.length > 1 ? `${base} (${index + 1}/${sources.length})` : base;
}
