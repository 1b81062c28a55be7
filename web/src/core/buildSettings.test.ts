// Proves the one list of build settings: every setting the pages or the native build read is in
// it, the framework's config compiles exactly its members into the pages, and the export stamp
// changes when any one of them changes (so changing only the notices feed address exports again),
// and only then.

import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import buildSettings from "../../build-settings.json";
import nextConfig from "../../next.config";

const web = join(__dirname, "..", "..");
const stampOf = (env: Record<string, string>) =>
  execFileSync(process.execPath, [join(web, "scripts", "build-settings-stamp.mjs")], {
    env: { PATH: process.env.PATH ?? "", ...env } as unknown as NodeJS.ProcessEnv,
    encoding: "utf8",
  });

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const entry = join(folder, name);
    if (statSync(entry).isDirectory()) return sourceFiles(entry);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [entry] : [];
  });
}

describe("the build settings list", () => {
  it("holds every setting the pages and the native build read", () => {
    const read = new Set<string>();
    for (const file of sourceFiles(join(web, "src"))) {
      for (const [, name] of readFileSync(file, "utf8").matchAll(/process\.env\.(OMBRELUTE_\w+)/g)) read.add(name);
    }
    const native = readFileSync(join(web, "..", "src", "config", "CMakeLists.txt"), "utf8");
    for (const [, name] of native.matchAll(/\$ENV\{(OMBRELUTE_\w+)\}/g)) read.add(name);
    expect([...read].sort()).toEqual([...buildSettings].sort());
    expect(buildSettings).toContain("OMBRELUTE_NOTICES_FEED_URL");
  });

  it("is what the config compiles into the pages", () => {
    expect(Object.keys(nextConfig.env ?? {}).sort()).toEqual([...buildSettings].sort());
  });

  it("gives a stamp that changes with each setting alone and with nothing else", () => {
    const base = { OMBRELUTE_ANALYTICS_ENDPOINT: "https://collect.example/api", OMBRELUTE_NOTICES_FEED_URL: "" };
    const stamp = stampOf(base);
    expect(stampOf({ ...base, UNRELATED_SETTING: "x" })).toBe(stamp);
    for (const name of buildSettings) {
      expect(stampOf({ ...base, [name]: "https://feed.example/notices.json" }), name).not.toBe(stamp);
    }
    // A value cannot pass for another setting's line.
    expect(stampOf({ OMBRELUTE_ANALYTICS_ENDPOINT: 'a"\nOMBRELUTE_NOTICES_FEED_URL="b' })).not.toBe(
      stampOf({ OMBRELUTE_ANALYTICS_ENDPOINT: "a", OMBRELUTE_NOTICES_FEED_URL: "b" }),
    );
  }, 60_000);
});
