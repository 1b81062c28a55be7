// The display choice of the settings view: which label the dropdown shows and which entries it lists.

import type { Dictionary } from "@/core/i18n/locales";
import type { DropdownEntry } from "./SettingsDropdown";

/** One monitor as the native side lists it; ids are the only handle that reaches the settings. */
export type MonitorInfo = {
  id: string;
  name: string | null;
  width: number;
  height: number;
  scaleFactor: number;
  isPrimary: boolean;
};

type Texts = Pick<Dictionary, "targetMonitorAuto" | "monitorFallbackName">;

/** "Auto" for "auto", "primary" and ids no longer listed; otherwise the listed monitor's number. */
export function targetMonitorLabel(target: string, monitors: readonly MonitorInfo[], t: Texts): string {
  if (target === "auto" || target === "primary") return t.targetMonitorAuto;
  const index = monitors.findIndex((monitor) => monitor.id === target);
  return index < 0 ? t.targetMonitorAuto : t.monitorFallbackName(index + 1);
}

export function targetMonitorEntries(monitors: readonly MonitorInfo[], t: Texts): DropdownEntry[] {
  return [
    { value: "auto", label: t.targetMonitorAuto },
    "separator",
    ...monitors.map((monitor, index) => ({ value: monitor.id, label: t.monitorFallbackName(index + 1) })),
  ];
}
