// Test support for the analytics: a build that names a destination, a fetch that records every
// request and answers as the collect endpoint would, and the events read back from the requests.

import { vi, type Mock } from "vitest";

export const TEST_ENDPOINT = "https://stats.example.org/api/send";
export const TEST_WEBSITE_ID = "0f4c2a3e-8d1b-4c55-9a7e-2b6f1d0c9e81";

export type CollectAnswer = { ok: boolean; json?: unknown } | "network-error";

export type CollectFetch = Mock<(url: string, init: RequestInit) => Promise<unknown>>;

/** Builds with the test destination and answers every request with `answer`. */
export function stubCollectEndpoint(answer: CollectAnswer = { ok: true, json: {} }): CollectFetch {
  vi.stubEnv("OMBRELUTE_ANALYTICS_ENDPOINT", TEST_ENDPOINT);
  vi.stubEnv("OMBRELUTE_ANALYTICS_WEBSITE_ID", TEST_WEBSITE_ID);
  return stubFetch(answer);
}

export function stubFetch(answer: CollectAnswer = { ok: true, json: {} }): CollectFetch {
  const fetchMock: CollectFetch = vi.fn(async () => {
    if (answer === "network-error") throw new TypeError("Load failed");
    return {
      ok: answer.ok,
      json: async () => {
        if (answer.json === undefined) throw new SyntaxError("Unexpected end of JSON input");
        return answer.json;
      },
    };
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

export type SentEvent = { name?: string; data?: Record<string, unknown>; payload: Record<string, unknown> };

/** Every request's payload, in the order they were posted. */
export function sentEvents(fetchMock: CollectFetch): SentEvent[] {
  return fetchMock.mock.calls.map(([, init]) => {
    const payload = (JSON.parse(String(init.body)) as { payload: Record<string, unknown> }).payload;
    return { name: payload.name as string | undefined, data: payload.data as Record<string, unknown> | undefined, payload };
  });
}

/** What every event carries beside its own data. */
const SHARED_FIELDS = new Set(["app_version", "channel", "locale"]);

/**
 * The named events in the order they were posted, each as [name] or, when it has data of its own
 * beside what every event carries (version, channel, language), as [name, that data].
 */
export function namedEvents(fetchMock: CollectFetch): Array<[string] | [string, Record<string, unknown>]> {
  return sentEvents(fetchMock).flatMap(({ name, data = {} }) => {
    if (!name) return [];
    const own = Object.fromEntries(Object.entries(data).filter(([key]) => !SHARED_FIELDS.has(key)));
    return [Object.keys(own).length > 0 ? [name, own] : [name]];
  });
}
