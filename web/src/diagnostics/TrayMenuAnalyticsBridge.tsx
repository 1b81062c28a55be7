"use client";

import { useEffect } from "react";
import {
  trackTrayMenuExit,
  trackTrayMenuOpen,
  trackTrayMenuSettings,
  trackTrayMenuUpdateCheck,
} from "./analytics/analyticsEvents";

/** Window event the native side dispatches into the panel for each notification-area menu choice. */
export const TRAY_ANALYTICS_EVENT = "ombrelute-tray-analytics";

// Hide is dispatched too but is not an event of the catalogue.
const trackByDetail: Readonly<Record<string, () => void>> = {
  tray_menu_open: trackTrayMenuOpen,
  tray_menu_update_check: trackTrayMenuUpdateCheck,
  tray_menu_settings: trackTrayMenuSettings,
  tray_menu_exit: trackTrayMenuExit,
};

/** Passes the notification-area menu's choices on to the analytics; renders nothing. */
export function TrayMenuAnalyticsBridge() {
  useEffect(() => {
    const onChoice = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (typeof detail === "string" && Object.hasOwn(trackByDetail, detail)) trackByDetail[detail]();
    };
    window.addEventListener(TRAY_ANALYTICS_EVENT, onChoice);
    return () => window.removeEventListener(TRAY_ANALYTICS_EVENT, onChoice);
  }, []);
  return null;
}
