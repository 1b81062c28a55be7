// The page as the shell names it: this run's id and the page's id, which the shell takes from the
// request, never from what the page says. Work a page keeps in local storage carries the stamp, so
// that a page load can tell work whose page is still there (left alone) from work whose page has
// gone (settled by one page load).

import { callCommand } from "./command";

export type PageStamp = { runId: string; pageId: string };

/** "live": the page is still there; "settling": another page still there settles it; "settle": this page load does. */
export type PageWorkClaim = "live" | "settling" | "settle";

const CLAIMS: ReadonlySet<string> = new Set(["live", "settling", "settle"]);

/** This page's stamp; rejects when the shell cannot say. */
export async function currentPageStamp(): Promise<PageStamp> {
  const stamp = await callCommand<Partial<PageStamp> | null>("page_stamp");
  if (typeof stamp?.runId !== "string" || typeof stamp.pageId !== "string" || stamp.pageId === "") throw new Error("bad-stamp");
  return { runId: stamp.runId, pageId: stamp.pageId };
}

/**
 * Whether this page load settles the work of `stamp` now; null: work that names no page, as work
 * of a page that has gone. Rejects when the shell cannot say: the work is then left, never settled
 * blind.
 */
export async function claimPageWork(stamp: PageStamp | null): Promise<PageWorkClaim> {
  const answer = await callCommand<unknown>("page_work_claim", stamp ?? { runId: "", pageId: "" });
  if (typeof answer !== "string" || !CLAIMS.has(answer)) throw new Error("bad-claim");
  return answer as PageWorkClaim;
}
