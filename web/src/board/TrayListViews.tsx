"use client";

import { Pin } from "lucide-react";
import { useMemo } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { getDateKey } from "@/data/dateKeys";
import { collectAllPinnedTrays } from "@/data/dateViews";
import type { Tray } from "@/trays/trayTypes";
import { BoardSection, CentredNote, EmptyBox, SectionAddButton } from "./BoardSection";
import { BoardTrayGrid } from "./BoardTrayGrid";
import { useBoardTraysState } from "./boardTrays";
import { groupHistory, recentlyEdited } from "./historyGroups";
import { TimeLabel, useHistorySectionTitle, useMinuteClock } from "./listViewParts";
import { useIntegratedBoardSectionMap, useIntegratedBoardSectionOpen } from "./sectionCollapseStore";

/** Pinned trays, then the ten most recently edited outside the inbox. */
export function TraysRecentView({ mounted }: { mounted: boolean }) {
  const { t } = useTranslation();
  const { trays, addTray } = useBoardTraysState();
  const now = useMinuteClock();
  const [pinnedOpen, setPinnedOpen] = useIntegratedBoardSectionOpen("trays-recent", "pinned");
  const [recentOpen, setRecentOpen] = useIntegratedBoardSectionOpen("trays-recent", "recent");
  const pinned = useMemo(() => collectAllPinnedTrays(trays), [trays]);
  const recent = useMemo(() => recentlyEdited(trays, (tray) => tray.dateKey, (tray) => tray.updatedAt), [trays]);

  if (!mounted || !now) return <CentredNote text={t.notificationsLoading} />;
  const footer = (tray: Tray) => <TimeLabel editedMs={tray.updatedAt} dateKey={tray.dateKey} now={now} withRelative />;
  return (
    <div data-board-trays-recent className="space-y-8 px-12 py-6">
      <BoardSection sectionKey="pinned" icon={<Pin size={15} className="text-zinc-500" />} title={t.pinnedSection} open={pinnedOpen} onToggle={() => setPinnedOpen(!pinnedOpen)}>
        {pinned.length === 0 ? <EmptyBox text={t.noPinnedTrays} /> : <BoardTrayGrid trays={pinned} footerOf={footer} />}
      </BoardSection>
      <BoardSection
        sectionKey="recent"
        title={t.recentlyEditedSection}
        open={recentOpen}
        onToggle={() => setRecentOpen(!recentOpen)}
        action={
          <SectionAddButton
            label={t.addTrayAction}
            onClick={() => {
              setRecentOpen(true);
              addTray(getDateKey(new Date()));
            }}
          />
        }
      >
        {recent.length === 0 ? <EmptyBox text={t.noTraysYet} /> : <BoardTrayGrid trays={recent} footerOf={footer} />}
      </BoardSection>
    </div>
  );
}

/** Every dated tray: the last 7 days, the last 30 days, then by month. */
export function TraysHistoryView({ mounted }: { mounted: boolean }) {
  const { t } = useTranslation();
  const { trays } = useBoardTraysState();
  const now = useMinuteClock();
  const { isSectionOpen, toggleSection } = useIntegratedBoardSectionMap("trays-history");
  const titleOf = useHistorySectionTitle(now);
  const todayKey = now ? getDateKey(now) : null;
  const sections = useMemo(
    () => (todayKey ? groupHistory(trays, (tray) => tray.dateKey, (tray) => tray.createdAt, todayKey) : []),
    [trays, todayKey],
  );

  if (!mounted || !now) return <CentredNote text={t.notificationsLoading} />;
  if (sections.length === 0) return <CentredNote text={t.noTraysYet} />;
  return (
    <div data-board-trays-history className="space-y-8 px-12 py-6">
      {sections.map((section) => (
        <BoardSection key={section.key} sectionKey={section.key} title={titleOf(section.key)} open={isSectionOpen(section.key)} onToggle={() => toggleSection(section.key)}>
          <BoardTrayGrid trays={section.items} footerOf={(tray) => <TimeLabel editedMs={tray.updatedAt} dateKey={tray.dateKey} now={now} withRelative={false} />} />
        </BoardSection>
      ))}
    </div>
  );
}
