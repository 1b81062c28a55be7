// Entry point for the front end's diagnostic lines. Until this window's performance diagnostics
// have started, a line written inside the native host is relayed at once as an application event,
// so that the main panel can write it to the native performance log. Outside the host there is no
// log to reach.

import { isNativeHost } from "@/core/host/isNativeHost";
import { loadEvent } from "@/shell/modules";

export const PERF_DIAG_RELAY_EVENT = "ombrelute-perf-diag-relay";

/** Writes one diagnostic line; never throws, in either window and at any time. */
export function perfLogLine(line: string): void {
  try {
    if (!isNativeHost()) return;
    void loadEvent()
      .then(({ emit }) => emit(PERF_DIAG_RELAY_EVENT, { line }))
      .catch(() => undefined);
  } catch {
    // A diagnostic line must never break the operation it describes.
  }
}
