"use client";

import { RotateCcw } from "lucide-react";
import { useState } from "react";
import ConfirmDialog from "@/core/dialog/ConfirmDialog";
import { useTranslation } from "@/core/i18n/I18nProvider";
import type { LocaleCode } from "@/core/i18n/locales";
import { useTheme } from "@/core/theme/ThemeWrapper";
import { trackClickResetToDefaultSize, trackClickSettingsExit } from "@/diagnostics/analytics/analyticsEvents";
import { APP_VERSION } from "@/diagnostics/analytics/analyticsSettings";
import { ToggleSwitch } from "../header/ToggleSwitch";
import { targetMonitorEntries, targetMonitorLabel } from "./monitorChoice";
import { SettingsDropdown } from "./SettingsDropdown";
import { SettingsHeader } from "./SettingsHeader";
import { ExternalLink, Row, Section } from "./SettingsLayout";
import { useSettingsRecord } from "./useSettingsRecord";

/** Raised after the window moved to another monitor, so the shell places its handle again. */
export { MONITOR_TARGET_CHANGED_EVENT } from "../useHandleTop";

type SettingsViewProps = {
  onBack: () => void;
  onHideWindow: () => void;
  onQuit?: () => void;
  onResetSize?: () => void;
  onOpenNotifications: () => void;
  sidebarWidth?: number;
};

/** Light or dark, as two radio buttons. */
function ThemeChoice() {
  const { t } = useTranslation();
  const { theme, setTheme } = useTheme();
  const isDark = theme === "dark";
  return (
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
  );
}

/** The feedback link, then the version, copyright and legal links. */
function AboutSections() {
  const { t } = useTranslation();
  return (
    <>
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
    </>
  );
}

/**
 * The settings view that replaces the board in the panel body: the settings record's switches,
 * language, display (with two or more monitors), colour, feedback, about, and quitting.
 */
export function SettingsView({ onBack, onHideWindow, onQuit, onResetSize, onOpenNotifications, sidebarWidth }: SettingsViewProps) {
  const { t, locale, setLocale } = useTranslation();
  const { native, settings, monitors, toggles, switchKeys, chooseMonitor } = useSettingsRecord(sidebarWidth);
  const [confirmingQuit, setConfirmingQuit] = useState(false);

  return (
    <div data-settings-view="" className="flex h-full min-h-0 flex-col bg-white dark:bg-[#121212]">
      <SettingsHeader onBack={onBack} onHideWindow={onHideWindow} onOpenNotifications={onOpenNotifications} />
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
            highlightSelectedAtRest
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
          <ThemeChoice />
        </Section>
        <AboutSections />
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
