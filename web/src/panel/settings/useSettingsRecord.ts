"use client";

import { useEffect, useState } from "react";
import { requestFrame } from "@/core/frames";
import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { loadSettings, saveSettings, type Settings } from "@/core/settings/settings";
import { trackToggleAutoStart, trackToggleConfirmDelete, trackToggleDefaultSizeStart } from "@/diagnostics/analytics/analyticsEvents";
import { syncNativeWindow } from "../nativeSync";
import { DEFAULT_PANEL_WIDTH, hasStoredPanelDimensions } from "../panelDimensions";
import { beginMonitorSwitchOutsideCloseSuppress } from "../panelGuards";
import { MONITOR_TARGET_CHANGED_EVENT } from "../useHandleTop";
import { applyLaunchAtStartup } from "./launchAtStartup";
import type { MonitorInfo } from "./monitorChoice";

export type SwitchKey = "launchAtStartup" | "confirmBeforeDelete" | "alwaysUseDefaultSize";

async function readMonitors(): Promise<MonitorInfo[]> {
  try {
    const listed = await callCommand<unknown>("list_monitors");
    return Array.isArray(listed) ? (listed as MonitorInfo[]) : [];
  } catch {
    return [];
  }
}

/**
 * The settings record as the view edits it: every change is stored at once. Also the monitors to
 * choose from (native only) and the switches this host offers.
 */
export function useSettingsRecord(sidebarWidth: number | undefined) {
  const native = isNativeHost();
  const [settings, setSettings] = useState<Settings>(() => loadSettings(hasStoredPanelDimensions()));
  const [monitors, setMonitors] = useState<MonitorInfo[]>([]);

  useEffect(() => {
    // The opened record is written back at once: an open view repairs a missing or partial record.
    saveSettings(settings);
    if (!native) return;
    let gone = false;
    void readMonitors().then((listed) => gone || setMonitors(listed));
    return () => {
      gone = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const update = (patch: Partial<Settings>) => {
    const next = { ...settings, ...patch };
    setSettings(next);
    saveSettings(next);
  };

  const toggles: Record<SwitchKey, (enabled: boolean) => void> = {
    launchAtStartup: (enabled) => {
      trackToggleAutoStart(enabled);
      update({ launchAtStartup: enabled });
      void applyLaunchAtStartup(enabled);
    },
    confirmBeforeDelete: (enabled) => {
      trackToggleConfirmDelete(enabled);
      update({ confirmBeforeDelete: enabled });
    },
    alwaysUseDefaultSize: (enabled) => {
      trackToggleDefaultSizeStart(enabled);
      update({ alwaysUseDefaultSize: enabled });
    },
  };
  const switchKeys: SwitchKey[] = native
    ? ["launchAtStartup", "confirmBeforeDelete", "alwaysUseDefaultSize"]
    : ["confirmBeforeDelete", "alwaysUseDefaultSize"];

  const chooseMonitor = (value: string) => {
    update({ targetMonitor: value });
    if (!native) return;
    beginMonitorSwitchOutsideCloseSuppress();
    syncNativeWindow({ targetMonitor: value, sidebarWidth: sidebarWidth ?? DEFAULT_PANEL_WIDTH })
      .then(() => requestFrame(() => window.dispatchEvent(new Event(MONITOR_TARGET_CHANGED_EVENT))))
      .catch(() => undefined);
  };

  return { native, settings, monitors, toggles, switchKeys, chooseMonitor };
}
