// Reads what a drag from another program carries (a browser link, a page selection, plain text,
// a file manager's files) into one small record, and the rules that put that text into todos and
// memos. Parsing never throws: unreadable types, addresses that do not parse and HTML that the
// parser rejects are skipped.

export type ExternalDropPayload = {
  /** Never empty. */
  text: string;
  /** A normalised http or https address, or null. */
  sourceUrl: string | null;
  /** At most 200 characters, or null. */
  linkTitle: string | null;
};

/** The part of a browser data transfer that reading needs; tests build plain objects of it. */
export type DropDataSource = {
  readonly types: ReadonlyArray<string>;
  getData(format: string): string;
};

const LINK_TITLE_MAX = 200;
const PAGE_URL_SCAN_CHARS = 64_000;
const TITLE_SCAN_CHARS = 48_000;
// A tag longer than this is not looked into: it keeps the tag patterns linear on hostile markup.
const TAG_MAX_CHARS = 2_000;

const TEXT_TYPES = ["text/plain", "text/uri-list", "text/html", "URL", "application/x-moz-url", "text/x-moz-url"];

// Whatever a data transfer says, only its types are read here: during a drag the browser hides the
// data itself.
function typesOf(dt: DropDataSource | null | undefined): string[] {
  try {
    return dt?.types ? Array.from(dt.types) : [];
  } catch {
    return [];
  }
}

/**
 * True when the drag carries a type that text can be read from. A file manager on Linux lists its
 * files' "file://" addresses as "text/uri-list" beside the files themselves; such a list is not
 * readable text, so with files present only the other types count.
 */
export function hasReadableExternalDropTypes(dt: DropDataSource | null | undefined): boolean {
  const types = typesOf(dt);
  const withFiles = types.includes("Files");
  return types.some((type) => TEXT_TYPES.includes(type) && !(withFiles && type === "text/uri-list"));
}

/** A tray takes files as well as readable text. */
export function hasTrayExternalDropTypes(dt: DropDataSource | null | undefined): boolean {
  return hasReadableExternalDropTypes(dt) || typesOf(dt).includes("Files");
}

/** The full form of an http or https address, or null for anything else. */
export function normaliseHttpUrl(text: string | null | undefined): string | null {
  const trimmed = (text ?? "").trim();
  // Only http and https are kept, so anything else need not go through the parser at all.
  if (!/^https?:/i.test(trimmed)) return null;
  try {
    const url = new URL(trimmed);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', nbsp: " " };

/** The few entities that page markup puts in addresses and titles; one pass, so "&amp;lt;" stays "&lt;". */
export function decodeHtmlEntities(text: string): string {
  return text.replace(/&(amp|lt|gt|quot|nbsp);|&#0*39;/gi, (entity, name?: string) =>
    name ? ENTITIES[name.toLowerCase()] : "'",
  );
}

function readType(dt: DropDataSource, type: string): string {
  try {
    const value = dt.getData(type);
    return typeof value === "string" ? value : "";
  } catch {
    return "";
  }
}

export function isBareUrl(text: string): boolean {
  return /^https?:\/\/\S+$/i.test(text.trim());
}

function withoutTrailingSlash(text: string): string {
  const trimmed = text.trim();
  return trimmed.endsWith("/") ? trimmed.slice(0, -1) : trimmed;
}

function sameAddress(a: string, b: string): boolean {
  return withoutTrailingSlash(a) === withoutTrailingSlash(b);
}

/** Record ids, hashes and tokens: never shown as a page title. */
export function isIdLike(text: string): boolean {
  const t = text.trim();
  if (t.length < 10) return false;
  if (/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(t)) return true;
  if (/^[0-9a-f]{14,}$/i.test(t)) return true;
  return /^[A-Za-z0-9_-]{18,}$/.test(t) && /\d/.test(t) && /[a-f]/i.test(t);
}

function cutTitle(text: string): string {
  return text.slice(0, LINK_TITLE_MAX);
}

/** A title value after decoding, or null when it is empty or looks like an id. */
function titleValue(raw: string | null | undefined): string | null {
  if (raw == null) return null;
  const value = decodeHtmlEntities(raw).trim();
  if (!value || isIdLike(value)) return null;
  return cutTitle(value);
}

function collapseWhiteSpace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

// ---------------------------------------------------------------------------------------------
// HTML scanning. Regular expressions only over bounded text, and with bounded repetitions.

type Tag = { name: string; attributes: Array<{ name: string; value: string }> };

function parseAttributes(source: string): Tag["attributes"] {
  const attributes: Tag["attributes"] = [];
  const pattern = /([^\s"'<>\/=]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
  for (const match of source.matchAll(pattern)) {
    attributes.push({ name: match[1].toLowerCase(), value: match[2] ?? match[3] ?? "" });
  }
  return attributes;
}

function tagsNamed(html: string, names: string[]): Tag[] {
  const pattern = new RegExp(`<(${names.join("|")})\\b([^>]{0,${TAG_MAX_CHARS}})>`, "gi");
  return Array.from(html.matchAll(pattern), (match) => ({
    name: match[1].toLowerCase(),
    attributes: parseAttributes(match[2]),
  }));
}

function attributeIndex(tag: Tag, name: string, value?: string): number {
  return tag.attributes.findIndex(
    (attribute) => attribute.name === name && (value === undefined || attribute.value.trim().toLowerCase() === value),
  );
}

/**
 * The values of `valueName` on tags that carry `keyName`=`keyValue`: first the tags where the key
 * comes before the value, then those where it comes after, each in document order.
 */
function keyedValues(tags: Tag[], keyName: string, keyValue: string, valueName: string): string[] {
  const before: string[] = [];
  const after: string[] = [];
  for (const tag of tags) {
    const key = attributeIndex(tag, keyName, keyValue);
    const value = attributeIndex(tag, valueName);
    if (key < 0 || value < 0) continue;
    (key < value ? before : after).push(tag.attributes[value].value);
  }
  return [...before, ...after];
}

/** The normalised address of an HTML text's "SourceURL:" line (Windows clipboard fragments). */
export function pageSourceUrlFromDropHtml(html: string): string | null {
  const match = /\bSourceURL:[ \t]*(\S+)/i.exec(html);
  return match ? normaliseHttpUrl(match[1]) : null;
}

/** The first href whose value is an http or https address. */
function firstHref(html: string): string | null {
  for (const match of html.matchAll(/href\s*=\s*(?:"([^"]*)"|'([^']*)')/gi)) {
    const url = normaliseHttpUrl(decodeHtmlEntities(match[1] ?? match[2] ?? ""));
    if (url) return url;
  }
  return null;
}

/** The page's own address from its "og:url" or canonical link. */
function pageUrlFromMarkup(text: string): string | null {
  const head = text.slice(0, PAGE_URL_SCAN_CHARS);
  const metas = tagsNamed(head, ["meta"]);
  const links = tagsNamed(head, ["link"]);
  const candidates = [
    ...keyedValues(metas, "property", "og:url", "content"),
    ...keyedValues(links, "rel", "canonical", "href"),
  ];
  for (const candidate of candidates) {
    const url = normaliseHttpUrl(decodeHtmlEntities(candidate).trim());
    if (url) return url;
  }
  return null;
}

// ---------------------------------------------------------------------------------------------
// Addresses

/** A URL-list line: its leading address when it starts with one, else the line itself. */
function urlOfLine(line: string): string {
  const match = /^(https?:\/\/\S+)/i.exec(line);
  return match ? match[1] : line;
}

function urlListAddresses(text: string): string[] {
  const urls: string[] = [];
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || line.startsWith("#")) continue;
    const url = normaliseHttpUrl(urlOfLine(line));
    if (url) urls.push(url);
  }
  return urls;
}

/** Several addresses: the first that is not just the dragged text itself. */
function chooseFromUrlList(uriList: string, plain: string): string | null {
  const urls = urlListAddresses(uriList);
  if (urls.length <= 1) return urls[0] ?? null;
  if (!plain || isBareUrl(plain)) return urls[0];
  return urls.find((url) => !sameAddress(url, plain)) ?? urls[0];
}

function firstLine(text: string): string {
  return text.split(/\r?\n/)[0] ?? "";
}

function mozUrlTitle(mozUrl: string): string {
  return (mozUrl.split(/\r?\n/)[1] ?? "").trim();
}

// The search engine's own service hosts: a search results page or its assets are never the
// source a user meant.
const SEARCH_SERVICE_HOST =
  /^(www\.)?(google|gstatic|googleusercontent|googleapis|googleadservices|googlesyndication|googletagmanager|doubleclick)\./i;
const SEARCH_DOMAIN = "google.";

function scoreCandidate(url: string, plain: string): number {
  if (sameAddress(url, plain)) return -100;
  let score = 5;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return score;
  }
  if (parsed.pathname !== "/") score += 4;
  const host = parsed.hostname.toLowerCase();
  if (SEARCH_SERVICE_HOST.test(host)) {
    score -= 6;
    if (host.includes(SEARCH_DOMAIN) && parsed.pathname.startsWith("/search")) score -= 8;
  }
  return score;
}

function deepSearchCandidates(text: string): string[] {
  const found = new Set<string>();
  const add = (value: string | null) => {
    if (value) found.add(value);
  };
  add(pageSourceUrlFromDropHtml(text));
  add(pageUrlFromMarkup(text));
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line && !line.startsWith("#")) add(urlOfLine(line));
  }
  add(firstHref(text));
  for (const match of text.matchAll(/https?:\/\/[^\s<>"')\]]+/gi)) {
    add(match[0].replace(/[.,;:!?)]+$/, ""));
  }
  return [...found];
}

/** When no type names an address directly, the best one found anywhere in the data. */
function deepSearchSourceUrl(dt: DropDataSource, plain: string): string | null {
  let best: { url: string; score: number } | null = null;
  for (const type of typesOf(dt)) {
    const data = readType(dt, type);
    if (!data) continue;
    for (const candidate of deepSearchCandidates(data)) {
      const url = normaliseHttpUrl(candidate);
      if (!url) continue;
      const score = scoreCandidate(url, plain);
      if (!best || score > best.score) best = { url, score };
    }
  }
  return best && best.score > -50 ? best.url : null;
}

// ---------------------------------------------------------------------------------------------
// Titles

function anchorTexts(html: string): Array<{ href: string; text: string }> {
  const anchors: Array<{ href: string; text: string }> = [];
  const opening = new RegExp(`<a\\b([^>]{0,${TAG_MAX_CHARS}})>`, "gi");
  const lower = html.toLowerCase();
  let match: RegExpExecArray | null;
  while ((match = opening.exec(html))) {
    const end = lower.indexOf("</a", opening.lastIndex);
    if (end < 0) break;
    const href = parseAttributes(match[1]).find((attribute) => attribute.name === "href")?.value ?? "";
    const inner = html.slice(opening.lastIndex, end).replace(/<[^>]*>/g, " ");
    anchors.push({ href: decodeHtmlEntities(href).trim(), text: collapseWhiteSpace(decodeHtmlEntities(inner)) });
    opening.lastIndex = end;
  }
  return anchors;
}

function titleFromMarkup(fragment: string, sourceUrl: string | null): string | null {
  const html = fragment.slice(0, TITLE_SCAN_CHARS);
  const metas = tagsNamed(html, ["meta"]);
  const firstTitle = (values: string[]) => {
    for (const value of values) {
      const title = titleValue(value);
      if (title) return title;
    }
    return null;
  };
  const ogTitle = firstTitle(keyedValues(metas, "property", "og:title", "content"));
  if (ogTitle) return ogTitle;

  const titleElement = /<title\b[^>]{0,2000}>([^<]*)<\/title>/i.exec(html);
  if (titleElement) {
    const text = collapseWhiteSpace(decodeHtmlEntities(titleElement[1]));
    if (text && !isBareUrl(text) && text.length < 400 && !isIdLike(text)) return cutTitle(text);
  }
  for (const name of ["title", "application-name", "twitter:title"]) {
    const title = firstTitle(keyedValues(metas, "name", name, "content"));
    if (title) return title;
  }

  const anchors = anchorTexts(html).filter(
    (anchor) => anchor.text && !isBareUrl(anchor.text) && !isIdLike(anchor.text),
  );
  if (sourceUrl) {
    const own = anchors.find((anchor) => normaliseHttpUrl(anchor.href) === sourceUrl);
    if (own) return cutTitle(own.text);
  }
  let longest: string | null = null;
  for (const anchor of anchors) {
    if (anchor.text.length >= 2 && anchor.text.length > (longest?.length ?? 0)) longest = anchor.text;
  }
  return longest ? cutTitle(longest) : null;
}

function titleFromParsedDocument(html: string): string | null {
  if (typeof DOMParser === "undefined") return null;
  try {
    const doc = new DOMParser().parseFromString(html, "text/html");
    const meta = (selector: string) => doc.querySelector(selector)?.getAttribute("content") ?? null;
    for (const value of [
      meta('meta[property="og:title"]'),
      meta('meta[name="twitter:title"]'),
      meta('meta[name="title"]'),
    ]) {
      const title = titleValue(value);
      if (title) return title;
    }
    const title = collapseWhiteSpace(doc.querySelector("title")?.textContent ?? "");
    if (title && !isBareUrl(title) && !isIdLike(title)) return cutTitle(title);
  } catch {
    // A fragment the parser rejects simply has no title.
  }
  return null;
}

// ---------------------------------------------------------------------------------------------

/** What a drag from another program means as text, or null when it holds no text or address. */
export function parseExternalDrop(dt: DropDataSource | null | undefined): ExternalDropPayload | null {
  if (!dt) return null;
  const plain = readType(dt, "text/plain").replace(/\r\n/g, "\n").trimEnd().trim();
  const uriList = readType(dt, "text/uri-list");
  const html = readType(dt, "text/html");
  const url = readType(dt, "URL");
  // Firefox names its address-and-title type differently on Linux; some programs send it as UTF-16
  // that arrives with stray NUL characters.
  const mozUrl = (readType(dt, "application/x-moz-url") || readType(dt, "text/x-moz-url")).replace(/\u0000/g, "");

  const candidates = [
    () => chooseFromUrlList(uriList, plain),
    () => (html ? pageSourceUrlFromDropHtml(html) : null),
    () => (html ? firstHref(html) : null),
    () => normaliseHttpUrl(url),
    () => normaliseHttpUrl(firstLine(mozUrl)),
    () => (isBareUrl(plain) ? normaliseHttpUrl(plain) : null),
  ];
  let sourceUrl: string | null = null;
  for (const candidate of candidates) {
    sourceUrl = candidate();
    if (sourceUrl) break;
  }
  if (!sourceUrl) sourceUrl = deepSearchSourceUrl(dt, plain);

  const text = plain || mozUrlTitle(mozUrl) || sourceUrl || "";
  if (!text) return null;

  let linkTitle: string | null = null;
  if (html) linkTitle = titleFromMarkup(html, sourceUrl) ?? titleFromParsedDocument(html);
  if (!linkTitle) {
    const title = mozUrlTitle(mozUrl);
    if (title && !isIdLike(title)) linkTitle = cutTitle(title);
  }
  if (!linkTitle && plain && sourceUrl && !sameAddress(plain, sourceUrl) && !isBareUrl(plain) && !isIdLike(plain)) {
    linkTitle = cutTitle(plain);
  }
  return { text, sourceUrl, linkTitle };
}

// ---------------------------------------------------------------------------------------------
// Placing dropped text

function clampOffset(offset: number, text: string): number {
  return Math.min(Math.max(Math.floor(offset), 0), text.length);
}

/** A todo is one line: the dropped text with its white space runs made single blanks. */
export function externalPayloadTextForTodo(payload: ExternalDropPayload): string {
  return collapseWhiteSpace(payload.text);
}

/** A memo keeps the text and names where it came from, unless the text already does. */
export function externalPayloadToNoteContent(payload: ExternalDropPayload): string {
  const text = payload.text.trim();
  const source = (payload.sourceUrl ?? "").trim();
  if (!source) return text;
  if (!text || text === source) return source;
  if (text.includes(source)) return text;
  return `${text}\n\n${source}`;
}

export function insertTodoDropText(current: string, text: string, offset: number | null, hasCaret: boolean): string {
  const insert = collapseWhiteSpace(text);
  if (!insert) return current;
  if (hasCaret && offset !== null) {
    const at = clampOffset(offset, current);
    return current.slice(0, at) + insert + current.slice(at);
  }
  const base = current.trimEnd();
  return base ? `${base} ${insert}` : insert;
}

export function insertMemoDropChunk(current: string, chunk: string, offset: number | null, hasCaret: boolean): string {
  if (!chunk.trim()) return current;
  if (hasCaret && offset !== null) {
    const at = clampOffset(offset, current);
    return current.slice(0, at) + chunk + current.slice(at);
  }
  const base = current.trimEnd();
  return base ? `${base}\n\n${chunk}` : chunk;
}
