// Proves the language provider's start and change paths: the page paints in the resolved
// language, every start announces it once without storing it, a change is stored and announced
// once, an unchanged choice does nothing, the panel answers the board's request while the board
// does not, and the board takes the languages it hears.

import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadEvent, loadWindow } from "@/shell/modules";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { I18nProvider, LOCALE_STORAGE_KEY, useTranslation, type I18nContextValue } from "./I18nProvider";
import { useFollowPanelLanguage } from "./useFollowPanelLanguage";

let host: FakeHost | null = null;
let context: I18nContextValue;

function Probe() {
  context = useTranslation();
  return <p>{context.t.cancel}</p>;
}

function BoardProbe() {
  useFollowPanelLanguage();
  return <Probe />;
}

async function settle() {
  // Lets the lazily loaded shell modules resolve and their listeners register.
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

function syncPayloads(): unknown[] {
  return (host?.callsOf("plugin:event|emit") ?? [])
    .map((call) => call.args as { event: string; payload: unknown })
    .filter((args) => args.event === "sync-language")
    .map((args) => args.payload);
}

function requestCount(): number {
  return (host?.callsOf("plugin:event|emit") ?? []).filter(
    (call) => (call.args as { event: string }).event === "request-sync-language",
  ).length;
}

beforeAll(async () => {
  // The first load of a shell module is slow under the test transform; later loads are instant,
  // as they are in the page after the first use.
  await Promise.all([loadEvent(), loadWindow()]);
});

beforeEach(() => {
  vi.spyOn(window.navigator, "language", "get").mockReturnValue("en-US");
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
  window.localStorage.clear();
  document.documentElement.lang = "";
});

describe("outside the shell", () => {
  it("refuses to run outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useTranslation must be used within I18nProvider");
  });

  it("paints the stored language at once and marks the document", () => {
    window.localStorage.setItem(LOCALE_STORAGE_KEY, "ko");
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    expect(screen.getByText("취소")).toBeInTheDocument();
    expect(document.documentElement.lang).toBe("ko");
  });

  it("stores a changed language and ignores an unchanged one", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    expect(context.locale).toBe("en");
    act(() => context.setLocale("en"));
    expect(setItem).not.toHaveBeenCalled();
    act(() => context.setLocale("ko"));
    expect(window.localStorage.getItem(LOCALE_STORAGE_KEY)).toBe("ko");
    expect(screen.getByText("취소")).toBeInTheDocument();
    expect(document.documentElement.lang).toBe("ko");
  });

  it("keeps the new language in the page, and reports nothing, when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    act(() => context.setLocale("ko"));
    expect(context.locale).toBe("ko");
    expect(window.localStorage.getItem(LOCALE_STORAGE_KEY)).toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });
});

describe("inside the shell", () => {
  it("announces the start language once and stores nothing", async () => {
    host = installFakeHost({ label: "main" });
    vi.spyOn(window.navigator, "language", "get").mockReturnValue("ko-KR");
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    await settle();
    expect(syncPayloads()).toEqual([{ lang: "ko" }]);
    expect(window.localStorage.getItem(LOCALE_STORAGE_KEY)).toBeNull();
  });

  it("announces a change once, with the two letters stored", async () => {
    host = installFakeHost({ label: "main" });
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    await settle();
    act(() => context.setLocale("ko"));
    act(() => context.setLocale("ko"));
    await settle();
    expect(syncPayloads()).toEqual([{ lang: "en" }, { lang: "ko" }]);
    expect(window.localStorage.getItem(LOCALE_STORAGE_KEY)).toBe("ko");
  });

  it("answers the board's request with the panel's language", async () => {
    host = installFakeHost({ label: "main" });
    window.localStorage.setItem(LOCALE_STORAGE_KEY, "ko");
    const { unmount } = render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    await settle();
    host.dispatch("request-sync-language");
    await settle();
    expect(syncPayloads()).toEqual([{ lang: "ko" }, { lang: "ko" }]);
    unmount();
    expect(host.listenerCount("request-sync-language")).toBe(0);
  });

  it("never answers a request from the board window", async () => {
    host = installFakeHost({ label: "integrated-board" });
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    await settle();
    expect(host.listenerCount("request-sync-language")).toBe(0);
  });

  it("lets the board follow announced languages after asking for the panel's", async () => {
    host = installFakeHost({ label: "integrated-board" });
    render(
      <I18nProvider>
        <BoardProbe />
      </I18nProvider>,
    );
    await settle();
    expect(requestCount()).toBe(1);
    expect(host.listenerCount("sync-language")).toBe(1);

    act(() => host!.dispatch("sync-language", { lang: "ko" }));
    expect(context.locale).toBe("ko");
    for (const payload of [{ lang: "fr" }, { lang: "KO" }, {}, null, "en"]) {
      act(() => host!.dispatch("sync-language", payload));
    }
    expect(context.locale).toBe("ko");
    await settle();
    // Taking the panel's language stores it and announces it once more, as any change does.
    expect(syncPayloads()).toEqual([{ lang: "en" }, { lang: "ko" }]);
  });

  it("keeps working when the shell refuses events", async () => {
    host = installFakeHost({ label: "main" });
    host.refuse("plugin:event|emit");
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    await settle();
    act(() => context.setLocale("ko"));
    await settle();
    expect(screen.getByText("취소")).toBeInTheDocument();
  });
});
