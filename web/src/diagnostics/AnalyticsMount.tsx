"use client";

import { useEffect, useRef } from "react";
import { recordPageviewWithFallback, recordSessionStartOnce } from "./analytics/analyticsTransport";

/** Records the page view and the day's session start once after the first render; renders nothing. */
export function AnalyticsMount() {
  // Strict mode runs a mount effect twice; the page view's post is still in flight the second time.
  const done = useRef(false);
  useEffect(() => {
    if (done.current) return;
    done.current = true;
    void recordPageviewWithFallback();
    recordSessionStartOnce();
  }, []);
  return null;
}
