// The direct transport: the exact request a configured build posts, the cache token it keeps, no
// request at all from a build without a destination, the common properties, and the once-only
// marks of the page view, the day's session start and the install event.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  APP_INSTALL_SENT_KEY,
  INSTALL_DATE_KEY,
  UMAMI_CACHE_KEY,
  commonAnalyticsProps,
  recordAppInstallOnce,
  recordPageviewWithFallback,
  recordSessionStartOnce,
  sendAnalyticsEvent,
  sendUmamiEventDirect,
  sendUmamiPageviewDirect,
} from "./analyticsTransport";
import { TEST_ENDPOINT, TEST_WEBSITE_ID, sentEvents, stubCollectEndpoint, stubFetch } from "./testing/collectEndpoint";

function goTo(path: string): void {
  window.history.replaceState(null, "", path);
}

beforeEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  goTo("/");
  document.title = "Ombrelute";
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the direct post", () => {
  it("sends the event as one JSON request with the service's headers, kept alive past the page", async () => {
    const fetchMock = stubCollectEndpoint({ ok: true, json: { cache: "token-1" } });
    goTo("/notifications?from=tray");

    await expect(sendUmamiEventDirect("click_header_more", { enabled: true, skipped: undefined })).resolves.toBe(true);

    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(TEST_ENDPOINT);
    expect(init.method).toBe("POST");
    expect(init.keepalive).toBe(true);
    expect(init.headers).toEqual({
      "Content-Type": "application/json",
      "x-umami-website-id": TEST_WEBSITE_ID,
      "x-umami-hostname": "localhost",
    });
    expect(init.body).toBe(
      JSON.stringify({
        type: "event",
        payload: {
          website: TEST_WEBSITE_ID,
          hostname: "localhost",
          url: "/notifications?from=tray",
          title: "Ombrelute",
          name: "click_header_more",
          data: { enabled: true },
        },
      }),
    );
    expect(window.sessionStorage.getItem(UMAMI_CACHE_KEY)).toBe("token-1");
  });

  it("carries the stored cache token, and an answer without one leaves it as it was", async () => {
    window.sessionStorage.setItem(UMAMI_CACHE_KEY, "token-0");
    const fetchMock = stubCollectEndpoint({ ok: true, json: { ok: true } });

    await sendUmamiEventDirect("click_go_to_today");

    expect((fetchMock.mock.calls[0][1].headers as Record<string, string>)["x-umami-cache"]).toBe("token-0");
    expect(sentEvents(fetchMock)[0].payload).not.toHaveProperty("data");
    expect(window.sessionStorage.getItem(UMAMI_CACHE_KEY)).toBe("token-0");
  });

  it.each([
    ["a refused post", { ok: false, json: {} }, false],
    ["a network failure", "network-error" as const, false],
    ["a success whose answer is not JSON", { ok: true }, true],
  ])("answers %s with %s and never rejects", async (_name, answer, expected) => {
    stubCollectEndpoint(answer);
    await expect(sendUmamiEventDirect("click_header_hide")).resolves.toBe(expected);
    await expect(sendUmamiPageviewDirect()).resolves.toBe(expected);
  });

  it("posts a page view with the screen and the language and no event name", async () => {
    const fetchMock = stubCollectEndpoint();
    goTo("/integrated-board");
    await sendUmamiPageviewDirect();
    expect(sentEvents(fetchMock)[0].payload).toEqual({
      website: TEST_WEBSITE_ID,
      hostname: "localhost",
      url: "/integrated-board",
      title: "Ombrelute",
      screen: `${window.screen.width}x${window.screen.height}`,
      language: navigator.language,
    });
  });
});

describe("a build without a destination", () => {
  it.each([
    ["no endpoint", "", TEST_WEBSITE_ID],
    ["no website", TEST_ENDPOINT, ""],
    ["blanks only", "  ", "  "],
  ])("with %s sends nothing at all, and the marks still behave", async (_name, endpoint, websiteId) => {
    const fetchMock = stubFetch();
    vi.stubEnv("OMBRELUTE_ANALYTICS_ENDPOINT", endpoint);
    vi.stubEnv("OMBRELUTE_ANALYTICS_WEBSITE_ID", websiteId);
    window.localStorage.setItem(INSTALL_DATE_KEY, new Date().toISOString());

    sendAnalyticsEvent("click_header_more");
    recordSessionStartOnce();
    recordAppInstallOnce();
    await recordPageviewWithFallback();
    await expect(sendUmamiEventDirect("click_header_more")).resolves.toBe(false);

    expect(fetchMock).not.toHaveBeenCalled();
    const today = new Date().toISOString().slice(0, 10);
    expect(window.localStorage.getItem(`om_analytics_session_${today}`)).toBe("1");
    expect(window.localStorage.getItem(APP_INSTALL_SENT_KEY)).toBe("1");
    // A page view counts once it was sent, and it never was.
    expect(window.sessionStorage.getItem("om_umami_pageview_/")).toBeNull();
  });
});

describe("the common properties", () => {
  it.each([
    ["ko", "en-US", "ko"],
    ["en", "ko-KR", "en"],
    [null, "ko-KR", "ko"],
    [null, "KO", "ko"],
    [null, "en-US", "en"],
    [null, "ja-JP", "en"],
    ["fr", "ko", "ko"],
  ])("stored language %s with the browser in %s reports %s", (stored, browser, expected) => {
    if (stored) window.localStorage.setItem("ombrelute-locale", stored);
    vi.spyOn(navigator, "language", "get").mockReturnValue(browser);
    expect(commonAnalyticsProps()).toEqual({ app_version: "1.4.5", locale: expected, channel: "linux" });
  });

  it("come first, and the event's own win on a clash and drop undefined values", () => {
    const fetchMock = stubCollectEndpoint();
    window.localStorage.setItem("ombrelute-locale", "ko");
    sendAnalyticsEvent("toggle_memo_widget", { enabled: false, channel: "own", left: undefined });
    const data = sentEvents(fetchMock)[0].data!;
    expect(Object.keys(data)).toEqual(["app_version", "locale", "channel", "enabled"]);
    expect(data).toEqual({ app_version: "1.4.5", locale: "ko", channel: "own", enabled: false });
  });
});

describe("once-only records", () => {
  it("posts the page view once per path and session, marking it only once it was sent", async () => {
    const fetchMock = stubCollectEndpoint({ ok: false });
    await recordPageviewWithFallback();
    expect(window.sessionStorage.getItem("om_umami_pageview_/")).toBeNull();

    fetchMock.mockResolvedValue({ ok: true, json: async () => ({}) });
    await recordPageviewWithFallback();
    await recordPageviewWithFallback();
    goTo("/notifications");
    await recordPageviewWithFallback();

    expect(sentEvents(fetchMock).map((event) => event.payload.url)).toEqual(["/", "/", "/notifications"]);
    expect(window.sessionStorage.getItem("om_umami_pageview_/")).toBe("1");
  });

  it("sends one session start per UTC day, from the panel only", () => {
    const fetchMock = stubCollectEndpoint();
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-01T23:59:00Z"));
    goTo("/integrated-board");
    recordSessionStartOnce();
    goTo("/");
    recordSessionStartOnce();
    recordSessionStartOnce();
    vi.setSystemTime(new Date("2026-03-02T00:00:30Z"));
    recordSessionStartOnce();

    expect(sentEvents(fetchMock).map((event) => event.name)).toEqual(["session_start", "session_start"]);
    expect(sentEvents(fetchMock)[0].data).toEqual({ app_version: "1.4.5", locale: expect.any(String), channel: "linux" });
    expect(window.localStorage.getItem("om_analytics_session_2026-03-01")).toBe("1");
    expect(window.localStorage.getItem("om_analytics_session_2026-03-02")).toBe("1");
  });

  it("sends the install event once, only after the install date exists and never from the board", () => {
    const fetchMock = stubCollectEndpoint();
    recordAppInstallOnce();
    window.localStorage.setItem(INSTALL_DATE_KEY, "2026-03-01T10:00:00.000Z");
    goTo("/integrated-board/");
    recordAppInstallOnce();
    goTo("/");
    recordAppInstallOnce();
    recordAppInstallOnce();
    expect(sentEvents(fetchMock).map((event) => event.name)).toEqual(["app_install"]);
  });

  it("sends nothing when its mark cannot be stored, so a send is never repeated", () => {
    const fetchMock = stubCollectEndpoint();
    window.localStorage.setItem(INSTALL_DATE_KEY, "2026-03-01T10:00:00.000Z");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    recordSessionStartOnce();
    recordAppInstallOnce();
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
