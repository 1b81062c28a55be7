// The "What's new" feed: a static JSON file whose address is a build setting
// (OMBRELUTE_NOTICES_FEED_URL), empty by default; then the built-in notices below stand in for it.
// Nobody signs the feed, so every link it carries is kept only when it is an http or https address,
// and every text is shown as text by the notices view.

import type { LocaleCode } from "@/core/i18n/locales";

export type VoteOption = string | { id: string; label: string; link?: string };

export type NoticeContent = { title: string; content: string; link: string };
export type VoteContent = { title: string; content: string; options: VoteOption[] };

export type RawNotification =
  | { id: string; type: "notice"; date: string; locales: Partial<Record<LocaleCode, NoticeContent>> }
  | { id: string; type: "vote"; date: string; locales: Partial<Record<LocaleCode, VoteContent>> };

export type ResolvedNotification =
  | ({ id: string; type: "notice"; date: string } & NoticeContent)
  | ({ id: string; type: "vote"; date: string } & VoteContent);

/** The most of a feed answer that is read; a larger one is refused before it is parsed. */
export const FEED_MAX_CHARS = 512 * 1024;

const FEED_LANGUAGES: readonly LocaleCode[] = ["ko", "en"];

export const FALLBACK_RAW_NOTIFICATIONS: readonly RawNotification[] = Object.freeze([
  {
    id: "1",
    type: "vote",
    date: "2026.04.23",
    locales: {
      ko: {
        title: "다음에 무엇을 만들까요?",
        content: "옴브렐루트에 가장 먼저 들어왔으면 하는 기능을 골라 주세요.\\n한 번만 누르면 됩니다.",
        options: [
          { id: "quick_capture", label: "빠른 기록 — 단축키 하나로 패널에 바로 메모" },
          { id: "ai_clipper", label: "스마트 클리퍼 — 끌어 놓은 글을 요약해 트레이에 보관" },
          { id: "notion_widget", label: "노트 위젯 — 통합 보드의 노트를 패널에서 바로 편집" },
        ],
      },
      en: {
        title: "What should we build next?",
        content: "Pick the feature you would most like to see in Ombrelute.\\nOne click is all it takes.",
        options: [
          { id: "quick_capture", label: "Quick capture — one shortcut drops a memo into the panel" },
          { id: "ai_clipper", label: "Smart clipper — dropped text summarised into a tray" },
          { id: "notion_widget", label: "Note widget — edit board notes right in the panel" },
        ],
      },
    },
  },
  {
    id: "2",
    type: "notice",
    date: "2026.04.23",
    locales: {
      ko: {
        title: "옴브렐루트 1.2.0 업데이트",
        content: "**트레이**에 파일과 링크를 끌어다 놓을 수 있습니다.\\n통합 보드에서 받은편지함과 일정표를 함께 볼 수 있습니다.",
        link: "https://ombrelute.app/releases/1.2.0",
      },
      en: {
        title: "Ombrelute 1.2.0 is here",
        content: "Drop files and links straight into **trays**.\\nThe integrated board now shows the inbox and the day planner side by side.",
        link: "https://ombrelute.app/releases/1.2.0",
      },
    },
  },
]);

/** The compiled-in feed address, trimmed, or null when the build named none. */
export function getNotificationsRemoteUrl(): string | null {
  const url = (process.env.OMBRELUTE_NOTICES_FEED_URL ?? "").trim();
  return url || null;
}

/** The trimmed address when it is an http or https address with a host, else null. */
export function safeNoticeLink(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const link = value.trim();
  if (!link) return null;
  try {
    const url = new URL(link);
    if ((url.protocol !== "http:" && url.protocol !== "https:") || !url.hostname) return null;
  } catch {
    return null;
  }
  return link;
}

export function isVoteOptionObject(option: VoteOption): option is { id: string; label: string; link?: string } {
  return typeof option === "object" && option !== null;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function trimmedText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function normalizeOption(value: unknown): VoteOption | null {
  if (typeof value === "string") return value.trim() || null;
  if (!isRecord(value)) return null;
  const id = trimmedText(value.id);
  const label = trimmedText(value.label);
  if (!label) return null;
  if (!id) return label;
  const link = safeNoticeLink(value.link);
  return link ? { id, label, link } : { id, label };
}

function normalizeContent(type: "notice" | "vote", source: Record<string, unknown>): NoticeContent | VoteContent | null {
  const title = trimmedText(source.title);
  if (!title) return null;
  const content = typeof source.content === "string" ? source.content : "";
  if (type === "notice") {
    const link = safeNoticeLink(source.link);
    return link ? { title, content, link } : null;
  }
  const options = Array.isArray(source.options)
    ? source.options.map(normalizeOption).filter((option): option is VoteOption => option !== null)
    : [];
  return options.length > 0 ? { title, content, options } : null;
}

/** One feed item in its normalised form, or null when it is not a usable item. */
export function normalizeNotification(value: unknown): RawNotification | null {
  if (!isRecord(value)) return null;
  const id =
    typeof value.id === "number" && Number.isFinite(value.id) ? String(value.id) : trimmedText(value.id);
  const type = value.type;
  const date = trimmedText(value.date);
  if (!id || (type !== "vote" && type !== "notice") || !date) return null;
  const locales: Partial<Record<LocaleCode, NoticeContent | VoteContent>> = {};
  if (isRecord(value.locales)) {
    for (const language of FEED_LANGUAGES) {
      const source = value.locales[language];
      const content = isRecord(source) ? normalizeContent(type, source) : null;
      if (content) locales[language] = content;
    }
  }
  if (Object.keys(locales).length === 0) {
    const flat = normalizeContent(type, value);
    if (!flat) return null;
    locales.ko = flat;
    locales.en = flat;
  }
  return { id, type, date, locales } as RawNotification;
}

/** The normalised items of a parsed feed: an array, or an object whose "items" is one. */
export function normalizeNotificationsPayload(payload: unknown): RawNotification[] {
  const items = Array.isArray(payload) ? payload : isRecord(payload) && Array.isArray(payload.items) ? payload.items : [];
  return items.map(normalizeNotification).filter((item): item is RawNotification => item !== null);
}

export async function fetchNotificationsFromRemote(url: string): Promise<RawNotification[]> {
  try {
    console.info("[notifications] fetching");
    const address = `${url}${url.includes("?") ? "&" : "?"}t=${Date.now()}`;
    const response = await fetch(address, { cache: "no-store" });
    if (!response.ok) throw new Error(`notifications fetch failed: HTTP ${response.status}`);
    console.info("[notifications] response");
    const declared = Number(response.headers.get("content-length"));
    if (declared > FEED_MAX_CHARS) throw new Error("notifications payload too large");
    const text = await response.text();
    if (text.length > FEED_MAX_CHARS) throw new Error("notifications payload too large");
    const items = normalizeNotificationsPayload(JSON.parse(text));
    console.info("[notifications] parsed");
    if (items.length === 0) throw new Error("notifications payload empty or invalid");
    return items;
  } catch (error) {
    console.warn("[notifications] fetch/parse error", error);
    throw error;
  }
}

/** The items in the given language, else Korean, else English, else any language present. */
export function resolveNotificationsForLocale(
  items: readonly RawNotification[],
  locale: LocaleCode,
): ResolvedNotification[] {
  const resolved: ResolvedNotification[] = [];
  for (const item of items) {
    const locales = item.locales as Partial<Record<string, NoticeContent | VoteContent>>;
    const content =
      locales[locale] ?? locales.ko ?? locales.en ?? Object.values(locales).find((entry) => entry !== undefined);
    if (!content) continue;
    resolved.push({ id: item.id, type: item.type, date: item.date, ...content } as ResolvedNotification);
  }
  return resolved;
}

/**
 * The local midnight, in milliseconds, of a feed date such as "2026.04.23", "2026/4/3" or
 * "2026-04-23"; null for anything that is not a real calendar day in 1970 or later.
 */
export function parseNotificationDate(text: string): number | null {
  const parts = text
    .trim()
    .replace(/[.\s/]/g, "-")
    .split("-")
    .filter((part) => part !== "");
  if (parts.length !== 3 || !parts.every((part) => /^\d{1,9}$/.test(part))) return null;
  const [year, month, day] = parts.map(Number);
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return null;
  const midnight = new Date(year, month - 1, day);
  if (midnight.getFullYear() !== year || midnight.getMonth() !== month - 1 || midnight.getDate() !== day) return null;
  return midnight.getTime();
}

function numericId(id: string): number {
  const value = Number(id.trim());
  return Number.isFinite(value) ? value : Number.NEGATIVE_INFINITY;
}

/** The id of the newest item: latest date, then greatest numeric id, then the earliest in the list. */
export function newestNotificationId(items: readonly { id: string; date: string }[]): string | null {
  let newest: { id: string; date: number; numeric: number } | null = null;
  for (const item of items) {
    const id = item.id.trim();
    if (!id) continue;
    const candidate = { id, date: parseNotificationDate(item.date) ?? 0, numeric: numericId(id) };
    if (
      !newest ||
      candidate.date > newest.date ||
      (candidate.date === newest.date && candidate.numeric > newest.numeric)
    ) {
      newest = candidate;
    }
  }
  return newest?.id ?? null;
}

/** The date value of the item with this id, or null. */
export function notificationDateOf(items: readonly { id: string; date: string }[], id: string): number | null {
  const item = items.find((entry) => entry.id.trim() === id);
  return item ? parseNotificationDate(item.date) : null;
}
