// Raised in the main window by the native tray menu's items; the panel opens and shows the page.
export const TRAY_OPEN_SETTINGS_EVENT = "ombrelute-tray-open-settings";
export const TRAY_OPEN_NOTIFICATIONS_EVENT = "ombrelute-tray-open-notifications";
