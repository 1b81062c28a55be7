// The feed's reading rules: which items survive normalisation (and which links they keep), which
// language an item shows, how dates read, which item is the newest, and how the fetch fails.

import { afterEach, describe, expect, it, vi } from "vitest";
import {
  FALLBACK_RAW_NOTIFICATIONS,
  FEED_MAX_CHARS,
  fetchNotificationsFromRemote,
  getNotificationsRemoteUrl,
  newestNotificationId,
  normalizeNotification,
  normalizeNotificationsPayload,
  parseNotificationDate,
  resolveNotificationsForLocale,
  type RawNotification,
} from "./notificationsFeed";

const en = { title: "Hello", content: "Body", link: "https://example.com/en" };
const ko = { title: "안녕", content: "본문", link: "https://example.com/ko" };

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("normalizeNotification", () => {
  it.each<[string, unknown, unknown]>([
    ["not an object", "x", null],
    ["an array", [], null],
    ["no id", { type: "notice", date: "2026.04.23", ...en }, null],
    ["a blank id", { id: "  ", type: "notice", date: "2026.04.23", ...en }, null],
    ["an unknown type", { id: "1", type: "poll", date: "2026.04.23", ...en }, null],
    ["a blank date", { id: "1", type: "notice", date: " ", ...en }, null],
    ["a non-finite numeric id", { id: Number.NaN, type: "notice", date: "d", ...en }, null],
    [
      "a numeric id, trimmed date and flat content for both languages",
      { id: 7, type: "notice", date: " 2026.05.01 ", title: " T ", content: 3, link: " https://a.example/x " },
      {
        id: "7",
        type: "notice",
        date: "2026.05.01",
        locales: {
          ko: { title: "T", content: "", link: "https://a.example/x" },
          en: { title: "T", content: "", link: "https://a.example/x" },
        },
      },
    ],
    [
      "locales, keeping only the valid language",
      { id: "2", type: "notice", date: "d", locales: { en, ko: { content: "no title", link: "https://x.example" } } },
      { id: "2", type: "notice", date: "d", locales: { en } },
    ],
    [
      "locales all without a title, falling back to the flat form",
      { id: "3", type: "notice", date: "d", locales: { en: { link: "https://x.example" } }, ...ko },
      { id: "3", type: "notice", date: "d", locales: { ko, en: ko } },
    ],
    ["a notice without a link", { id: "4", type: "notice", date: "d", title: "T" }, null],
    [
      "vote options: texts, objects with and without links, and the unusable ones",
      {
        id: "5",
        type: "vote",
        date: "d",
        title: "Pick",
        options: [" A ", "  ", 3, { label: " B " }, { id: "c", label: "C", link: " https://c.example " }, { id: "d" }, { id: "e", label: "E", link: "" }],
      },
      {
        id: "5",
        type: "vote",
        date: "d",
        locales: {
          ko: { title: "Pick", content: "", options: ["A", "B", { id: "c", label: "C", link: "https://c.example" }, { id: "e", label: "E" }] },
          en: { title: "Pick", content: "", options: ["A", "B", { id: "c", label: "C", link: "https://c.example" }, { id: "e", label: "E" }] },
        },
      },
    ],
    ["a vote without usable options", { id: "6", type: "vote", date: "d", title: "T", options: [" ", {}] }, null],
  ])("%s", (_name, input, expected) => {
    expect(normalizeNotification(input)).toEqual(expected);
  });

  // Nobody signs the feed: an address that would open a file, run script or reach a share is no link.
  it.each(["file:///etc/passwd", "javascript:alert(1)", "smb://server/share", "JAVASCRIPT:alert(1)", "data:text/html,x", "//example.com", "https://"])(
    "drops the link %s",
    (link) => {
      expect(normalizeNotification({ id: "1", type: "notice", date: "d", title: "T", link })).toBeNull();
      const vote = normalizeNotification({ id: "2", type: "vote", date: "d", title: "T", options: [{ id: "a", label: "A", link }] });
      expect(vote?.locales.en).toEqual({ title: "T", content: "", options: [{ id: "a", label: "A" }] });
    },
  );

  it("keeps http and https links", () => {
    for (const link of ["http://example.com/a", "HTTPS://example.com/b?c=1"]) {
      const item = normalizeNotification({ id: "1", type: "notice", date: "d", title: "T", link });
      expect(item?.locales.en).toMatchObject({ link });
    }
  });
});

describe("normalizeNotificationsPayload", () => {
  const item = { id: "1", type: "notice", date: "d", ...en };
  it.each<[string, unknown, number]>([
    ["an array", [item, { id: "" }], 1],
    ["an object with items", { items: [item, item] }, 2],
    ["an object without items", { notices: [item] }, 0],
    ["a text", "x", 0],
    ["null", null, 0],
  ])("reads %s", (_name, payload, count) => {
    expect(normalizeNotificationsPayload(payload)).toHaveLength(count);
  });
});

describe("resolveNotificationsForLocale", () => {
  const items: RawNotification[] = [
    { id: "both", type: "notice", date: "d", locales: { ko, en } },
    { id: "ko-only", type: "notice", date: "d", locales: { ko } },
    { id: "en-only", type: "notice", date: "d", locales: { en } },
    { id: "none", type: "notice", date: "d", locales: {} },
  ];
  it.each<["en" | "ko", string[]]>([
    ["en", ["Hello", "안녕", "Hello"]],
    ["ko", ["안녕", "안녕", "Hello"]],
  ])("in %s takes that language, else Korean, else English, and leaves out an empty item", (locale, titles) => {
    const resolved = resolveNotificationsForLocale(items, locale);
    expect(resolved.map((entry) => entry.id)).toEqual(["both", "ko-only", "en-only"]);
    expect(resolved.map((entry) => entry.title)).toEqual(titles);
    expect(resolved[0]).toEqual({ id: "both", type: "notice", date: "d", ...(locale === "en" ? en : ko) });
  });
});

describe("parseNotificationDate", () => {
  it.each<[string, [number, number, number] | null]>([
    ["2026.04.23", [2026, 4, 23]],
    ["2026/4/3", [2026, 4, 3]],
    [" 2026 - 05 - 01 ", [2026, 5, 1]],
    ["2026.04.23.", [2026, 4, 23]],
    ["1970.1.1", [1970, 1, 1]],
    ["2024.02.29", [2024, 2, 29]],
    ["2026.02.30", null],
    ["2025.02.29", null],
    ["1969.12.31", null],
    ["2026.13.01", null],
    ["2026.00.10", null],
    ["2026.04.32", null],
    ["2026.04", null],
    ["2026.04.23.1", null],
    ["2026.4a.3", null],
    ["2026.1e1.3", null],
    ["", null],
  ])("reads %j", (text, day) => {
    expect(parseNotificationDate(text)).toBe(day ? new Date(day[0], day[1] - 1, day[2]).getTime() : null);
  });
});

describe("newestNotificationId", () => {
  it.each<[string, { id: string; date: string }[], string | null]>([
    ["the later date, in either order", [{ id: "1", date: "2026.05.01" }, { id: "2", date: "2026.04.23" }], "1"],
    ["the later date, reversed", [{ id: "2", date: "2026.04.23" }, { id: "1", date: "2026.05.01" }], "1"],
    ["the greater numeric id on one date", [{ id: "9", date: "2026.04.23" }, { id: "10", date: "2026.04.23" }], "10"],
    ["a number over a word", [{ id: "news", date: "2026.04.23" }, { id: "1", date: "2026.04.23" }], "1"],
    ["the earlier one on a full tie", [{ id: "a", date: "2026.04.23" }, { id: "b", date: "2026.04.23" }], "a"],
    ["a dated item over an impossible date", [{ id: "5", date: "2026.02.30" }, { id: "1", date: "2026.01.01" }], "1"],
    ["none for blank ids", [{ id: " ", date: "2026.04.23" }], null],
    ["none for no items", [], null],
  ])("is %s", (_name, items, newest) => {
    expect(newestNotificationId(items)).toBe(newest);
  });

  it("is the built-in notice when no feed address is compiled in", () => {
    expect(getNotificationsRemoteUrl()).toBeNull();
    expect(newestNotificationId(FALLBACK_RAW_NOTIFICATIONS)).toBe("2");
  });
});

describe("built-in notices", () => {
  it("are a poll and a notice about this program, in both languages", () => {
    expect(normalizeNotificationsPayload(FALLBACK_RAW_NOTIFICATIONS)).toEqual(FALLBACK_RAW_NOTIFICATIONS);
    const [vote, notice] = FALLBACK_RAW_NOTIFICATIONS;
    expect(vote.type === "vote" && vote.locales.en?.options.map((option) => typeof option === "object" && option.id)).toEqual([
      "quick_capture",
      "ai_clipper",
      "notion_widget",
    ]);
    expect(notice.type === "notice" && Object.keys(notice.locales)).toEqual(["ko", "en"]);
  });
});

describe("fetchNotificationsFromRemote", () => {
  function answer(body: string, init: ResponseInit = {}) {
    const fetchMock = vi.fn(async () => new Response(body, init));
    vi.stubGlobal("fetch", fetchMock);
    vi.spyOn(console, "info").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    return fetchMock;
  }

  it("adds a cache breaker, disables the cache and answers the normalised items", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1234);
    const fetchMock = answer(JSON.stringify({ items: [{ id: 1, type: "notice", date: "d", ...en }] }));
    await expect(fetchNotificationsFromRemote("https://feed.example/n.json?dl=1")).resolves.toHaveLength(1);
    await fetchNotificationsFromRemote("https://feed.example/n.json");
    expect(fetchMock.mock.calls).toEqual([
      ["https://feed.example/n.json?dl=1&t=1234", { cache: "no-store" }],
      ["https://feed.example/n.json?t=1234", { cache: "no-store" }],
    ]);
  });

  it.each<[string, string, ResponseInit, string]>([
    ["a failed answer", "[]", { status: 404 }, "notifications fetch failed: HTTP 404"],
    ["no usable item", JSON.stringify([{ id: "1" }]), {}, "notifications payload empty or invalid"],
    ["an oversized answer", " ".repeat(FEED_MAX_CHARS + 1), {}, "notifications payload too large"],
  ])("rejects %s and warns", async (_name, body, init, message) => {
    answer(body, init);
    await expect(fetchNotificationsFromRemote("https://feed.example/n.json")).rejects.toThrow(message);
    expect(console.warn).toHaveBeenCalledWith("[notifications] fetch/parse error", expect.any(Error));
  });

  it("reads the compiled-in address trimmed", () => {
    vi.stubEnv("OMBRELUTE_NOTICES_FEED_URL", "  https://feed.example/n.json ");
    expect(getNotificationsRemoteUrl()).toBe("https://feed.example/n.json");
  });
});
