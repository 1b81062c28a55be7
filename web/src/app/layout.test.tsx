// The root layout: the document's root, head and body attributes, and the fixed chain of
// providers and mounts around the route's content. The components of the chain stand in as
// labelled boxes, except the start-up data gate, which is real: while its start-up run is pending
// nothing inside it renders, neither in the exported markup nor in the live page.

import { act } from "@testing-library/react";
import type { ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, describe, expect, it, vi } from "vitest";
import RootLayout from "./layout";

const run = vi.hoisted(() => {
  let finish: () => void = () => undefined;
  const ended = new Promise<void>((resolve) => {
    finish = resolve;
  });
  return { ended, finish: () => finish() };
});

vi.mock("@/startup/startupRun", () => ({ runStartupWork: () => run.ended }));

vi.mock("@/core/i18n/I18nProvider", async () => (await import("./_testing/chainBoxes")).box("I18nProvider"));
vi.mock("@/core/theme/ThemeWrapper", async () => (await import("./_testing/chainBoxes")).box("ThemeWrapper"));
vi.mock("@/diagnostics/NotificationsUnreadProvider", async () =>
  (await import("./_testing/chainBoxes")).box("NotificationsUnreadProvider"),
);
vi.mock("@/trays/TraySyncProvider", async () => (await import("./_testing/chainBoxes")).box("TraySyncProvider"));
vi.mock("@/diagnostics/AnalyticsMount", async () => (await import("./_testing/chainBoxes")).box("AnalyticsMount"));
vi.mock("@/diagnostics/InstallDateMount", async () => (await import("./_testing/chainBoxes")).box("InstallDateMount"));
vi.mock("@/diagnostics/TrayMenuAnalyticsBridge", async () =>
  (await import("./_testing/chainBoxes")).box("TrayMenuAnalyticsBridge"),
);
vi.mock("@/core/toasts/AppToastsView", async () => (await import("./_testing/chainBoxes")).box("AppToastsView"));
vi.mock("./AppShell", async () => (await import("./_testing/chainBoxes")).box("AppShell"));

const route = (<p id="route">route content</p>) as ReactNode;

/** The chain as nested names, outermost first, siblings in order. */
function chainOf(element: Element): unknown[] {
  return Array.from(element.children).map((child) => {
    const name = child.getAttribute("data-chain") ?? `#${child.id}`;
    return child.children.length > 0 ? { [name]: chainOf(child) } : name;
  });
}

describe("RootLayout", () => {
  let root: Root | null = null;

  afterEach(() => {
    act(() => root?.unmount());
    root = null;
  });

  it("exports a document whose body holds nothing of the gated tree", () => {
    const markup = renderToStaticMarkup(<RootLayout>{route}</RootLayout>);
    const doc = new DOMParser().parseFromString(markup, "text/html");

    expect(doc.documentElement.getAttribute("lang")).toBe("en");
    expect(doc.documentElement.className).toBe("h-full");
    expect(doc.body.className).toBe("h-full min-h-screen antialiased p-0 m-0 [background:transparent!important]");
    const preload = doc.head.querySelector('link[rel="preload"]');
    expect(preload?.getAttribute("href")).toBe("/fonts/PretendardVariable.woff2");
    expect(preload?.getAttribute("as")).toBe("font");
    expect(preload?.getAttribute("type")).toBe("font/woff2");
    expect(preload?.getAttribute("crossorigin")).toBe("anonymous");
    // No remote tracker script is put into any document.
    expect(doc.querySelectorAll("script[src]")).toHaveLength(0);

    expect(chainOf(doc.body)).toEqual([{ I18nProvider: [{ ThemeWrapper: ["NotificationsUnreadProvider"] }] }]);
  });

  it("mounts the inner chain beside the route's content once the start-up run has ended", async () => {
    root = createRoot(document);
    await act(async () => root?.render(<RootLayout>{route}</RootLayout>));
    expect(chainOf(document.body)).toEqual([{ I18nProvider: [{ ThemeWrapper: ["NotificationsUnreadProvider"] }] }]);

    await act(async () => {
      run.finish();
      await run.ended;
    });
    expect(chainOf(document.body)).toEqual([
      {
        I18nProvider: [
          {
            ThemeWrapper: [
              {
                NotificationsUnreadProvider: [
                  {
                    TraySyncProvider: [
                      "AnalyticsMount",
                      "InstallDateMount",
                      "TrayMenuAnalyticsBridge",
                      "AppToastsView",
                      { AppShell: ["#route"] },
                    ],
                  },
                ],
              },
            ],
          },
        ],
      },
    ]);
  });
});
