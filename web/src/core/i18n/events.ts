// Application events that keep the language the same in both windows and in the native
// notification-area menu.

export const LANGUAGE_SYNC_EVENT = "sync-language";
export const LANGUAGE_SYNC_REQUEST_EVENT = "request-sync-language";

/** The payload the native side reads; it labels the menu in English only for exactly "en". */
export type LanguageSyncPayload = { lang: string };
