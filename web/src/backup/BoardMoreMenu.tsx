"use client";

// The board's "More" menu: the way to the main panel's settings and notices, and the data backup
// section. It owns what the user sees of an export or import — one action at a time, a progress
// line that appears only after a second, the last message, the import waiting for confirmation —
// and keeps it while closed, so an export started before a close reports when the menu reopens.

import { Bell, CircleCheck, DatabaseBackup, Download, LoaderCircle, Settings, TriangleAlert, Upload } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import ConfirmDialog from "@/core/dialog/ConfirmDialog";
import { useTranslation } from "@/core/i18n/I18nProvider";
import {
  trackBackupExportClick,
  trackBackupImportClick,
  trackIntegratedBoardMoreNotifications,
  trackIntegratedBoardMoreSettings,
} from "@/diagnostics/analytics/analyticsEvents";
import { useNotificationsUnread } from "@/diagnostics/NotificationsUnreadProvider";
import {
  cancelPreparedImport,
  confirmImport,
  exportFromMenu,
  importPickedFile,
  type BackupMenuControls,
  type BackupProgressKind,
  type StatusMessage,
} from "./backupMenuActions";
import { importConfirmMessage, type PreparedImport } from "./importFlow";

export type BoardMoreMenuProps = {
  anchorRef: RefObject<HTMLElement | null>;
  isOpen: boolean;
  onClose: () => void;
  /** Show the main panel's settings view, and its notices view. */
  onOpenSettings: () => void;
  onOpenNotifications: () => void;
};

export const MENU_FADE_MS = 200;
export const PROGRESS_DELAY_MS = 1000;
const IMPORT_ACCEPT = ".zip,.json,application/zip,application/x-zip-compressed,application/json";

type Progress = { kind: BackupProgressKind; pct: number };

const ROW = "flex h-9 w-full items-center gap-2.5 pl-[18px] pr-3 text-left text-[13px]";
const ACTION_ROW = `${ROW} rounded-md text-zinc-700 hover:bg-zinc-100 disabled:opacity-60 dark:text-zinc-200 dark:hover:bg-zinc-800`;

function BackupActionRow({ icon, label, busy, onRun }: { icon: ReactNode; label: string; busy: boolean; onRun: () => void }) {
  return (
    <button type="button" role="menuitem" aria-disabled={busy} className={ACTION_ROW} onClick={onRun}>
      {icon}
      {label}
    </button>
  );
}

export function BoardMoreMenu({ anchorRef, isOpen, onClose, onOpenSettings, onOpenNotifications }: BoardMoreMenuProps) {
  const { t } = useTranslation();
  const { hasUnread } = useNotificationsUnread();
  const [position, setPosition] = useState({ top: 0, left: 0 });
  const [closing, setClosing] = useState(false);
  const [shown, setShown] = useState(false);
  const [busy, setBusyState] = useState(false);
  const [status, setStatus] = useState<StatusMessage | null>(null);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [pending, setPendingState] = useState<PreparedImport | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const closeTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef({ t, onClose });
  useEffect(() => {
    latest.current = { t, onClose };
  });

  // Marks the flows read synchronously, so that a second click in the same tick sees the first.
  const marks = useRef({ busy: false, confirming: false, closingMark: false, pending: null as PreparedImport | null, progressToken: null as object | null });

  const controls = useMemo<BackupMenuControls>(() => {
    const m = marks.current;
    return {
      dictionary: () => latest.current.t,
      isBusy: () => m.busy,
      setBusy: (value) => {
        m.busy = value;
        setBusyState(value);
      },
      isClosingMarked: () => m.closingMark,
      clearClosingMark: () => {
        m.closingMark = false;
      },
      setStatus,
      beginProgress: (kind) => {
        const token = {};
        m.progressToken = token;
        let pct = 0;
        let visible = false;
        const current = () => m.progressToken === token;
        const timer = setTimeout(() => {
          visible = true;
          if (current()) setProgress({ kind, pct });
        }, PROGRESS_DELAY_MS);
        return {
          update(fraction) {
            const next = Math.min(100, Math.max(0, Math.floor(100 * fraction)));
            if (next === pct) return;
            pct = next;
            if (visible && current()) setProgress({ kind, pct });
          },
          end() {
            clearTimeout(timer);
            if (!current()) return;
            m.progressToken = null;
            setProgress(null);
          },
        };
      },
      pending: () => m.pending,
      setPending: (prepared) => {
        m.pending = prepared;
        setPendingState(prepared);
      },
      isConfirming: () => m.confirming,
      setConfirming: (value) => {
        m.confirming = value;
      },
    };
  }, []);

  const close = () => {
    setClosing(true);
    marks.current.closingMark = true;
    if (closeTimerRef.current) clearTimeout(closeTimerRef.current);
    closeTimerRef.current = setTimeout(() => {
      closeTimerRef.current = null;
      latest.current.onClose();
      setStatus(null);
      cancelPreparedImport(controls);
    }, MENU_FADE_MS);
  };
  const closeRef = useRef(close);
  useEffect(() => {
    closeRef.current = close;
  });

  useEffect(() => {
    if (!isOpen) return;
    const rect = anchorRef.current?.getBoundingClientRect();
    if (rect) setPosition({ top: rect.bottom + 4, left: rect.left });
    let frame = 0;
    queueMicrotask(() => {
      setClosing(false);
      setShown(false);
      frame = requestAnimationFrame(() => setShown(true));
    });
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      closeRef.current();
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener("keydown", onKeyDown, true);
    };
  }, [isOpen, anchorRef]);

  useEffect(
    () => () => {
      if (closeTimerRef.current) clearTimeout(closeTimerRef.current);
    },
    [],
  );

  const progressText = progress ? (progress.kind === "export" ? t.dataExportProgress(progress.pct) : t.dataImportProgress(progress.pct)) : null;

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
        style={{ top: position.top, left: position.left, opacity: closing || !shown ? 0 : 1 }}
        className="fixed z-[10002] w-[272px] rounded-xl border border-zinc-200 bg-white py-1.5 shadow-popover transition-opacity duration-200 dark:border-zinc-700 dark:bg-zinc-900"
      >
        <button
          type="button"
          role="menuitem"
          className={ACTION_ROW}
          onClick={(event) => {
            event.preventDefault();
            event.stopPropagation();
            close();
            trackIntegratedBoardMoreSettings();
            onOpenSettings();
          }}
        >
          <Settings size={16} aria-hidden />
          {t.settings}
        </button>
        <button
          type="button"
          role="menuitem"
          className={ACTION_ROW}
          onClick={() => {
            close();
            trackIntegratedBoardMoreNotifications();
            onOpenNotifications();
          }}
        >
          <span className="relative">
            <Bell size={16} aria-hidden />
            {hasUnread ? <span data-unread-dot className="absolute -top-0.5 -right-0.5 h-1 w-1 rounded-full bg-red-500" /> : null}
          </span>
          {t.integratedBoardMoreNotifications}
        </button>
        <div role="separator" className="my-1.5 h-px bg-zinc-200 dark:bg-zinc-700" />
        <div className={`${ROW} text-zinc-500 dark:text-zinc-400`}>
          <DatabaseBackup size={16} aria-hidden />
          {t.dataSectionTitle}
        </div>
        <div className="px-1.5">
          <BackupActionRow
            icon={<Download size={16} aria-hidden />}
            label={t.dataExportLabel}
            busy={busy}
            onRun={() => {
              if (controls.isBusy()) return;
              trackBackupExportClick();
              void exportFromMenu(controls);
            }}
          />
          <BackupActionRow
            icon={<Upload size={16} aria-hidden />}
            label={t.dataImportLabel}
            busy={busy}
            onRun={() => {
              if (controls.isBusy()) return;
              trackBackupImportClick();
              inputRef.current?.click();
            }}
          />
          {progressText || status ? (
            <div data-backup-status className="flex gap-2 px-3 pt-1.5 pb-2 text-[12px] whitespace-pre-line text-zinc-600 dark:text-zinc-300">
              {progressText ? (
                <>
                  <LoaderCircle size={14} className="mt-0.5 shrink-0 animate-spin" aria-hidden />
                  <span data-backup-progress>{progressText}</span>
                </>
              ) : status ? (
                <>
                  {status.type === "success" ? (
                    <CircleCheck size={14} className="mt-0.5 shrink-0 text-green-600" aria-label="success" />
                  ) : (
                    <TriangleAlert size={14} className="mt-0.5 shrink-0 text-amber-500" aria-label="error" />
                  )}
                  <span data-backup-message={status.type}>{status.message}</span>
                </>
              ) : null}
            </div>
          ) : null}
        </div>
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
