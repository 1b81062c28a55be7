"use client";

import { useCallback, useEffect, useMemo, useState } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { useFollowPanelLanguage } from "@/core/i18n/useFollowPanelLanguage";
import AppToastAnchor from "@/core/toasts/AppToastAnchor";
import { getDateKey } from "@/data/dateKeys";
import { getSidebarBadgeCounts } from "./sidebarBadgeCounts";
import { trackIntegratedBoardMenuView } from "@/diagnostics/analytics/analyticsEvents";
import { boardIntegratedShellRootClass, boardIntegratedShellRoundedClass } from "@/panel/header/headerClasses";
import { loadWindow } from "@/shell/modules";
import { useTraySync } from "@/trays/TraySyncProvider";
import { BoardMain } from "./BoardMain";
import { BoardSidebar } from "./BoardSidebar";
import { BoardTitleBar } from "./BoardTitleBar";
import { useShowWindowWhenPainted } from "./boardFirstShow";
import { boardViewTitle, sidebarGroupOf, type BoardViewId, type SidebarGroupId } from "./boardViews";
import { readBoardMaximized } from "./boardWindowControls";
import { cleanStoredDeskBoards } from "./deskBoards";
import { loadSidebarGroups, saveSidebarGroups, type SidebarGroupsOpen } from "./sidebarGroups";
import { WidgetSyncProvider, useWidgetSync } from "./WidgetSyncProvider";

/**
 * The window's maximized state, read at mount, after every resize and whenever the window gains
 * the focus (it may have been hidden and shown again meanwhile); false when unreadable.
 */
function useBoardMaximized(native: boolean): [boolean, () => void] {
  const [maximized, setMaximized] = useState(false);
  const read = useCallback(() => {
    void readBoardMaximized().then(setMaximized);
  }, []);
  useEffect(() => {
    if (!native) return;
    read();
    let gone = false;
    const stops: Array<() => void> = [];
    const keep = (stop: () => void) => {
      if (gone) stop();
      else stops.push(stop);
    };
    void loadWindow()
      .then(({ getCurrentWindow }) => {
        const board = getCurrentWindow();
        void board.onResized(read).then(keep, () => undefined);
        void board.onFocusChanged((focused) => focused && read()).then(keep, () => undefined);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      stops.splice(0).forEach((stop) => stop());
    };
  }, [native, read]);
  return [maximized, read];
}

function BoardShell() {
  const { t } = useTranslation();
  const [native, setNative] = useState(false);
  const [view, setView] = useState<BoardViewId>("today");
  const [plannerKey, setPlannerKey] = useState(() => getDateKey(new Date()));
  const [expanded, setExpanded] = useState(true);
  const [groups, setGroups] = useState<SidebarGroupsOpen>({ todos: true, notes: true, trays: true });
  const [groupsRead, setGroupsRead] = useState(false);
  const [mounted, setMounted] = useState(false);
  const { todosByDate, widgets } = useWidgetSync();
  const { trays } = useTraySync();

  useEffect(() => {
    setNative(isNativeHost());
    setGroups(loadSidebarGroups());
    setGroupsRead(true);
    cleanStoredDeskBoards();
    setMounted(true);
  }, []);
  useEffect(() => {
    if (groupsRead) saveSidebarGroups(groups);
  }, [groups, groupsRead]);
  useShowWindowWhenPainted(native);
  const [maximized, rereadMaximized] = useBoardMaximized(native);
  useFollowPanelLanguage();

  const selectView = useCallback((next: BoardViewId) => {
    trackIntegratedBoardMenuView(next);
    setView(next);
    const group = sidebarGroupOf(next);
    if (group) setGroups((current) => (current[group] ? current : { ...current, [group]: true }));
  }, []);
  const toggleGroup = useCallback((group: SidebarGroupId) => {
    setGroups((current) => ({ ...current, [group]: !current[group] }));
  }, []);

  const badges = useMemo(
    () => getSidebarBadgeCounts(todosByDate, widgets, trays, plannerKey),
    [todosByDate, widgets, trays, plannerKey],
  );

  return (
    <div
      data-integrated-board
      data-board-view={view}
      style={{ "--sidebar-width": expanded ? "min(280px, 34vw)" : "42px" } as React.CSSProperties}
      className={`${boardIntegratedShellRootClass} relative text-zinc-900 dark:text-zinc-100 ${maximized ? "rounded-none" : boardIntegratedShellRoundedClass}`}
    >
      <BoardTitleBar title={boardViewTitle(view, t)} native={native} maximized={maximized} onMaximizedChanged={rereadMaximized} />
      <div className="flex min-h-0 flex-1">
        <aside
          data-integrated-board-chrome
          data-integrated-board-sidebar
          className="shrink-0 overflow-hidden border-r border-zinc-200/80 bg-zinc-50 transition-[width] duration-150 dark:border-zinc-700/80 dark:bg-zinc-950/40"
          style={{ width: "var(--sidebar-width)" }}
        >
          <BoardSidebar
            view={view}
            onSelectView={selectView}
            expanded={expanded}
            onExpandedChange={setExpanded}
            groups={groups}
            onToggleGroup={toggleGroup}
            badges={badges}
          />
        </aside>
        <main className="relative min-w-0 flex-1">
          <BoardMain view={view} mounted={mounted} plannerKey={plannerKey} onPlannerKeyChange={setPlannerKey} />
          <AppToastAnchor />
        </main>
      </div>
    </div>
  );
}

/** The page of the integrated board window. */
export function IntegratedBoardPage() {
  return (
    <WidgetSyncProvider>
      <BoardShell />
    </WidgetSyncProvider>
  );
}
