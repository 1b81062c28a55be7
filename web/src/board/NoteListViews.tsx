"use client";

import { useMemo } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { getDateKey } from "@/data/dateKeys";
import { collectAllPinnedPostIts } from "@/data/dateViews";
import { isPostItWidget } from "@/memos/widgetRecords";
import type { BulkScope } from "@/controls/selection/bulkHandlers";
import type { PostItWidget } from "@/data/widgetTypes";
import { BoardMemoGrid } from "./BoardMemoGrid";
import { CentredNote } from "./BoardSection";
import { groupHistory, recentlyEdited } from "./historyGroups";
import { HistorySections, PinnedAndRecentSections, TimeLabel, memoCreatedMs, memoEditedMs, useMinuteClock } from "./listViewParts";
import { useBoardMemoBulkHandlers, useWidgetSync } from "./WidgetSyncProvider";
import { MEMO_CARDS_SLICE, ProgressiveSlice, estimateMemoCardsPx } from "./ProgressiveSlice";

const ACROSS_DAYS: BulkScope = { kind: "across-days" };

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
  const pinned = useMemo(() => collectAllPinnedPostIts(widgets), [widgets]);
  const recent = useMemo(() => recentlyEdited(memos, (memo) => memo.date, memoEditedMs), [memos]);
  const exiting = useBoardMemoBulkHandlers(ACROSS_DAYS);

  if (!mounted || !now) return <CentredNote text={t.notificationsLoading} />;
  return (
    <PinnedAndRecentSections
      page="notes-recent"
      pinned={pinned}
      recent={recent}
      noPinnedText={t.noPinnedNotes}
      noRecentText={t.noNotesYet}
      addLabel={t.addMemo}
      onAdd={() => addPostIt({ date: getDateKey(new Date()) })}
      renderGrid={(items) => (
        <ProgressiveSlice items={items} slice={MEMO_CARDS_SLICE} estimatePx={estimateMemoCardsPx}>
          {(shown) => (
            <BoardMemoGrid
              memos={shown}
              exiting={exiting}
              footerOf={(memo) => <TimeLabel editedMs={memoEditedMs(memo)} dateKey={memo.date} now={now} withRelative />}
            />
          )}
        </ProgressiveSlice>
      )}
    />
  );
}

/** Every dated memo: the last 7 days, the last 30 days, then by month. */
export function NotesHistoryView({ mounted }: { mounted: boolean }) {
  const { t } = useTranslation();
  const memos = useMemos();
  const now = useMinuteClock();
  const todayKey = now ? getDateKey(now) : null;
  const sections = useMemo(
    () => (todayKey ? groupHistory(memos, (memo) => memo.date, memoCreatedMs, todayKey) : []),
    [memos, todayKey],
  );
  const exiting = useBoardMemoBulkHandlers(ACROSS_DAYS);

  if (!mounted || !now) return <CentredNote text={t.notificationsLoading} />;
  if (sections.length === 0) return <CentredNote text={t.noNotesYet} />;
  return (
    <HistorySections
      page="notes-history"
      sections={sections}
      now={now}
      renderGrid={(items) => (
        <ProgressiveSlice items={items} slice={MEMO_CARDS_SLICE} estimatePx={estimateMemoCardsPx}>
          {(shown) => (
            <BoardMemoGrid
              memos={shown}
              exiting={exiting}
              footerOf={(memo) => <TimeLabel editedMs={memoEditedMs(memo)} dateKey={memo.date} now={now} withRelative={false} />}
            />
          )}
        </ProgressiveSlice>
      )}
    />
  );
}
