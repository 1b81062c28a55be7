// What the usage analytics are built with. The destination is a build setting, empty unless the
// build sets it: OMBRELUTE_ANALYTICS_ENDPOINT (the service's full collect address) and
// OMBRELUTE_ANALYTICS_WEBSITE_ID. The same endpoint setting opens the page policy's connect-src to
// that one origin in the native build, so an endpoint set for one side only cannot be reached.

/** The program's version, the same text as the native side's configured version. */
export const APP_VERSION = "1.4.5";

/** The distribution the program came from, sent as the "channel" property. */
export const ANALYTICS_CHANNEL = "linux";

export type AnalyticsDestination = { endpoint: string; websiteId: string };

/**
 * Where events go, or null when the build named no endpoint or no website: then nothing leaves
 * the machine. Read at every send, so that tests can set the build settings.
 */
export function analyticsDestination(): AnalyticsDestination | null {
  const endpoint = (process.env.OMBRELUTE_ANALYTICS_ENDPOINT ?? "").trim();
  const websiteId = (process.env.OMBRELUTE_ANALYTICS_WEBSITE_ID ?? "").trim();
  if (!endpoint || !websiteId) return null;
  return { endpoint, websiteId };
}
