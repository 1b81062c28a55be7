"use client";

import { useEffect } from "react";
import { storageSetItem } from "@/core/storage/storage";
import { INSTALL_DATE_KEY, recordAppInstallOnce } from "./analytics/analyticsTransport";

function installDateStored(): boolean {
  try {
    return window.localStorage.getItem(INSTALL_DATE_KEY) !== null;
  } catch {
    // An unreadable storage cannot tell a first start from a later one.
    return true;
  }
}

/** Records the time of the program's first start, then its install event; renders nothing. */
export function InstallDateMount() {
  useEffect(() => {
    if (installDateStored()) return;
    if (storageSetItem(INSTALL_DATE_KEY, new Date().toISOString())) recordAppInstallOnce();
  }, []);
  return null;
}
