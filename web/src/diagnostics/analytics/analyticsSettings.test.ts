// The version reported with every event is the native side's configured version.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { APP_VERSION } from "./analyticsSettings";

describe("APP_VERSION", () => {
  it("is the version the native side is configured with", () => {
    // Tests run from the front end's folder, beside the native sources.
    const header = readFileSync(join(process.cwd(), "..", "src", "config", "generated_context.h"), "utf8");
    expect(header.match(/kVersion = "([^"]+)"/)?.[1]).toBe(APP_VERSION);
  });
});
