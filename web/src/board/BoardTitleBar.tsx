"use client";

import { Copy, Minus, Square, X } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { trackIntegratedBoardClose, trackIntegratedBoardWindowAction } from "@/diagnostics/analytics/analyticsEvents";
import { BoardMoreButton } from "@/backup/BoardMoreButton";
import {
  boardHeaderIconButtonClass,
  boardIntegratedHeaderStripeClass,
  boardTopHeaderIntegratedClassName,
  boardTopHeaderIntegratedPaddingStyle,
  headerControlStripNoDragStyle,
  windowDragRegionAttributes,
} from "@/panel/header/headerClasses";
import {
  hideIntegratedBoardWindow,
  minimizeIntegratedBoardWindow,
  openMainNotificationsFromIntegratedBoard,
  openMainSettingsFromIntegratedBoard,
  toggleBoardMaximized,
} from "./boardWindowControls";

export type BoardTitleBarProps = {
  title: string;
  native: boolean;
  maximized: boolean;
  /** Reads the maximized state again after a toggle. */
  onMaximizedChanged: () => void;
};

const ICON_BUTTON = `${boardHeaderIconButtonClass} text-zinc-600 dark:text-zinc-300`;

/**
 * The board's header strip: a window drag region (the shell moves the window once a press on the
 * strip itself moves while held, and toggles maximize on a double press), the view title in the
 * middle, the window controls on the right.
 */
export function BoardTitleBar({ title, native, maximized, onMaximizedChanged }: BoardTitleBarProps) {
  const { t } = useTranslation();

  const toggle = async (action: "titlebar_maximize" | "maximize" | "restore") => {
    trackIntegratedBoardWindowAction(action);
    // A double press on the strip is toggled by the shell itself; the buttons toggle here.
    if (action !== "titlebar_maximize") await toggleBoardMaximized();
    onMaximizedChanged();
  };

  return (
    <div data-integrated-board-chrome className={boardIntegratedHeaderStripeClass}>
      <header
        {...windowDragRegionAttributes}
        onDoubleClick={(event) => {
          if ((event.target as HTMLElement).closest("[data-board-title-buttons]")) return;
          void toggle("titlebar_maximize");
        }}
        className={`${boardTopHeaderIntegratedClassName} relative select-none`}
        style={boardTopHeaderIntegratedPaddingStyle}
      >
        <div data-board-title-buttons className="flex min-w-8 items-center" style={headerControlStripNoDragStyle}>
          <BoardMoreButton
            className={ICON_BUTTON}
            onOpenSettings={() => void openMainSettingsFromIntegratedBoard()}
            onOpenNotifications={() => void openMainNotificationsFromIntegratedBoard()}
          />
        </div>
        <h1
          {...windowDragRegionAttributes}
          className="pointer-events-auto absolute top-1/2 left-1/2 max-w-[50%] -translate-x-1/2 -translate-y-1/2 truncate text-[13px] font-semibold text-zinc-700 dark:text-zinc-200"
        >
          {title}
        </h1>
        <div data-board-title-buttons className="flex items-center gap-0.5" style={headerControlStripNoDragStyle}>
          {native ? (
            <>
              <button
                type="button"
                aria-label={t.integratedBoardWindowMinimize}
                title={t.integratedBoardWindowMinimize}
                className={ICON_BUTTON}
                onMouseDown={(event) => {
                  event.preventDefault();
                  trackIntegratedBoardWindowAction("minimize");
                  void minimizeIntegratedBoardWindow();
                }}
              >
                <Minus size={15} />
              </button>
              <button
                type="button"
                aria-label={maximized ? t.integratedBoardWindowRestore : t.integratedBoardWindowMaximize}
                title={maximized ? t.integratedBoardWindowRestore : t.integratedBoardWindowMaximize}
                className={ICON_BUTTON}
                onClick={() => void toggle(maximized ? "restore" : "maximize")}
              >
                {maximized ? <Copy size={13} /> : <Square size={13} />}
              </button>
            </>
          ) : null}
          <button
            type="button"
            aria-label={t.close}
            title={t.close}
            data-board-close
            className={ICON_BUTTON}
            onClick={() => {
              trackIntegratedBoardClose();
              void hideIntegratedBoardWindow();
            }}
          >
            <X size={16} />
          </button>
        </div>
      </header>
    </div>
  );
}
