import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, vi } from "vitest";

// A wait ends as soon as its condition holds, so a passing test never pays for a long limit; the
// one-second defaults failed tests on a loaded two-core machine, where a lazy chunk or a whole
// panel's render can take longer than that.
const WAIT_LIMIT_MS = 15_000;
configure({ asyncUtilTimeout: WAIT_LIMIT_MS });
const waitFor = vi.waitFor;
vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === "number" ? options : { timeout: WAIT_LIMIT_MS, ...options })) as typeof vi.waitFor;

afterEach(() => {
  cleanup();
});
