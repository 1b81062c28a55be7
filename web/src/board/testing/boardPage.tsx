// The board's page as its window renders it, for the page tests: inside the language, the
// notices' unread state and the window's tray state of the root layout.

import { render } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { NotificationsUnreadProvider } from "@/diagnostics/NotificationsUnreadProvider";
import { TraySyncProvider } from "@/trays/TraySyncProvider";
import { IntegratedBoardPage } from "../IntegratedBoardPage";

export function renderBoardPage() {
  return render(
    <I18nProvider>
      <NotificationsUnreadProvider>
        <TraySyncProvider>
          <IntegratedBoardPage />
        </TraySyncProvider>
      </NotificationsUnreadProvider>
    </I18nProvider>,
  );
}

/** Every test of the file starts at `now` (the date alone faked), in English, with empty storage. */
export function startBoardTestsAt(now: Date) {
  beforeEach(() => {
    vi.useFakeTimers({ now, toFake: ["Date"] });
    localStorage.clear();
    sessionStorage.clear();
    localStorage.setItem("ombrelute-locale", "en");
  });
  afterEach(() => {
    vi.useRealTimers();
  });
}
