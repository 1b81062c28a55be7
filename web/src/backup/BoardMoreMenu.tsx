"use client";

// The board's "More" menu: the way to the main panel's settings and notices, and the data backup
// section. It owns what the user sees of an export or import — one action at a time, a progress
// line that appears only after a second, the last message, the import waiting for confirmation —
// and keeps it while closed, so an export started before a close reports when the menu reopens.

import { useRef, type RefObject } from "react";
import { createPortal } from "react-dom";
import ConfirmDialog from "@/core/dialog/ConfirmDialog";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { trackBackupExportClick, trackBackupImportClick } from "@/diagnostics/analytics/analyticsEvents";
import { useNotificationsUnread } from "@/diagnostics/NotificationsUnreadProvider";
import { BackupMenuSection, MoreMenuNavigationRows } from "./BoardMoreMenuRows";
import { cancelPreparedImport, confirmImport, exportFromMenu, importPickedFile } from "./backupMenuActions";
import { importConfirmMessage } from "./importFlow";
import { useBackupMenuState } from "./useBackupMenuState";
import { useMoreMenuFade } from "./useMoreMenuFade";

export type BoardMoreMenuProps = {
  anchorRef: RefObject<HTMLElement | null>;
  isOpen: boolean;
  onClose: () => void;
  /** Show the main panel's settings view, and its notices view. */
  onOpenSettings: () => void;
  onOpenNotifications: () => void;
};

const IMPORT_ACCEPT = ".zip,.json,application/zip,application/x-zip-compressed,application/json";

export function BoardMoreMenu({ anchorRef, isOpen, onClose, onOpenSettings, onOpenNotifications }: BoardMoreMenuProps) {
  const { t } = useTranslation();
  const { hasUnread } = useNotificationsUnread();
  const { controls, busy, status, setStatus, progress, pending, markClosing } = useBackupMenuState(t);
  const inputRef = useRef<HTMLInputElement>(null);
  const { position, visible, close } = useMoreMenuFade({
    isOpen,
    anchorRef,
    onClose,
    onCloseStart: markClosing,
    onFaded: () => {
      setStatus(null);
      cancelPreparedImport(controls);
    },
  });

  const menu = isOpen ? (
    <>
      <div
        data-board-more-menu-layer
        className="fixed inset-0 z-[10001]"
        onMouseDown={(event) => {
          event.preventDefault();
          event.stopPropagation();
          close();
        }}
      />
      <div
        role="menu"
        data-board-more-menu
        onMouseDown={(event) => event.stopPropagation()}
        style={{ top: position.top, left: position.left, opacity: visible ? 1 : 0 }}
        className="fixed z-[10002] w-[272px] rounded-xl border border-zinc-200 bg-white py-1.5 shadow-popover transition-opacity duration-200 dark:border-zinc-700 dark:bg-zinc-900"
      >
        <MoreMenuNavigationRows hasUnread={hasUnread} close={close} onOpenSettings={onOpenSettings} onOpenNotifications={onOpenNotifications} />
        <div role="separator" className="my-1.5 h-px bg-zinc-200 dark:bg-zinc-700" />
        <BackupMenuSection
          busy={busy}
          progress={progress}
          status={status}
          onExport={() => {
            if (controls.isBusy()) return;
            trackBackupExportClick();
            void exportFromMenu(controls);
          }}
          onImport={() => {
            if (controls.isBusy()) return;
            trackBackupImportClick();
            inputRef.current?.click();
          }}
        />
      </div>
    </>
  ) : null;

  return (
    <>
      {/* The picker stays mounted while the menu closes: a file picked meanwhile still arrives. */}
      <input
        ref={inputRef}
        type="file"
        hidden
        data-backup-file-input
        accept={IMPORT_ACCEPT}
        onChange={(event) => void importPickedFile(controls, event.currentTarget)}
      />
      {menu && typeof document !== "undefined" ? createPortal(menu, document.body) : null}
      {pending ? (
        <ConfirmDialog
          message={importConfirmMessage(t, pending)}
          confirmText={t.dataImportConfirmButton}
          onConfirm={() => void confirmImport(controls)}
          onCancel={() => cancelPreparedImport(controls)}
        />
      ) : null}
    </>
  );
}
