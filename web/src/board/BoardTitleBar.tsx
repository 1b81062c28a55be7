"use client";

import { Copy, Minus, Square, X } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { trackIntegratedBoardClose, trackIntegratedBoardWindowAction } from "@/diagnostics/analytics/analyticsEvents";
import { BoardMoreButton } from "@/backup/BoardMoreButton";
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

const BUTTON =
  "flex h-8 w-8 items-center justify-center rounded-md text-zinc-500 transition-colors hover:bg-zinc-200/70 hover:text-zinc-800 dark:text-zinc-400 dark:hover:bg-zinc-700/70 dark:hover:text-zinc-100";

/**
 * The board's header strip: a window drag region (the shell moves the window on a press and
 * toggles maximize on a double press of the strip itself), the view title in the middle, the
 * window controls on the right.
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
    <header
      data-ombrelute-drag-region
      data-integrated-board-chrome
      onDoubleClick={(event) => {
        if ((event.target as HTMLElement).closest("[data-board-title-buttons]")) return;
        void toggle("titlebar_maximize");
      }}
      className="relative flex h-11 shrink-0 items-center border-b border-zinc-200/80 px-2 select-none dark:border-zinc-700/80"
    >
      <div data-board-title-buttons className="flex min-w-8 items-center">
        <BoardMoreButton
          className={BUTTON}
          onOpenSettings={() => void openMainSettingsFromIntegratedBoard()}
          onOpenNotifications={() => void openMainNotificationsFromIntegratedBoard()}
        />
      </div>
      <h1
        data-ombrelute-drag-region
        className="pointer-events-auto absolute left-1/2 -translate-x-1/2 truncate text-[13px] font-semibold text-zinc-700 dark:text-zinc-200"
      >
        {title}
      </h1>
      <div data-ombrelute-drag-region className="h-full flex-1" />
      <div data-board-title-buttons className="flex items-center gap-0.5">
        {native ? (
          <>
            <button
              type="button"
              aria-label={t.integratedBoardWindowMinimize}
              title={t.integratedBoardWindowMinimize}
              className={BUTTON}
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
              className={BUTTON}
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
          className={`${BUTTON} hover:bg-red-500 hover:text-white dark:hover:bg-red-500`}
          onClick={() => {
            trackIntegratedBoardClose();
            void hideIntegratedBoardWindow();
          }}
        >
          <X size={16} />
        </button>
      </div>
    </header>
  );
}
