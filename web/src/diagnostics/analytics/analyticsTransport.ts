// Delivers usage events and page views to the analytics service by a direct POST to its collect
// endpoint. No tracker script is loaded into our pages (the program runs no code from the
// network), so there is no tracker to wait for or to watch: every event is posted at once, and
// only when the build named a destination. Nothing here may block or break the interface: every
// failure ends its step silently.

import { storageSetItem } from "@/core/storage/storage";
import { resolveInitialLocale } from "@/core/i18n/locales";
import { ANALYTICS_CHANNEL, APP_VERSION, analyticsDestination, type AnalyticsDestination } from "./analyticsSettings";

export type AnalyticsValue = string | number | boolean;
export type AnalyticsProps = Record<string, AnalyticsValue | undefined>;

export const UMAMI_CACHE_KEY = "om_umami_cache";
export const PAGEVIEW_MARK_PREFIX = "om_umami_pageview_";
export const SESSION_MARK_PREFIX = "om_analytics_session_";
export const APP_INSTALL_SENT_KEY = "om_analytics_app_install_sent";
export const INSTALL_DATE_KEY = "om_install_date";

const INTEGRATED_BOARD_PATH = "/integrated-board";

/** True in the integrated board's window, whose page lives under its own path. */
export function isIntegratedBoardPage(): boolean {
  return window.location.pathname.startsWith(INTEGRATED_BOARD_PATH);
}

function readSession(key: string): string | null {
  try {
    return window.sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeSession(key: string, value: string): boolean {
  try {
    window.sessionStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** The properties every event carries; the event's own come after them and win on a clash. */
export function commonAnalyticsProps(): Record<string, AnalyticsValue> {
  return { app_version: APP_VERSION, locale: resolveInitialLocale(), channel: ANALYTICS_CHANNEL };
}

function definedProps(props: AnalyticsProps): Record<string, AnalyticsValue> {
  const out: Record<string, AnalyticsValue> = {};
  for (const [name, value] of Object.entries(props)) {
    if (value !== undefined) out[name] = value;
  }
  return out;
}

function pagePayload(destination: AnalyticsDestination): Record<string, unknown> {
  return {
    website: destination.websiteId,
    hostname: window.location.hostname,
    url: window.location.pathname + window.location.search,
    title: document.title,
  };
}

async function postToCollect(destination: AnalyticsDestination, payload: Record<string, unknown>): Promise<boolean> {
  try {
    const headers: Record<string, string> = {
      "Content-Type": "application/json",
      "x-umami-website-id": destination.websiteId,
      "x-umami-hostname": window.location.hostname,
    };
    const cache = readSession(UMAMI_CACHE_KEY);
    if (cache) headers["x-umami-cache"] = cache;
    const response = await fetch(destination.endpoint, {
      method: "POST",
      keepalive: true,
      headers,
      body: JSON.stringify({ type: "event", payload }),
    });
    if (!response.ok) return false;
    const answer: unknown = await response.json().catch(() => null);
    if (answer && typeof answer === "object" && "cache" in answer) {
      const token = (answer as { cache: unknown }).cache;
      if (typeof token === "string" && token) writeSession(UMAMI_CACHE_KEY, token);
    }
    return true;
  } catch {
    return false;
  }
}

/** Posts one named event; true when the endpoint answered with success. Never rejects. */
export async function sendUmamiEventDirect(name: string, props?: AnalyticsProps): Promise<boolean> {
  try {
    const destination = analyticsDestination();
    if (!destination) return false;
    const payload: Record<string, unknown> = { ...pagePayload(destination), name };
    const data = definedProps(props ?? {});
    if (Object.keys(data).length > 0) payload.data = data;
    return await postToCollect(destination, payload);
  } catch {
    return false;
  }
}

/** Posts a page view of the current page; true when the endpoint answered with success. */
export async function sendUmamiPageviewDirect(): Promise<boolean> {
  try {
    const destination = analyticsDestination();
    if (!destination) return false;
    return await postToCollect(destination, {
      ...pagePayload(destination),
      screen: `${window.screen.width}x${window.screen.height}`,
      language: navigator.language,
    });
  } catch {
    return false;
  }
}

/** The one way events leave the page: the common properties, then the event's own. */
export function sendAnalyticsEvent(name: string, props?: AnalyticsProps): void {
  try {
    void sendUmamiEventDirect(name, { ...commonAnalyticsProps(), ...props });
  } catch {
    // An event is never worth an error in the interface.
  }
}

/** Posts the page view of this path once per session; the mark is set only once it was sent. */
export async function recordPageviewWithFallback(): Promise<void> {
  try {
    const key = PAGEVIEW_MARK_PREFIX + window.location.pathname;
    if (readSession(key) === "1") return;
    if (await sendUmamiPageviewDirect()) writeSession(key, "1");
  } catch {
    // Page views are best effort.
  }
}

function utcDateKey(now: Date): string {
  return now.toISOString().slice(0, 10);
}

/**
 * Sends "session_start" once per UTC day, from the panel's pages only. The mark is set before
 * the send, so a failed send is not repeated; a mark that cannot be stored sends nothing.
 */
export function recordSessionStartOnce(): void {
  try {
    if (isIntegratedBoardPage()) return;
    const key = SESSION_MARK_PREFIX + utcDateKey(new Date());
    if (readLocal(key) === "1") return;
    if (!storageSetItem(key, "1")) return;
    sendAnalyticsEvent("session_start");
  } catch {
    // See above.
  }
}

/** Sends "app_install" once per installation, after the install date was recorded. */
export function recordAppInstallOnce(): void {
  try {
    if (isIntegratedBoardPage()) return;
    if (readLocal(APP_INSTALL_SENT_KEY) === "1" || readLocal(INSTALL_DATE_KEY) === null) return;
    if (!storageSetItem(APP_INSTALL_SENT_KEY, "1")) return;
    sendAnalyticsEvent("app_install");
  } catch {
    // See above.
  }
}
