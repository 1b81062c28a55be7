"use client";

import { Bell, CircleCheck, DatabaseBackup, Download, LoaderCircle, Settings, TriangleAlert, Upload } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { trackIntegratedBoardMoreNotifications, trackIntegratedBoardMoreSettings } from "@/diagnostics/analytics/analyticsEvents";
import type { StatusMessage } from "./backupMenuActions";
import type { BackupProgress } from "./useBackupMenuState";

const ROW = "flex h-9 w-full items-center gap-2.5 pl-[18px] pr-3 text-left text-[13px]";
const ACTION_ROW = `${ROW} rounded-md text-zinc-700 hover:bg-zinc-100 disabled:opacity-60 dark:text-zinc-200 dark:hover:bg-zinc-800`;

/** The ways to the main panel's settings and notices views; each closes the menu first. */
export function MoreMenuNavigationRows(props: {
  hasUnread: boolean;
  close: () => void;
  onOpenSettings: () => void;
  onOpenNotifications: () => void;
}) {
  const { t } = useTranslation();
  return (
    <>
      <button
        type="button"
        role="menuitem"
        className={ACTION_ROW}
        onClick={(event) => {
          event.preventDefault();
          event.stopPropagation();
          props.close();
          trackIntegratedBoardMoreSettings();
          props.onOpenSettings();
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
          props.close();
          trackIntegratedBoardMoreNotifications();
          props.onOpenNotifications();
        }}
      >
        <span className="relative">
          <Bell size={16} aria-hidden />
          {props.hasUnread ? <span data-unread-dot className="absolute -top-0.5 -right-0.5 h-1 w-1 rounded-full bg-red-500" /> : null}
        </span>
        {t.integratedBoardMoreNotifications}
      </button>
    </>
  );
}

function BackupActionRow({ icon, label, busy, onRun }: { icon: ReactNode; label: string; busy: boolean; onRun: () => void }) {
  return (
    <button type="button" role="menuitem" aria-disabled={busy} className={ACTION_ROW} onClick={onRun}>
      {icon}
      {label}
    </button>
  );
}

/** The data backup section: its title, export and import, and the progress line or last message. */
export function BackupMenuSection(props: {
  busy: boolean;
  progress: BackupProgress | null;
  status: StatusMessage | null;
  onExport: () => void;
  onImport: () => void;
}) {
  const { t } = useTranslation();
  const { progress } = props;
  const progressText = progress ? (progress.kind === "export" ? t.dataExportProgress(progress.pct) : t.dataImportProgress(progress.pct)) : null;
  return (
    <>
      <div className={`${ROW} text-zinc-500 dark:text-zinc-400`}>
        <DatabaseBackup size={16} aria-hidden />
        {t.dataSectionTitle}
      </div>
      <div className="px-1.5">
        <BackupActionRow icon={<Download size={16} aria-hidden />} label={t.dataExportLabel} busy={props.busy} onRun={props.onExport} />
        <BackupActionRow icon={<Upload size={16} aria-hidden />} label={t.dataImportLabel} busy={props.busy} onRun={props.onImport} />
        {progressText || props.status ? <BackupStatusLine progressText={progressText} status={props.status} /> : null}
      </div>
    </>
  );
}

/** The running action's progress, else the last outcome with its mark. */
function BackupStatusLine({ progressText, status }: { progressText: string | null; status: StatusMessage | null }) {
  return (
    <div data-backup-status className="flex gap-2 px-3 pt-1.5 pb-2 text-[12px] whitespace-pre-line text-zinc-600 dark:text-zinc-300">
      {progressText ? (
        <>
          <LoaderCircle size={14} data-layer-motion="" className="mt-0.5 shrink-0 animate-spin" aria-hidden />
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
  );
}
