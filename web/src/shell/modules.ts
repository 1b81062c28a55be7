// The shell's page-side modules are loaded on first use and kept: pages that run outside the
// shell never load them, and later calls inside it cost nothing.

function cached<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    if (!pending) {
      pending = load().catch((error: unknown) => {
        // A failed load is not kept, so that the next call tries again.
        pending = null;
        throw error;
      });
    }
    return pending;
  };
}

export const loadCore = cached(() => import("./core"));
export const loadEvent = cached(() => import("./event"));
export const loadWindow = cached(() => import("./window"));
export const loadWebview = cached(() => import("./webview"));
export const loadOpener = cached(() => import("./opener"));
export const loadAutostart = cached(() => import("./autostart"));
export const loadGlobalShortcut = cached(() => import("./globalShortcut"));
