"use client";

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import dynamic from "next/dynamic";
import { usePathname } from "next/navigation";
import { addDays } from "date-fns";
import { AppToastAnchor } from "@/core/toasts/AppToastAnchor";
import DateNavigator from "@/controls/calendar/DateNavigator";
import { getDateKey } from "@/data/dateKeys";
import { getPostItsForDateView } from "@/data/dateViews";
import MultiSelectFloatingBar from "@/controls/selection/MultiSelectFloatingBar";
import { MultiSelectProvider, selectionSize, useBulkHandlerRegistry, useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import MultiSelectDismissWatcher from "@/controls/selection/MultiSelectDismissWatcher";
import { moveSelection } from "@/controls/selection/bulkHandlers";
import { useMemoBulkHandlers, type MemoBulkStore } from "@/memos/useMemoBulkHandlers";
import { useTodoBulkHandlers } from "@/todos/useTodoBulkHandlers";
import type { TodosByDate } from "@/todos/todoRecords";
import { useTodoStore } from "@/todos/useTodoStore";
import { useWidgetStore } from "@/memos/useWidgetStore";
import { isPostItWidget } from "@/memos/widgetRecords";
import { perfMeasure } from "@/core/perfLog/perfLogLine";
import { PanelTraySection, PanelTraySectionDragPreview } from "@/trays/PanelTraySection";
import { useTrayBulkHandlers } from "@/trays/useTrayBulkHandlers";
import { openIntegratedBoardWindow } from "@/controls/integratedBoardSession";
import { PanelHeader } from "./header/PanelHeader";
import { syncLaunchAtStartup } from "./settings/launchAtStartup";
import type { SectionDragHandle } from "@/controls/BoardSectionFrame";
import { BoardSectionList } from "./BoardSectionList";
import MemoSection, { MemoSectionDragPreview } from "@/memos/MemoSection";
import { usePanelMemoOperations, type MemoOperations } from "@/memos/usePanelMemoOperations";
import { TRAY_OPEN_NOTIFICATIONS_EVENT, TRAY_OPEN_SETTINGS_EVENT } from "./trayMenuEvents";
import { useOmbreluteOpen } from "@/controls/ombreluteOpen";
import {
  loadBoardSectionOrder,
  loadWidgetVisibility,
  moveBoardSection,
  saveBoardSectionOrder,
  saveWidgetVisibility,
  shownSections,
  type BoardSectionId,
  type WidgetVisibility,
} from "./sectionOrder";
import TodoSection, { TodoSectionDragPreview } from "@/todos/TodoSection";
import { lastCloseScrollAnchor, useReopenScroll } from "./useReopenScroll";

// What the panel does not show at start loads once it is first drawn, outside the first bundle.
// The floating bar is not among them: it is mounted with the panel, and a lazy component there
// suspends the panel's first render, which then runs twice before the window can show.
const SettingsView = dynamic(() => import("./settings/SettingsView").then((module) => module.SettingsView));
const NotificationsView = dynamic(() =>
  import("@/diagnostics/notices/NotificationsView").then((module) => module.NotificationsView),
);

export const NOTIFICATIONS_PATH = "/notifications";
const DEFAULT_WIDTH = 345;
const RELOAD_BOARD_THRESHOLD_MS = 30;

export type PanelBodyProps = {
  /** The X of the header and of the settings and notices views: quits the program. */
  onExplicitClose: () => void;
  /** Back to the default size; disabled while a resize drag runs. */
  onResetSize: () => void;
  resetSizeDisabled: boolean;
  onQuit?: () => void;
  width?: number;
};

/**
 * Changes the page's path without loading anything and without scrolling; the router follows the
 * history entry, so the path hooks see the new path.
 */
function navigateWithinPage(path: string): void {
  if (window.location.pathname !== path) window.history.pushState(null, "", path);
}

/**
 * Rounds the face's corners except where it touches the window's top or bottom edge. Measured
 * after every render; an unchanged measure sets no state, since even an equal update makes the
 * body render once more.
 */
function useEdgeCorners(face: React.RefObject<HTMLElement | null>): { top: boolean; bottom: boolean } {
  const [corners, setCorners] = useState({ top: true, bottom: true });
  const shown = useRef(corners);
  shown.current = corners;
  useLayoutEffect(() => {
    const measure = () => {
      const rect = face.current?.getBoundingClientRect();
      if (!rect) return;
      const next = { top: rect.top > 1, bottom: rect.bottom < window.innerHeight - 1 };
      if (shown.current.top === next.top && shown.current.bottom === next.bottom) return;
      shown.current = next;
      setCorners(next);
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  });
  return corners;
}

/**
 * Times a reload of the board on focus or on becoming visible: the start listener is added before
 * the stores' own and the end listener after them, so together they span the stores' reloads.
 */
function useReloadTiming(phase: "start" | "end", started: { current: number }): void {
  useEffect(() => {
    const onAttention = () => {
      if (phase === "start") started.current = performance.now();
      else if (started.current > 0) {
        perfMeasure("reload-board", performance.now() - started.current, RELOAD_BOARD_THRESHOLD_MS);
        started.current = 0;
      }
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") onAttention();
    };
    window.addEventListener("focus", onAttention);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("focus", onAttention);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [phase, started]);
}

/**
 * The panel body inside the shell's box: the board (header, date bar and the sections in the
 * user's order), the settings view or the notices view. It holds the window's todos and memos and
 * the shown day, which outlive a close of the panel. It draws again only when its own props,
 * state or contexts change, not with the shell's hover and handle state.
 */
export const PanelBody = memo(function PanelBody(props: PanelBodyProps) {
  const { onExplicitClose: onClose } = props;
  const isOpen = useOmbreluteOpen();
  const path = usePathname();
  const [currentDate, setCurrentDate] = useState(() => new Date());
  const [settingsShown, setSettingsShown] = useState(false);
  const [noticesShown, setNoticesShown] = useState(false);
  const cameFromSettings = useRef(false);

  const reloadStarted = useRef(0);
  useReloadTiming("start", reloadStarted);
  const [todos, setTodos] = useTodoStore();
  const widgetStore = useWidgetStore();
  useReloadTiming("end", reloadStarted);

  const [visibility, setVisibilityState] = useState<WidgetVisibility>({ todo: true, memo: true, tray: true });
  const [order, setOrderState] = useState<readonly BoardSectionId[]>(["todo", "memo", "tray"]);
  useEffect(() => {
    const storedVisibility = loadWidgetVisibility();
    const storedOrder = loadBoardSectionOrder();
    setVisibilityState(storedVisibility);
    setOrderState(storedOrder);
    saveWidgetVisibility(storedVisibility);
    saveBoardSectionOrder(storedOrder);
  }, []);
  const setVisibility = useCallback((next: WidgetVisibility) => {
    setVisibilityState(next);
    saveWidgetVisibility(next);
  }, []);
  const moveSection = useCallback((dragged: BoardSectionId, target: BoardSectionId) => {
    setOrderState((current) => {
      const next = moveBoardSection(current, dragged, target);
      if (next !== current) saveBoardSectionOrder(next);
      return next;
    });
  }, []);

  // The views.
  // Inside the program the settings view shows once launch at login is in step with the setting.
  const openSettings = useCallback(() => {
    void syncLaunchAtStartup().then(() => setSettingsShown(true));
  }, []);
  const openNoticesFromSettings = useCallback(() => {
    cameFromSettings.current = true;
    setNoticesShown(true);
    setSettingsShown(false);
    navigateWithinPage(NOTIFICATIONS_PATH);
  }, []);
  const backFromNotices = useCallback(() => {
    setNoticesShown(false);
    if (cameFromSettings.current) {
      cameFromSettings.current = false;
      setSettingsShown(true);
      void syncLaunchAtStartup();
    }
    navigateWithinPage("/");
  }, []);
  useEffect(() => {
    const onOpenSettings = () => openSettings();
    const onOpenNotices = () => {
      setNoticesShown(true);
      setSettingsShown(false);
      navigateWithinPage(NOTIFICATIONS_PATH);
    };
    window.addEventListener(TRAY_OPEN_SETTINGS_EVENT, onOpenSettings);
    window.addEventListener(TRAY_OPEN_NOTIFICATIONS_EVENT, onOpenNotices);
    return () => {
      window.removeEventListener(TRAY_OPEN_SETTINGS_EVENT, onOpenSettings);
      window.removeEventListener(TRAY_OPEN_NOTIFICATIONS_EVENT, onOpenNotices);
    };
  }, [openSettings]);
  const onNoticesPath = path === NOTIFICATIONS_PATH;
  useEffect(() => {
    // From here on the path alone keeps the notices view.
    if (onNoticesPath) queueMicrotask(() => setNoticesShown(false));
  }, [onNoticesPath]);

  const faceRef = useRef<HTMLDivElement>(null);
  const corners = useEdgeCorners(faceRef);
  const width = props.width ?? DEFAULT_WIDTH;

  let view: React.ReactNode;
  if (settingsShown) {
    view = (
      <SettingsView
        onBack={() => setSettingsShown(false)}
        onHideWindow={onClose}
        onQuit={props.onQuit}
        onResetSize={props.resetSizeDisabled ? undefined : props.onResetSize}
        onOpenNotifications={openNoticesFromSettings}
        sidebarWidth={width}
      />
    );
  } else if (onNoticesPath || noticesShown) {
    view = <NotificationsView onBack={backFromNotices} onHideWindow={onClose} />;
  } else {
    view = (
      <BoardView
        isOpen={isOpen}
        width={width}
        currentDate={currentDate}
        setCurrentDate={setCurrentDate}
        todos={todos}
        setTodos={setTodos}
        widgetStore={widgetStore}
        sections={shownSections(order, visibility)}
        moveSection={moveSection}
        visibility={visibility}
        setVisibility={setVisibility}
        onOpenSettings={openSettings}
        onClose={onClose}
      />
    );
  }

  return (
    <div
      ref={faceRef}
      data-panel-face=""
      className={`relative flex h-full w-full min-w-0 shrink-0 flex-col overflow-hidden border bg-white text-zinc-900 dark:bg-[#121212] dark:text-zinc-100 ${
        isOpen
          ? "border-zinc-200 shadow-[0_4px_24px_rgba(0,0,0,0.12),-4px_0_24px_rgba(0,0,0,0.08)] dark:border-zinc-800 dark:shadow-[0_4px_24px_rgba(0,0,0,0.3),-4px_0_24px_rgba(0,0,0,0.2)]"
          : "border-transparent shadow-none"
      }`}
      style={{
        borderTopLeftRadius: corners.top ? 8 : 0,
        borderTopRightRadius: corners.top ? 8 : 0,
        borderBottomLeftRadius: corners.bottom ? 8 : 0,
        borderBottomRightRadius: corners.bottom ? 8 : 0,
      }}
    >
      {view}
      <AppToastAnchor />
    </div>
  );
});

type BoardViewProps = {
  isOpen: boolean;
  width: number;
  currentDate: Date;
  setCurrentDate: (date: Date) => void;
  todos: TodosByDate;
  setTodos: ReturnType<typeof useTodoStore>[1];
  widgetStore: ReturnType<typeof useWidgetStore>;
  sections: BoardSectionId[];
  moveSection: (dragged: BoardSectionId, target: BoardSectionId) => void;
  visibility: WidgetVisibility;
  setVisibility: (next: WidgetVisibility) => void;
  onOpenSettings: () => void;
  onClose: () => void;
};

const openBoardFromHeader = () => void openIntegratedBoardWindow("header_more");

function BoardView(props: BoardViewProps) {
  return (
    <MultiSelectProvider>
      <MultiSelectDismissWatcher />
      <BoardViewContent {...props} />
    </MultiSelectProvider>
  );
}

function BoardViewContent(props: BoardViewProps) {
  const { currentDate, setCurrentDate, todos, setTodos, widgetStore } = props;
  const selection = useMultiSelect();
  const registry = useBulkHandlerRegistry();
  const [calendarSignal, setCalendarSignal] = useState(0);
  const scrollRef = useRef<HTMLDivElement>(null);
  useReopenScroll(props.isOpen, scrollRef, lastCloseScrollAnchor);

  const dateKey = getDateKey(currentDate);
  const memoOperations: MemoOperations = usePanelMemoOperations(widgetStore, dateKey);
  const allMemos = useMemo(() => widgetStore.widgets.filter(isPostItWidget), [widgetStore.widgets]);
  const memos = useMemo(() => getPostItsForDateView(allMemos, dateKey), [allMemos, dateKey]);
  // The bulk bar moves and deletes the selected items in the stores, drawn or not: one hook per
  // kind for the whole panel, whatever its sections show.
  const scope = useMemo(() => ({ kind: "day", key: dateKey }) as const, [dateKey]);
  const todoFades = useTodoBulkHandlers(todos, setTodos);
  const memoBulkStore = useMemo<MemoBulkStore>(
    () => ({
      memos: allMemos,
      moveToDate: memoOperations.moveToDate,
      movePlusOneBySourceGroups: memoOperations.movePlusOneBySourceGroups,
      deleteMany: memoOperations.deleteMany,
    }),
    [allMemos, memoOperations],
  );
  const memoExits = useMemoBulkHandlers(scope, memoBulkStore);
  const trayFading = useTrayBulkHandlers(scope);

  // A pick while anything is selected moves the selection there instead of changing the day.
  const selectionRef = useRef(selection);
  selectionRef.current = selection;
  const onPick = useCallback(
    async (date: Date) => {
      const current = selectionRef.current;
      if (selectionSize(current) === 0) {
        setCurrentDate(date);
        return;
      }
      await moveSelection(current, registry, { dateKey: getDateKey(date) }, "calendar_pick");
    },
    [registry, setCurrentDate],
  );

  const showPreviousDay = useCallback(() => setCurrentDate(addDays(currentDate, -1)), [currentDate, setCurrentDate]);
  const showNextDay = useCallback(() => setCurrentDate(addDays(currentDate, 1)), [currentDate, setCurrentDate]);
  const requestCalendar = useCallback(() => setCalendarSignal((value) => value + 1), []);

  const renderSection = (id: BoardSectionId, handle: SectionDragHandle) => {
    if (id === "todo") {
      return (
        <TodoSection currentDate={currentDate} setCurrentDate={setCurrentDate} todos={todos} setTodos={setTodos} dragHandle={handle} fades={todoFades} />
      );
    }
    if (id === "memo") return <MemoSection memos={memos} dateKey={dateKey} operations={memoOperations} exiting={memoExits} dragHandle={handle} />;
    return <PanelTraySection dateKey={dateKey} fading={trayFading} dragHandle={handle} />;
  };
  // Taken at the start of a drag: the todos of the day as they were then.
  const renderPreview = (id: BoardSectionId) => {
    if (id === "todo") return <TodoSectionDragPreview todos={todos} currentDate={currentDate} />;
    if (id === "memo") return <MemoSectionDragPreview memos={memos} />;
    return <PanelTraySectionDragPreview dateKey={dateKey} />;
  };

  return (
    <>
      <PanelHeader
        onSettingsClick={props.onOpenSettings}
        onClose={props.onClose}
        widgetVisibility={props.visibility}
        onWidgetVisibilityChange={props.setVisibility}
        onOpenIntegratedBoard={openBoardFromHeader}
      />
      <div ref={scrollRef} className="ombrelute-scroll min-h-0 flex-1 overflow-y-auto overflow-x-hidden" style={{ overflowAnchor: "none" }}>
        <div className="mx-2 flex flex-col gap-5 pb-6 pl-[15px] pr-5">
          <div data-date-bar="" className="sticky top-0 z-[5] -mx-2 bg-white px-2 pb-1 pt-2 dark:bg-[#121212]">
            <DateNavigator
              date={currentDate}
              onPrev={showPreviousDay}
              onNext={showNextDay}
              onPick={onPick}
              openCalendarSignal={calendarSignal}
              showWeekday
            />
          </div>
          <BoardSectionList sections={props.sections} width={props.width} onMove={props.moveSection} render={renderSection} renderPreview={renderPreview} />
        </div>
      </div>
      <MultiSelectFloatingBar onRequestCalendar={requestCalendar} />
    </>
  );
}
