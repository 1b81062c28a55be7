"use client";

import type { ReactNode } from "react";

/**
 * The application shell around the route's content. The main panel and the global shortcut mount
 * join it here, ahead of the content.
 */
export function AppShell({ children }: { children: ReactNode }) {
  return children;
}
