"use client";

import { useEffect, useState, type ReactNode } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { runStartupWork } from "./startupRun";

// Shared by every gate of the document, so the start-up work runs once per document load and a
// gate mounted again (strict mode, a remount) waits on the same run.
let startupRun: Promise<void> | null = null;

function startupDataRun(): Promise<void> {
  startupRun ??= runStartupWork();
  return startupRun;
}

// Inside the host the run starts as soon as this module is evaluated, so its commands go out while
// the rest of the page's script loads and hydrates instead of after; the gate still opens only
// when the run has ended. Nothing else of the page reads stored data before the gate opens.
if (isNativeHost()) void startupDataRun();

/**
 * Holds back everything that reads stored data until the start-up work has ended. It renders
 * nothing before that, so the exported documents carry no visible markup.
 */
export function StartupDataGate({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    let mounted = true;
    void startupDataRun().then(() => {
      if (mounted) setOpen(true);
    });
    return () => {
      mounted = false;
    };
  }, []);

  return open ? children : null;
}
