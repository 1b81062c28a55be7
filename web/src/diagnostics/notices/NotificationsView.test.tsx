// The "What's new" view: notice texts shown as text with only bold runs and line breaks read, the
// fallback banner on a failed feed, links opened only when they are web addresses, polls answered
// in place, the read mark set on opening, and what is reported to the analytics.

import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { LAST_READ_NOTIFICATION_KEY, NotificationsUnreadProvider, useNotificationsUnread } from "../NotificationsUnreadProvider";
import { NotificationsView, openNoticeLink } from "./NotificationsView";
import { NotificationContent, VoteOptionLabel } from "./NotificationText";

const trackers = vi.hoisted(() => ({
  trackViewNotification: vi.fn(),
  trackPollClick: vi.fn(),
  trackClickLink: vi.fn(),
}));
vi.mock("@/diagnostics/analytics/useAnalytics", () => ({ useAnalytics: () => trackers }));

const FEED = "https://feed.example/notices.json";

function serveFeed(items: unknown[] | "offline") {
  vi.stubEnv("OMBRELUTE_NOTICES_FEED_URL", FEED);
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => {
      if (items === "offline") throw new TypeError("Load failed");
      return new Response(JSON.stringify(items));
    }),
  );
}

function Dot() {
  return <output data-testid="dot">{String(useNotificationsUnread().hasUnread)}</output>;
}

const outerClick = vi.fn();

async function renderView(callbacks = { onBack: vi.fn(), onHideWindow: vi.fn() }) {
  const view = render(
    <I18nProvider>
      <NotificationsUnreadProvider>
        <Dot />
        <div onClick={outerClick}>
          <NotificationsView {...callbacks} />
        </div>
      </NotificationsUnreadProvider>
    </I18nProvider>,
  );
  await act(async () => {});
  return { ...view, callbacks };
}

let openSpy: MockInstance<typeof window.open>;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  openSpy = vi.spyOn(window, "open").mockImplementation(() => null);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  for (const tracker of Object.values(trackers)) tracker.mockClear();
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("NotificationContent", () => {
  it.each<[string, string, string]>([
    ["a written backslash-n and a bold word", "first\\n**second**", "first<br><strong>second</strong>"],
    ["written \\r\\n and \\r, and real line breaks", "a\\r\\nb\\rc\nd\r\ne", "a<br>b<br>c<br>d<br>e"],
    ["several bold runs", "**a** and **b**", "<strong>a</strong> and <strong>b</strong>"],
    ["asterisks that are no bold run", "** x * y ** z ****", "** x * y <strong> z </strong>**"],
    ["an unclosed run", "**open", "**open"],
    ["a bold run never spans lines", "**a\nb**", "**a<br>b**"],
    ["markup as literal text", "<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"],
    ["markdown other than bold", "_i_ [l](https://x.example) `c`", "_i_ [l](https://x.example) `c`"],
  ])("shows %s", (_name, content, html) => {
    const { container } = render(<NotificationContent content={content} />);
    expect(container.innerHTML).toBe(html);
  });

  it.each<[string, string]>([
    ["Quick capture — one shortcut", "<strong>Quick capture</strong> — one shortcut"],
    ["No dash here", "No dash here"],
    ["A—B", "A—B"],
  ])("shows the option label %j", (label, html) => {
    const { container } = render(<VoteOptionLabel label={label} />);
    expect(container.innerHTML).toBe(html);
  });
});

describe("NotificationsView", () => {
  it("shows the built-in notices without a feed address and puts the dot out at once", async () => {
    const { callbacks } = await renderView();
    expect(screen.getByTestId("dot").textContent).toBe("false");
    expect(localStorage.getItem(LAST_READ_NOTIFICATION_KEY)).toBe("2");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("What's new");
    expect(screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent)).toEqual([
      "What should we build next?",
      "Ombrelute 1.2.0 is here",
    ]);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(trackers.trackViewNotification.mock.calls).toEqual([["1"], ["2"]]);
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(callbacks.onBack).toHaveBeenCalledOnce();
    expect(callbacks.onHideWindow).toHaveBeenCalledOnce();
  });

  it("shows a feed notice's text literally and opens its link outside the panel", async () => {
    serveFeed([
      { id: "9", type: "notice", date: "2026.05.01", title: "<b>T</b>", content: "<img src=x onerror=alert(1)>", link: "https://example.com/n" },
    ]);
    const { container } = await renderView();
    await screen.findByRole("heading", { level: 2 });
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("b")).toBeNull();
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("<b>T</b>");
    expect(container.querySelector(".notification-body-text")?.textContent).toBe("<img src=x onerror=alert(1)>");
    const link = screen.getByRole("link", { name: "Open link" });
    outerClick.mockClear();
    const notCancelled = fireEvent.click(link);
    expect(notCancelled).toBe(false);
    expect(outerClick).not.toHaveBeenCalled();
    expect(trackers.trackClickLink).toHaveBeenCalledWith("https://example.com/n", "9");
    expect(openSpy).toHaveBeenCalledWith("https://example.com/n", "_blank", "noopener,noreferrer");
  });

  it("drops feed links that are not web addresses", async () => {
    serveFeed([
      { id: "1", type: "notice", date: "2026.05.01", title: "File", link: "file:///etc/passwd" },
      { id: "2", type: "notice", date: "2026.05.01", title: "Script", link: "javascript:alert(1)" },
      { id: "3", type: "notice", date: "2026.05.01", title: "Share", link: "smb://host/share" },
      { id: "4", type: "vote", date: "2026.05.01", title: "Poll", options: [{ id: "a", label: "A", link: "javascript:alert(1)" }] },
    ]);
    const { container } = await renderView();
    await screen.findByRole("heading", { level: 2 });
    expect(screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent)).toEqual(["Poll"]);
    expect(container.querySelectorAll("a")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "A" }));
    expect(openSpy).not.toHaveBeenCalled();
  });

  it.each(["file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "", undefined])(
    "never opens %j when asked directly",
    (link) => {
      openNoticeLink(link);
      expect(openSpy).not.toHaveBeenCalled();
    },
  );

  it("shows the banner with the fetch error over the built-in notices when offline, dot staying off", async () => {
    serveFeed("offline");
    await renderView();
    const alert = await screen.findByRole("alert");
    expect(within(alert).getByText("원격 알림을 불러오지 못해 폴백을 표시 중입니다.")).toBeTruthy();
    expect(within(alert).getByText("TypeError: Load failed")).toBeTruthy();
    expect(screen.getAllByRole("heading", { level: 2 })).toHaveLength(2);
    expect(screen.getByTestId("dot").textContent).toBe("false");
    expect(console.warn).toHaveBeenCalledWith("[NotificationsView] remote fetch failed, falling back", expect.any(TypeError));
  });

  it("shows the loading text while the feed is read, then the feed in Korean", async () => {
    localStorage.setItem(LOCALE_STORAGE_KEY, "ko");
    const pending: ((value: Response) => void)[] = [];
    vi.stubEnv("OMBRELUTE_NOTICES_FEED_URL", FEED);
    vi.stubGlobal("fetch", vi.fn(() => new Promise<Response>((resolve) => pending.push(resolve))));
    render(
      <I18nProvider>
        <NotificationsUnreadProvider>
          <NotificationsView onBack={() => undefined} onHideWindow={() => undefined} />
        </NotificationsUnreadProvider>
      </I18nProvider>,
    );
    expect(screen.getByRole("status").textContent).toBe("불러오는 중…");
    expect(trackers.trackViewNotification).not.toHaveBeenCalled();
    const item = { id: "5", type: "notice", date: "2026.05.01", locales: { ko: { title: "한국어", link: "https://k.example" }, en: { title: "English", link: "https://e.example" } } };
    // The page's unread state and the view each read the feed; the view reads it again once the
    // unread state learns the newest item, and shows that last answer.
    for (let round = 0; round < 3 && screen.queryByRole("status"); round += 1) {
      await act(async () => pending.splice(0).forEach((resolve) => resolve(new Response(JSON.stringify([item])))));
    }
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("한국어");
    expect(screen.getByRole("link").textContent).toBe("링크 열기");
  });

  it("replaces an answered poll's buttons by the thanks lines until the view is reopened", async () => {
    const first = await renderView();
    fireEvent.click(screen.getByRole("button", { name: /^Quick capture/ }));
    expect(trackers.trackPollClick).toHaveBeenCalledWith("Quick capture — one shortcut drops a memo into the panel");
    expect(screen.getByText("Vote submitted!")).toBeTruthy();
    expect(screen.getByText("Thanks for your vote!")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /^Smart clipper/ })).toBeNull();
    expect(openSpy).not.toHaveBeenCalled();
    first.unmount();
    await renderView();
    expect(screen.getByRole("button", { name: /^Smart clipper/ })).toBeTruthy();
  });
});
