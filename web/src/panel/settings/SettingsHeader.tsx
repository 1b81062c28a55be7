"use client";

import { ArrowLeft, Bell, X } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { trackClickSettingsNotification } from "@/diagnostics/analytics/analyticsEvents";
import { useNotificationsUnread } from "@/diagnostics/NotificationsUnreadProvider";
import { boardHeaderIconButtonClass } from "../header/headerClasses";
import { UnreadDot } from "../header/UnreadDot";

/** The settings view's top bar: back, the title, what's new (with its unread dot) and close. */
export function SettingsHeader({ onBack, onHideWindow, onOpenNotifications }: { onBack: () => void; onHideWindow: () => void; onOpenNotifications: () => void }) {
  const { t } = useTranslation();
  const { hasUnread, markAsViewed } = useNotificationsUnread();
  return (
    <div className="flex shrink-0 items-center justify-between px-1" style={{ paddingTop: 2 }}>
      <button type="button" data-settings-back="" aria-label={t.settingsClose} className={`${boardHeaderIconButtonClass} text-zinc-600 dark:text-zinc-300`} onClick={onBack}>
        <ArrowLeft size={18} aria-hidden />
      </button>
      <h2 className="flex-1 text-center text-sm font-semibold text-zinc-900 dark:text-zinc-100">{t.settings}</h2>
      <div className="flex items-center">
        <button
          type="button"
          aria-label={t.whatsNew}
          className={`${boardHeaderIconButtonClass} relative text-zinc-600 dark:text-zinc-300`}
          onClick={() => {
            trackClickSettingsNotification();
            markAsViewed();
            onOpenNotifications();
          }}
        >
          <Bell size={18} aria-hidden />
          {hasUnread ? <UnreadDot /> : null}
        </button>
        <button type="button" aria-label={t.close} className={`${boardHeaderIconButtonClass} text-zinc-600 dark:text-zinc-300`} onClick={onHideWindow}>
          <X size={20} aria-hidden />
        </button>
      </div>
    </div>
  );
}
