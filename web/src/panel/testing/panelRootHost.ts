// The native side as the panel root sees it at start, for tests of the root and of the whole panel.

import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";

/** A host that answers the root's readiness, size sync, board-window look-up and focus calls. */
export function installPanelRootHost(): FakeHost {
  const fake = installFakeHost();
  fake.handle("notify_webview_ready", () => null);
  fake.handle("resize_ombrelute", () => null);
  fake.handle("plugin:window|get_all_windows", () => ["main"]);
  fake.handle("plugin:window|set_focus", () => null);
  fake.handle("plugin:event|listen", () => 1);
  return fake;
}
