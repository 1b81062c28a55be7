"use client";

import { useEffect, useState, type ComponentType } from "react";

function underAutomation(): boolean {
  return typeof navigator !== "undefined" && navigator.webdriver === true;
}

/**
 * Mounts the automation probe in a page driven by WebDriver only. The probe reaches into every
 * store, so it is fetched by a dynamic import: a user's page never loads it.
 */
export function AutomationProbeLoader() {
  const [Probe, setProbe] = useState<ComponentType | null>(null);
  useEffect(() => {
    if (!underAutomation()) return;
    let gone = false;
    void import("./AutomationDataProbe").then(({ AutomationDataProbe }) => {
      if (!gone) setProbe(() => AutomationDataProbe);
    });
    return () => {
      gone = true;
    };
  }, []);
  return Probe ? <Probe /> : null;
}
