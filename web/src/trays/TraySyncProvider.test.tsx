// The tray state is only readable inside its provider.

import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { TraySyncProvider, useTraySync } from "./TraySyncProvider";

describe("useTraySync", () => {
  it("refuses to run outside its provider and answers inside it", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => renderHook(() => useTraySync())).toThrow("useTraySync must be used within TraySyncProvider");
    vi.restoreAllMocks();
    expect(renderHook(() => useTraySync(), { wrapper: TraySyncProvider }).result.current).toBeDefined();
  });
});
