"use client";

import { Pin } from "lucide-react";
import { useMemo } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { getDateKey } from "@/data/dateKeys";
import { collectAllPinnedPostIts } from "@/data/dateViews";
import { isPostItWidget } from "@/data/widgetRecords";
import type { PostItWidget } from "@/data/widgetTypes";
import { BoardMemoGrid } from "./BoardMemoGrid";
import { BoardSection, CentredNote, EmptyBox, SectionAddButton } from "./BoardSection";
import { groupHistory, recentlyEdited } from "./historyGroups";
import { TimeLabel, memoCreatedMs, memoEditedMs, useHistorySectionTitle, useMinuteClock } from "./listViewParts";
import { useIntegratedBoardSectionMap, useIntegratedBoardSectionOpen } from "./sectionCollapseStore";
import { useWidgetSync } from "./WidgetSyncProvider";

function useMemos(): PostItWidget[] {
  const { widgets } = useWidgetSync();
  return useMemo(() => widgets.filter(isPostItWidget), [widgets]);
}

/** Pinned memos, then the ten most recently edited outside the inbox. */
export function NotesRecentView({ mounted }: { mounted: boolean }) {
  const { t } = useTranslation();
  const { widgets, addPostIt } = useWidgetSync();
  const memos = useMemos();
  const now = useMinuteClock();
  const [pinnedOpen, setPinnedOpen] = useIntegratedBoardSectionOpen("notes-recent", "pinned");
  const [recentOpen, setRecentOpen] = useIntegratedBoardSectionOpen("notes-recent", "recent");
  const pinned = useMemo(() => collectAllPinnedPostIts(widgets), [widgets]);
  const recent = useMemo(() => recentlyEdited(memos, (memo) => memo.date, memoEditedMs), [memos]);

  if (!mounted || !now) return <CentredNote text={t.notificationsLoading} />;
  const footer = (memo: PostItWidget) => <TimeLabel editedMs={memoEditedMs(memo)} dateKey={memo.date} now={now} withRelative />;
  return (
    <div data-board-notes-recent className="space-y-8 px-12 py-6">
      <BoardSection sectionKey="pinned" icon={<Pin size={15} className="text-zinc-500" />} title={t.pinnedSection} open={pinnedOpen} onToggle={() => setPinnedOpen(!pinnedOpen)}>
        {pinned.length === 0 ? <EmptyBox text={t.noPinnedNotes} /> : <BoardMemoGrid memos={pinned} footerOf={footer} />}
      </BoardSection>
      <BoardSection
        sectionKey="recent"
        title={t.recentlyEditedSection}
        open={recentOpen}
        onToggle={() => setRecentOpen(!recentOpen)}
        action={
          <SectionAddButton
            label={t.addMemo}
            onClick={() => {
              setRecentOpen(true);
              addPostIt({ date: getDateKey(new Date()) });
            }}
          />
        }
      >
        {recent.length === 0 ? <EmptyBox text={t.noNotesYet} /> : <BoardMemoGrid memos={recent} footerOf={footer} />}
      </BoardSection>
    </div>
  );
}

/** Every dated memo: the last 7 days, the last 30 days, then by month. */
export function NotesHistoryView({ mounted }: { mounted: boolean }) {
  const { t } = useTranslation();
  const memos = useMemos();
  const now = useMinuteClock();
  const { isSectionOpen, toggleSection } = useIntegratedBoardSectionMap("notes-history");
  const titleOf = useHistorySectionTitle(now);
  const todayKey = now ? getDateKey(now) : null;
  const sections = useMemo(
    () => (todayKey ? groupHistory(memos, (memo) => memo.date, memoCreatedMs, todayKey) : []),
    [memos, todayKey],
  );

  if (!mounted || !now) return <CentredNote text={t.notificationsLoading} />;
  if (sections.length === 0) return <CentredNote text={t.noNotesYet} />;
  return (
    <div data-board-notes-history className="space-y-8 px-12 py-6">
      {sections.map((section) => (
        <BoardSection key={section.key} sectionKey={section.key} title={titleOf(section.key)} open={isSectionOpen(section.key)} onToggle={() => toggleSection(section.key)}>
          <BoardMemoGrid
            memos={section.items}
            footerOf={(memo) => <TimeLabel editedMs={memoEditedMs(memo)} dateKey={memo.date} now={now} withRelative={false} />}
          />
        </BoardSection>
      ))}
    </div>
  );
}
