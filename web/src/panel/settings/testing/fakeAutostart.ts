import type { FakeHost } from "@/shell/testing/fakeHost";

export type FakeAutostart = { enabled: boolean };

/**
 * The system's autostart entry behind the shell's extension: a flag the extension's three calls
 * read and switch. `failing` makes the query, or every call, reject as a broken extension would.
 */
export function installFakeAutostart(host: FakeHost, enabled: boolean, failing: "none" | "query" | "all" = "none"): FakeAutostart {
  const state = { enabled };
  const fail = (which: "query" | "switch") => {
    if (failing === "all" || (failing === "query" && which === "query")) throw "failed to read the autostart entry";
  };
  host.handle("plugin:autostart|is_enabled", () => {
    fail("query");
    return state.enabled;
  });
  host.handle("plugin:autostart|enable", () => {
    fail("switch");
    state.enabled = true;
    return null;
  });
  host.handle("plugin:autostart|disable", () => {
    fail("switch");
    state.enabled = false;
    return null;
  });
  return state;
}
