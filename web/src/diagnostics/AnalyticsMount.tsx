"use client";

/** Mount point of the usage analytics' page-view and session records; renders nothing. */
export function AnalyticsMount() {
  return null;
}
