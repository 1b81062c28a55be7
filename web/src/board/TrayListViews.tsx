"use client";

import { useMemo } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { getDateKey } from "@/data/dateKeys";
import { collectAllPinnedTrays } from "@/data/dateViews";
import type { BulkScope } from "@/controls/selection/bulkHandlers";
import { useTraySync } from "@/trays/TraySyncProvider";
import { useTrayBulkHandlers } from "@/trays/useTrayBulkHandlers";
import { CentredNote } from "./BoardSection";
import { BoardTrayGrid } from "./BoardTrayGrid";
import { groupHistory, recentlyEdited } from "./historyGroups";
import { ProgressiveSlice, TRAY_TILES_SLICE, estimateTrayTilesPx } from "./ProgressiveSlice";
import { HistorySections, PinnedAndRecentSections, TimeLabel, useMinuteClock } from "./listViewParts";

const ACROSS_DAYS: BulkScope = { kind: "across-days" };

/** Pinned trays, then the ten most recently edited outside the inbox. */
export function TraysRecentView({ mounted }: { mounted: boolean }) {
  const { t } = useTranslation();
  const { trays, addTrayForDate } = useTraySync();
  const now = useMinuteClock();
  const pinned = useMemo(() => collectAllPinnedTrays(trays), [trays]);
  const recent = useMemo(() => recentlyEdited(trays, (tray) => tray.dateKey, (tray) => tray.updatedAt), [trays]);
  const fading = useTrayBulkHandlers(ACROSS_DAYS);

  if (!mounted || !now) return <CentredNote text={t.notificationsLoading} />;
  return (
    <PinnedAndRecentSections
      page="trays-recent"
      pinned={pinned}
      recent={recent}
      noPinnedText={t.noPinnedTrays}
      noRecentText={t.noTraysYet}
      addLabel={t.addTrayAction}
      onAdd={() => addTrayForDate(getDateKey(new Date()))}
      renderGrid={(items) => (
        <ProgressiveSlice items={items} slice={TRAY_TILES_SLICE} estimatePx={estimateTrayTilesPx}>
          {(shown) => <BoardTrayGrid trays={shown} fading={fading} footerOf={(tray) => <TimeLabel editedMs={tray.updatedAt} dateKey={tray.dateKey} now={now} withRelative />} />}
        </ProgressiveSlice>
      )}
    />
  );
}

/** Every dated tray: the last 7 days, the last 30 days, then by month. */
export function TraysHistoryView({ mounted }: { mounted: boolean }) {
  const { t } = useTranslation();
  const { trays } = useTraySync();
  const now = useMinuteClock();
  const todayKey = now ? getDateKey(now) : null;
  const sections = useMemo(
    () => (todayKey ? groupHistory(trays, (tray) => tray.dateKey, (tray) => tray.createdAt, todayKey) : []),
    [trays, todayKey],
  );
  const fading = useTrayBulkHandlers(ACROSS_DAYS);

  if (!mounted || !now) return <CentredNote text={t.notificationsLoading} />;
  if (sections.length === 0) return <CentredNote text={t.noTraysYet} />;
  return (
    <HistorySections
      page="trays-history"
      sections={sections}
      now={now}
      renderGrid={(items) => (
        <ProgressiveSlice items={items} slice={TRAY_TILES_SLICE} estimatePx={estimateTrayTilesPx}>
          {(shown) => <BoardTrayGrid trays={shown} fading={fading} footerOf={(tray) => <TimeLabel editedMs={tray.updatedAt} dateKey={tray.dateKey} now={now} withRelative={false} />} />}
        </ProgressiveSlice>
      )}
    />
  );
}
