"use client";

import { createContext, useContext, type ReactNode } from "react";

export interface NotificationsUnreadValue {
  hasUnread: boolean;
  markAsViewed: () => void;
  setHasUnread: (hasUnread: boolean) => void;
}

const NotificationsUnreadContext = createContext<NotificationsUnreadValue | null>(null);

// Until the notices feed has been read the newest notice is unknown: nothing is unread, and
// marking as viewed has nothing to record.
function markAsViewed(): void {}

const unreadValue: NotificationsUnreadValue = {
  hasUnread: false,
  markAsViewed,
  setHasUnread: (hasUnread) => {
    if (!hasUnread) markAsViewed();
  },
};

/** The notices' unread state of the page; renders its children at once. */
export function NotificationsUnreadProvider({ children }: { children: ReactNode }) {
  return <NotificationsUnreadContext.Provider value={unreadValue}>{children}</NotificationsUnreadContext.Provider>;
}

export function useNotificationsUnread(): NotificationsUnreadValue {
  const value = useContext(NotificationsUnreadContext);
  if (!value) throw new Error("useNotificationsUnread must be used within NotificationsUnreadProvider");
  return value;
}
