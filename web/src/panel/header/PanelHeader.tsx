"use client";

import { Ellipsis, Settings, X } from "lucide-react";
import { memo, useEffect, useRef, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import {
  trackClickHeaderHide,
  trackClickHeaderMore,
  trackClickHeaderSettings,
} from "@/diagnostics/analytics/analyticsEvents";
import { useNotificationsUnread } from "@/diagnostics/NotificationsUnreadProvider";
import { useOmbreluteOpen } from "@/controls/ombreluteOpen";
import {
  beginHeaderMoreMenuFocusGrace,
  beginTrayNavOutsideCloseSuppress,
  releaseOmbreluteClickThrough,
} from "../panelGuards";
import type { WidgetVisibility } from "../sectionOrder";
import { HeaderMoreMenu } from "./HeaderMoreMenu";
import {
  boardHeaderIconButtonClass,
  boardTopHeaderClassName,
  boardTopHeaderPaddingStyle,
  headerControlStripNoDragStyle,
  windowDragRegionAttributes,
} from "./headerClasses";
import { UnreadDot } from "./UnreadDot";

type PanelHeaderProps = {
  onSettingsClick: () => void;
  onClose: () => void;
  widgetVisibility: WidgetVisibility;
  onWidgetVisibilityChange: (visibility: WidgetVisibility) => void;
  onOpenIntegratedBoard: () => void;
};

/**
 * The strip at the top of the panel body. Pressing the strip itself moves the window; its buttons
 * sit in strips kept out of dragging: the more menu on the left, settings and close on the right.
 * It draws again only when its own props or contexts change, not with the day's lists below it.
 */
export const PanelHeader = memo(function PanelHeader({
  onSettingsClick,
  onClose,
  widgetVisibility,
  onWidgetVisibilityChange,
  onOpenIntegratedBoard,
}: PanelHeaderProps) {
  const { t } = useTranslation();
  const { hasUnread } = useNotificationsUnread();
  const panelOpen = useOmbreluteOpen();
  const [menuOpen, setMenuOpen] = useState(false);
  const moreButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!panelOpen) setMenuOpen(false);
  }, [panelOpen]);

  const onMoreClick = () => {
    trackClickHeaderMore();
    beginHeaderMoreMenuFocusGrace();
    beginTrayNavOutsideCloseSuppress();
    releaseOmbreluteClickThrough();
    setMenuOpen((open) => !open);
  };

  return (
    <header
      data-ombrelute-header=""
      {...windowDragRegionAttributes}
      className={boardTopHeaderClassName}
      style={boardTopHeaderPaddingStyle}
    >
      <div className="flex items-center" style={headerControlStripNoDragStyle}>
        <button
          ref={moreButton}
          type="button"
          data-header-button="more"
          aria-label={t.addWidget}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          className={`${boardHeaderIconButtonClass} text-zinc-600 dark:text-zinc-300`}
          onClick={onMoreClick}
        >
          <Ellipsis size={20} aria-hidden />
        </button>
      </div>
      <div className="flex items-center" style={headerControlStripNoDragStyle}>
        <button
          type="button"
          data-header-button="settings"
          aria-label={t.openSettings}
          className={`${boardHeaderIconButtonClass} relative text-zinc-600 dark:text-zinc-300`}
          onClick={() => {
            trackClickHeaderSettings();
            onSettingsClick();
          }}
        >
          <Settings size={18} aria-hidden />
          {hasUnread ? <UnreadDot /> : null}
        </button>
        <button
          type="button"
          data-header-button="close"
          aria-label={t.close}
          className={`${boardHeaderIconButtonClass} text-zinc-600 dark:text-zinc-300`}
          onClick={() => {
            trackClickHeaderHide();
            onClose();
          }}
        >
          <X size={20} aria-hidden />
        </button>
      </div>
      <HeaderMoreMenu
        anchor={moreButton}
        isOpen={menuOpen}
        onClose={() => setMenuOpen(false)}
        widgetVisibility={widgetVisibility}
        onWidgetVisibilityChange={onWidgetVisibilityChange}
        onOpenIntegratedBoard={onOpenIntegratedBoard}
      />
    </header>
  );
});
