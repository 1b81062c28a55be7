// The unread dot: it shows while the feed's newest item differs from the stored read mark, goes out
// when marked as viewed, carries an older version's visit time over once, and stays off when the
// feed cannot be read.

import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  LAST_READ_NOTIFICATION_KEY,
  LAST_VIEWED_NOTIFICATION_AT_KEY,
  NotificationsUnreadProvider,
  useNotificationsUnread,
} from "./NotificationsUnreadProvider";

const FEED = "https://feed.example/notices.json";

function feedItem(id: string, date: string) {
  return { id, type: "notice", date, title: `T${id}`, link: "https://example.com/" };
}

function serveFeed(items: unknown[] | null) {
  vi.stubEnv("OMBRELUTE_NOTICES_FEED_URL", FEED);
  const fetchMock = vi.fn(async () => {
    if (!items) throw new TypeError("Load failed");
    return new Response(JSON.stringify(items));
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

async function renderUnread() {
  const hook = renderHook(() => useNotificationsUnread(), { wrapper: NotificationsUnreadProvider });
  await act(async () => {});
  return hook;
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("useNotificationsUnread", () => {
  it("refuses to run outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => renderHook(() => useNotificationsUnread())).toThrow(
      "useNotificationsUnread must be used within NotificationsUnreadProvider",
    );
  });

  it("without a feed address takes the built-in notices, and marking as viewed puts the dot out for good", async () => {
    const fetchMock = vi.fn();
    vi.stubGlobal("fetch", fetchMock);
    const { result, unmount } = await renderUnread();
    expect(result.current.hasUnread).toBe(true);
    expect(fetchMock).not.toHaveBeenCalled();
    act(() => result.current.setHasUnread(true));
    expect(result.current.hasUnread).toBe(true);
    act(() => result.current.setHasUnread(false));
    expect(result.current.hasUnread).toBe(false);
    expect(localStorage.getItem(LAST_READ_NOTIFICATION_KEY)).toBe("2");
    unmount();
    expect((await renderUnread()).result.current.hasUnread).toBe(false);
  });

  it("shows the dot again once the feed's newest item changes", async () => {
    serveFeed([feedItem("1", "2026.04.23"), feedItem("2", "2026.05.01")]);
    localStorage.setItem(LAST_READ_NOTIFICATION_KEY, "2");
    expect((await renderUnread()).result.current.hasUnread).toBe(false);
    serveFeed([feedItem("3", "2026.05.02"), feedItem("2", "2026.05.01")]);
    const { result } = await renderUnread();
    await waitFor(() => expect(result.current.hasUnread).toBe(true));
    expect(result.current.newestId).toBe("3");
    act(() => result.current.markAsViewed());
    expect(result.current.hasUnread).toBe(false);
    expect(localStorage.getItem(LAST_READ_NOTIFICATION_KEY)).toBe("3");
  });

  it("keeps the dot off when the feed cannot be read, and marking does nothing", async () => {
    serveFeed(null);
    const { result } = await renderUnread();
    expect(result.current.hasUnread).toBe(false);
    expect(result.current.newestId).toBeNull();
    act(() => result.current.markAsViewed());
    expect(localStorage.getItem(LAST_READ_NOTIFICATION_KEY)).toBeNull();
    expect(console.warn).toHaveBeenCalledWith("[NotificationsUnreadContext] badge fetch failed", expect.any(TypeError));
  });

  const newestDay = new Date(2026, 4, 1).getTime();
  it.each<[string, string | null, string | null, boolean, string | null, boolean]>([
    // name, stored visit time, stored read mark, dot, read mark after, older key kept
    ["a visit after the newest day marks it read", String(newestDay + 5), null, false, "2", false],
    ["a visit on the newest day's midnight marks it read", String(newestDay), null, false, "2", false],
    ["a visit before the newest day leaves it unread", String(newestDay - 1), null, true, null, false],
    ["a stored read mark wins and the older key stays", String(newestDay + 5), "1", true, "1", true],
    ["a zero time stays", "0", null, true, null, true],
    ["a text that is no number stays", "soon", null, true, null, true],
    ["no older key does nothing", null, null, true, null, false],
  ])("migrates the older visit time: %s", async (_name, viewedAt, readMark, dot, readAfter, kept) => {
    serveFeed([feedItem("1", "2026.04.23"), feedItem("2", "2026.05.01")]);
    if (viewedAt !== null) localStorage.setItem(LAST_VIEWED_NOTIFICATION_AT_KEY, viewedAt);
    if (readMark !== null) localStorage.setItem(LAST_READ_NOTIFICATION_KEY, readMark);
    const { result } = await renderUnread();
    await waitFor(() => expect(result.current.newestId).toBe("2"));
    expect(result.current.hasUnread).toBe(dot);
    expect(localStorage.getItem(LAST_READ_NOTIFICATION_KEY)).toBe(readAfter);
    expect(localStorage.getItem(LAST_VIEWED_NOTIFICATION_AT_KEY) !== null).toBe(kept);
  });
});
