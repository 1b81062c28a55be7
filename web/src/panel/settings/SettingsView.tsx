"use client";

import { ArrowLeft, Bell, RotateCcw, X } from "lucide-react";
import { useEffect, useState, type MouseEvent, type ReactNode } from "react";
import ConfirmDialog from "@/core/dialog/ConfirmDialog";
import { requestFrame } from "@/core/frames";
import { callCommand } from "@/core/host/command";
import { isNativeHost } from "@/core/host/isNativeHost";
import { openExternalUrl } from "@/core/host/openExternalUrl";
import { useTranslation } from "@/core/i18n/I18nProvider";
import type { LocaleCode } from "@/core/i18n/locales";
import { loadSettings, saveSettings, type Settings } from "@/core/settings/settings";
import { useTheme } from "@/core/theme/ThemeWrapper";
import {
  trackClickResetToDefaultSize,
  trackClickSettingsExit,
  trackClickSettingsNotification,
  trackToggleAutoStart,
  trackToggleConfirmDelete,
  trackToggleDefaultSizeStart,
} from "@/diagnostics/analytics/analyticsEvents";
import { APP_VERSION } from "@/diagnostics/analytics/analyticsSettings";
import { useNotificationsUnread } from "@/diagnostics/NotificationsUnreadProvider";
import { boardHeaderIconButtonClass } from "../header/headerClasses";
import { ToggleSwitch } from "../header/ToggleSwitch";
import { UnreadDot } from "../header/UnreadDot";
import { syncNativeWindow } from "../nativeSync";
import { DEFAULT_PANEL_WIDTH, hasStoredPanelDimensions } from "../panelDimensions";
import { beginMonitorSwitchOutsideCloseSuppress } from "../panelGuards";
import { applyLaunchAtStartup } from "./launchAtStartup";
import { targetMonitorEntries, targetMonitorLabel, type MonitorInfo } from "./monitorChoice";
import { SettingsDropdown } from "./SettingsDropdown";

/** Raised after the window moved to another monitor, so the shell places its handle again. */
export const MONITOR_TARGET_CHANGED_EVENT = "ombrelute:monitor-target-changed";

type SettingsViewProps = {
  onBack: () => void;
  onHideWindow: () => void;
  onQuit?: () => void;
  onResetSize?: () => void;
  onOpenNotifications: () => void;
  sidebarWidth?: number;
};

type SwitchKey = "launchAtStartup" | "confirmBeforeDelete" | "alwaysUseDefaultSize";

async function readMonitors(): Promise<MonitorInfo[]> {
  try {
    const listed = await callCommand<unknown>("list_monitors");
    return Array.isArray(listed) ? (listed as MonitorInfo[]) : [];
  } catch {
    return [];
  }
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="border-b border-zinc-200 py-4 first:pt-0 last:border-b-0 dark:border-zinc-800">
      <h3 className="mb-3 text-xs font-semibold text-zinc-500 dark:text-zinc-400">{title}</h3>
      <div className="flex flex-col gap-3">{children}</div>
    </section>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex min-h-8 items-center justify-between gap-3 text-sm text-zinc-800 dark:text-zinc-100">
      <span>{label}</span>
      {children}
    </div>
  );
}

function ExternalLink({ href, children }: { href: string; children: ReactNode }) {
  const onClick = (event: MouseEvent) => {
    event.preventDefault();
    void openExternalUrl(href);
  };
  return (
    <a href={href} onClick={onClick} className="text-sm text-zinc-600 underline underline-offset-2 hover:text-zinc-900 dark:text-zinc-300 dark:hover:text-white">
      {children}
    </a>
  );
}

/**
 * The settings view that replaces the board in the panel body: the settings record's switches,
 * language, display (with two or more monitors), colour, feedback, about, and quitting.
 */
export function SettingsView({ onBack, onHideWindow, onQuit, onResetSize, onOpenNotifications, sidebarWidth }: SettingsViewProps) {
  const { t, locale, setLocale } = useTranslation();
  const { theme, setTheme } = useTheme();
  const { hasUnread, markAsViewed } = useNotificationsUnread();
  const native = isNativeHost();
  const [settings, setSettings] = useState<Settings>(() => loadSettings(hasStoredPanelDimensions()));
  const [monitors, setMonitors] = useState<MonitorInfo[]>([]);
  const [confirmingQuit, setConfirmingQuit] = useState(false);

  useEffect(() => {
    // The opened record is written back at once: an open view repairs a missing or partial record.
    saveSettings(settings);
    if (!native) return;
    let gone = false;
    void readMonitors().then((listed) => gone || setMonitors(listed));
    return () => {
      gone = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const update = (patch: Partial<Settings>) => {
    const next = { ...settings, ...patch };
    setSettings(next);
    saveSettings(next);
  };

  const toggles: Record<SwitchKey, (enabled: boolean) => void> = {
    launchAtStartup: (enabled) => {
      trackToggleAutoStart(enabled);
      update({ launchAtStartup: enabled });
      void applyLaunchAtStartup(enabled);
    },
    confirmBeforeDelete: (enabled) => {
      trackToggleConfirmDelete(enabled);
      update({ confirmBeforeDelete: enabled });
    },
    alwaysUseDefaultSize: (enabled) => {
      trackToggleDefaultSizeStart(enabled);
      update({ alwaysUseDefaultSize: enabled });
    },
  };
  const switchKeys: SwitchKey[] = native
    ? ["launchAtStartup", "confirmBeforeDelete", "alwaysUseDefaultSize"]
    : ["confirmBeforeDelete", "alwaysUseDefaultSize"];

  const chooseMonitor = (value: string) => {
    update({ targetMonitor: value });
    if (!native) return;
    beginMonitorSwitchOutsideCloseSuppress();
    syncNativeWindow({ targetMonitor: value, sidebarWidth: sidebarWidth ?? DEFAULT_PANEL_WIDTH })
      .then(() => requestFrame(() => window.dispatchEvent(new Event(MONITOR_TARGET_CHANGED_EVENT))))
      .catch(() => undefined);
  };

  const isDark = theme === "dark";

  return (
    <div data-settings-view="" className="flex h-full min-h-0 flex-col bg-white dark:bg-[#121212]">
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
      <div className="ombrelute-scroll min-h-0 flex-1 overflow-y-auto" style={{ padding: "24px 16px 20px 25px" }}>
        <Section title={t.general}>
          {switchKeys.map((key) => (
            <Row key={key} label={t[key]}>
              <ToggleSwitch size="settings" label={t[key]} checked={settings[key] === true} onToggle={() => toggles[key](settings[key] !== true)} />
            </Row>
          ))}
          {onResetSize ? (
            <button
              type="button"
              className="flex items-center gap-1.5 self-start text-sm text-zinc-600 hover:text-zinc-900 dark:text-zinc-300 dark:hover:text-white"
              onClick={() => {
                trackClickResetToDefaultSize();
                onResetSize();
              }}
            >
              <RotateCcw size={14} aria-hidden />
              {t.resetToDefaultSize}
            </button>
          ) : null}
        </Section>
        <Section title={t.language}>
          <SettingsDropdown
            id="settings-locale-trigger"
            ariaLabel={t.language}
            label={locale === "ko" ? t.localeLabelKo : t.localeLabelEn}
            entries={[
              { value: "ko", label: t.localeLabelKo },
              { value: "en", label: t.localeLabelEn },
            ]}
            selected={locale}
            onChoose={(value) => setLocale(value as LocaleCode)}
          />
        </Section>
        {native && monitors.length >= 2 ? (
          <Section title={t.display}>
            <SettingsDropdown
              ariaLabel={t.display}
              label={targetMonitorLabel(settings.targetMonitor, monitors, t)}
              entries={targetMonitorEntries(monitors, t)}
              selected={settings.targetMonitor}
              onChoose={chooseMonitor}
            />
          </Section>
        ) : null}
        <Section title={t.color}>
          <div role="radiogroup" aria-label={t.color} className="flex gap-4">
            {(["light", "dark"] as const).map((value) => (
              <label key={value} className="flex cursor-pointer items-center gap-2 text-sm text-zinc-800 dark:text-zinc-100">
                <input
                  type="radio"
                  name="theme"
                  value={value}
                  checked={value === "dark" ? isDark : !isDark}
                  onChange={() => setTheme(value)}
                  className="accent-[#1D4ED8]"
                />
                {value === "dark" ? t.themeDark : t.themeLight}
              </label>
            ))}
          </div>
        </Section>
        <Section title={t.feedback}>
          <ExternalLink href={t.links.feedback}>{t.feedbackLink}</ExternalLink>
        </Section>
        <Section title={t.info}>
          <div className="text-sm text-zinc-700 dark:text-zinc-300">
            <p>{t.appVersionLine1(APP_VERSION)}</p>
            <p className="text-xs text-zinc-500 dark:text-zinc-400">{t.copyrightLine}</p>
          </div>
          <div className="flex gap-4">
            <ExternalLink href={t.links.termsOfService}>{t.termsOfService}</ExternalLink>
            <ExternalLink href={t.links.privacyPolicy}>{t.privacyPolicy}</ExternalLink>
          </div>
        </Section>
        {onQuit ? (
          <div className="pt-4">
            <button
              type="button"
              data-settings-quit=""
              className="text-sm font-medium text-red-600 hover:text-red-700 dark:text-red-400"
              onClick={() => {
                trackClickSettingsExit();
                setConfirmingQuit(true);
              }}
            >
              {t.quitOmbrelute}
            </button>
          </div>
        ) : null}
      </div>
      {confirmingQuit && onQuit ? (
        <ConfirmDialog message={t.quitConfirm} confirmText={t.quit} onConfirm={() => {
            setConfirmingQuit(false);
            onQuit();
          }}
          onCancel={() => setConfirmingQuit(false)} />
      ) : null}
    </div>
  );
}
