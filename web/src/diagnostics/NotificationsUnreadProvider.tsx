"use client";

import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { storageRemoveItem, storageSetItem } from "@/core/storage/storage";
import {
  FALLBACK_RAW_NOTIFICATIONS,
  fetchNotificationsFromRemote,
  getNotificationsRemoteUrl,
  newestNotificationId,
  notificationDateOf,
  type RawNotification,
} from "./notices/notificationsFeed";

export const LAST_READ_NOTIFICATION_KEY = "last_read_notification_id";
/** An older version's time of the last visit to the notices, in milliseconds; read once and removed. */
export const LAST_VIEWED_NOTIFICATION_AT_KEY = "last_viewed_notification_at";

export interface NotificationsUnreadValue {
  hasUnread: boolean;
  markAsViewed: () => void;
  setHasUnread: (hasUnread: boolean) => void;
  /** The newest notice's id once known; the notices view reloads when it changes. */
  newestId: string | null;
}

const NotificationsUnreadContext = createContext<NotificationsUnreadValue | null>(null);

function readLastReadId(): string | null {
  try {
    return window.localStorage.getItem(LAST_READ_NOTIFICATION_KEY)?.trim() || null;
  } catch {
    return null;
  }
}

function writeLastReadId(id: string): void {
  const trimmed = id.trim();
  if (trimmed) storageSetItem(LAST_READ_NOTIFICATION_KEY, trimmed);
  else storageRemoveItem(LAST_READ_NOTIFICATION_KEY);
}

/**
 * Carries an older version's "last visited at" over to the read mark: when the user had visited on
 * or after the newest notice's day, that notice counts as read. Answers the id now read, if any.
 */
export function migrateLastViewedAt(items: readonly RawNotification[], newestId: string): string | null {
  try {
    if (window.localStorage.getItem(LAST_READ_NOTIFICATION_KEY) !== null) return null;
    const stored = window.localStorage.getItem(LAST_VIEWED_NOTIFICATION_AT_KEY);
    const viewedAt = stored === null ? Number.NaN : Number(stored);
    if (!Number.isFinite(viewedAt) || viewedAt <= 0) return null;
    const newestDate = notificationDateOf(items, newestId);
    let read: string | null = null;
    if (newestDate !== null && viewedAt >= newestDate) {
      writeLastReadId(newestId);
      read = newestId;
    }
    storageRemoveItem(LAST_VIEWED_NOTIFICATION_AT_KEY);
    return read;
  } catch {
    return null;
  }
}

async function loadNewestItems(): Promise<readonly RawNotification[]> {
  const url = getNotificationsRemoteUrl();
  return url ? fetchNotificationsFromRemote(url) : FALLBACK_RAW_NOTIFICATIONS;
}

/** The notices' unread state of the page: the feed is read once, and the dot shows while its newest item is unread. */
export function NotificationsUnreadProvider({ children }: { children: ReactNode }) {
  const [mounted, setMounted] = useState(false);
  const [newestId, setNewestId] = useState<string | null>(null);
  const [lastReadId, setLastReadId] = useState<string | null>(null);

  useEffect(() => {
    setMounted(true);
    setLastReadId(readLastReadId());
    let cancelled = false;
    loadNewestItems()
      .then((items) => {
        if (cancelled) return;
        const newest = newestNotificationId(items);
        if (newest) {
          const migrated = migrateLastViewedAt(items, newest);
          if (migrated) setLastReadId(migrated);
        }
        setNewestId(newest);
      })
      .catch((error: unknown) => {
        if (!cancelled) console.warn("[NotificationsUnreadContext] badge fetch failed", error);
      });
    return () => {
      cancelled = true;
    };
  }, []);

  const markAsViewed = useCallback(() => {
    if (!newestId) return;
    setLastReadId(newestId);
    writeLastReadId(newestId);
  }, [newestId]);

  const setHasUnread = useCallback(
    (hasUnread: boolean) => {
      if (!hasUnread) markAsViewed();
    },
    [markAsViewed],
  );

  const value = useMemo<NotificationsUnreadValue>(
    () => ({
      hasUnread: mounted && newestId !== null && newestId !== lastReadId,
      markAsViewed,
      setHasUnread,
      newestId,
    }),
    [mounted, newestId, lastReadId, markAsViewed, setHasUnread],
  );

  return <NotificationsUnreadContext.Provider value={value}>{children}</NotificationsUnreadContext.Provider>;
}

export function useNotificationsUnread(): NotificationsUnreadValue {
  const value = useContext(NotificationsUnreadContext);
  if (!value) throw new Error("useNotificationsUnread must be used within NotificationsUnreadProvider");
  return value;
}
