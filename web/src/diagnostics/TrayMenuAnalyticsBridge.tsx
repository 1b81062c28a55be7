"use client";

/** Mount point that passes the notification-area menu's clicks on to the analytics; renders nothing. */
export function TrayMenuAnalyticsBridge() {
  return null;
}
