// The shell's page-side modules are run on first use and kept: pages that run outside the shell
// never run them, and later calls inside it cost nothing. They ship inside the first bundle
// ("eager"): each is small, and fetching them one by one put several requests in a row between
// the page's first script and the panel shown.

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

export const loadCore = cached(() => import(/* webpackMode: "eager" */ "./core"));
export const loadEvent = cached(() => import(/* webpackMode: "eager" */ "./event"));
export const loadWindow = cached(() => import(/* webpackMode: "eager" */ "./window"));
export const loadWebview = cached(() => import(/* webpackMode: "eager" */ "./webview"));
export const loadOpener = cached(() => import(/* webpackMode: "eager" */ "./opener"));
export const loadAutostart = cached(() => import(/* webpackMode: "eager" */ "./autostart"));
export const loadGlobalShortcut = cached(() => import(/* webpackMode: "eager" */ "./globalShortcut"));
