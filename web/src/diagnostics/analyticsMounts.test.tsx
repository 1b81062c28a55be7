// The analytics' root-layout components: the page-view and session-start mount, the install-date
// mount and the notification-area menu bridge, each mounted as the root layout mounts it.

import { act, render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AnalyticsMount } from "./AnalyticsMount";
import { InstallDateMount } from "./InstallDateMount";
import { TRAY_ANALYTICS_EVENT, TrayMenuAnalyticsBridge } from "./TrayMenuAnalyticsBridge";
import { INSTALL_DATE_KEY } from "./analytics/analyticsTransport";
import { sentEvents, stubCollectEndpoint, type CollectFetch } from "./analytics/testing/collectEndpoint";

let fetchMock: CollectFetch;

const names = () => sentEvents(fetchMock).map((event) => event.name ?? "(page view)");

beforeEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  window.history.replaceState(null, "", "/");
  fetchMock = stubCollectEndpoint();
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("AnalyticsMount", () => {
  it("records the page view and the session start once, even mounted in strict mode", async () => {
    await act(async () => {
      render(
        <StrictMode>
          <AnalyticsMount />
        </StrictMode>,
      );
    });
    expect(names()).toEqual(["(page view)", "session_start"]);
    expect(window.sessionStorage.getItem("om_umami_pageview_/")).toBe("1");
  });

  it("records only the page view in the board window", async () => {
    window.history.replaceState(null, "", "/integrated-board");
    await act(async () => {
      render(<AnalyticsMount />);
    });
    expect(names()).toEqual(["(page view)"]);
  });
});

describe("InstallDateMount", () => {
  it("writes the install date and sends the install event on the first start only", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-01T10:00:00Z"));
    render(<InstallDateMount />).unmount();
    render(<InstallDateMount />).unmount();
    vi.useRealTimers();
    expect(window.localStorage.getItem(INSTALL_DATE_KEY)).toBe("2026-03-01T10:00:00.000Z");
    expect(names()).toEqual(["app_install"]);
  });

  it("in the board window writes the date but leaves the install event to the panel", () => {
    window.history.replaceState(null, "", "/integrated-board");
    render(<InstallDateMount />);
    expect(window.localStorage.getItem(INSTALL_DATE_KEY)).not.toBeNull();
    expect(names()).toEqual([]);
  });
});

describe("TrayMenuAnalyticsBridge", () => {
  const choose = (detail: unknown) => window.dispatchEvent(new CustomEvent(TRAY_ANALYTICS_EVENT, { detail }));

  it("turns the menu's choices into their events, Hide and anything else into none", () => {
    const view = render(<TrayMenuAnalyticsBridge />);
    for (const detail of ["tray_menu_open", "tray_menu_hide", "tray_menu_update_check", "tray_menu_settings",
      "tray_menu_exit", "toString", "session_start", 7, null]) {
      choose(detail);
    }
    expect(names()).toEqual(["tray_menu_open", "tray_menu_update_check", "tray_menu_settings", "tray_menu_exit"]);

    view.unmount();
    choose("tray_menu_open");
    expect(names()).toHaveLength(4);
  });
});
