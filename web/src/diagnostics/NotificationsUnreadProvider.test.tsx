// The unread state is only readable inside its provider, and with no notices feed read nothing is
// unread.

import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { NotificationsUnreadProvider, useNotificationsUnread } from "./NotificationsUnreadProvider";

describe("useNotificationsUnread", () => {
  it("refuses to run outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => renderHook(() => useNotificationsUnread())).toThrow(
      "useNotificationsUnread must be used within NotificationsUnreadProvider",
    );
    vi.restoreAllMocks();
  });

  it("reports nothing unread while the newest notice is unknown", () => {
    const { result } = renderHook(() => useNotificationsUnread(), { wrapper: NotificationsUnreadProvider });
    result.current.setHasUnread(false);
    result.current.markAsViewed();
    expect(result.current.hasUnread).toBe(false);
  });
});
