"use client";

// What the note and tray list views share: the clock their labels read, the time label under a
// card, and the section title of a history group.

import { Pin } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { BoardSection, EmptyBox, SectionAddButton } from "./BoardSection";
import { historyMonthLabel, type HistorySection } from "./historyGroups";
import { formatRelativeTime, shortKeyDate } from "./relativeTime";
import { useIntegratedBoardSectionMap, useIntegratedBoardSectionOpen } from "@/data/sectionCollapse";

const LABEL_REFRESH_MS = 60_000;

/** Now, read after mount and once a minute; null before the page has mounted. */
export function useMinuteClock(): Date | null {
  const [now, setNow] = useState<Date | null>(null);
  useEffect(() => {
    setNow(new Date());
    const timer = setInterval(() => setNow(new Date()), LABEL_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

/** "3m ago · Dec 12" in the recent views, the date alone in the history views. */
export function TimeLabel({ editedMs, dateKey, now, withRelative }: { editedMs: number; dateKey: string; now: Date; withRelative: boolean }) {
  const { t, locale } = useTranslation();
  const date = shortKeyDate(dateKey, locale, t);
  return <span data-board-time-label>{withRelative ? `${formatRelativeTime(editedMs, now.getTime(), t)} · ${date}` : date}</span>;
}

function useHistorySectionTitle(now: Date | null): (key: string) => string {
  const { t, locale } = useTranslation();
  return (key) => {
    if (key === "recent7") return t.last7DaysSection;
    if (key === "recent30") return t.last30DaysSection;
    return historyMonthLabel(key, (now ?? new Date()).getFullYear(), locale);
  };
}

export function memoEditedMs(memo: { updated_at?: string; created_at?: string }): number {
  const ms = Date.parse(memo.updated_at || memo.created_at || "");
  return Number.isFinite(ms) ? ms : 0;
}

export function memoCreatedMs(memo: { created_at?: string }): number {
  const ms = Date.parse(memo.created_at ?? "");
  return Number.isFinite(ms) ? ms : 0;
}

export type PinnedAndRecentProps<T> = {
  page: "notes-recent" | "trays-recent";
  pinned: readonly T[];
  recent: readonly T[];
  noPinnedText: string;
  noRecentText: string;
  addLabel: string;
  onAdd: () => void;
  renderGrid: (items: readonly T[]) => ReactNode;
};

/** A recent view's two sections: the pinned items, then the recently edited with an add button. */
export function PinnedAndRecentSections<T>({ page, pinned, recent, noPinnedText, noRecentText, addLabel, onAdd, renderGrid }: PinnedAndRecentProps<T>) {
  const { t } = useTranslation();
  const [pinnedOpen, setPinnedOpen] = useIntegratedBoardSectionOpen(page, "pinned");
  const [recentOpen, setRecentOpen] = useIntegratedBoardSectionOpen(page, "recent");
  return (
    <div data-board-recent={page} className="space-y-8 px-12 py-6">
      <BoardSection sectionKey="pinned" icon={<Pin size={15} className="text-zinc-500" />} title={t.pinnedSection} open={pinnedOpen} onToggle={() => setPinnedOpen(!pinnedOpen)}>
        {pinned.length === 0 ? <EmptyBox text={noPinnedText} /> : renderGrid(pinned)}
      </BoardSection>
      <BoardSection
        sectionKey="recent"
        title={t.recentlyEditedSection}
        open={recentOpen}
        onToggle={() => setRecentOpen(!recentOpen)}
        action={
          <SectionAddButton
            label={addLabel}
            onClick={() => {
              setRecentOpen(true);
              onAdd();
            }}
          />
        }
      >
        {recent.length === 0 ? <EmptyBox text={noRecentText} /> : renderGrid(recent)}
      </BoardSection>
    </div>
  );
}

export type HistorySectionsProps<T> = {
  page: "notes-history" | "trays-history";
  sections: readonly HistorySection<T>[];
  now: Date;
  renderGrid: (items: readonly T[]) => ReactNode;
};

/** A history view's sections, each collapsible and remembered by its key. */
export function HistorySections<T>({ page, sections, now, renderGrid }: HistorySectionsProps<T>) {
  const { isSectionOpen, toggleSection } = useIntegratedBoardSectionMap(page);
  const titleOf = useHistorySectionTitle(now);
  return (
    <div data-board-history={page} className="space-y-8 px-12 py-6">
      {sections.map((section) => (
        <BoardSection key={section.key} sectionKey={section.key} title={titleOf(section.key)} open={isSectionOpen(section.key)} onToggle={() => toggleSection(section.key)}>
          {renderGrid(section.items)}
        </BoardSection>
      ))}
    </div>
  );
}
