// The catalogue of usage events: one track function per event, each building the event's own
// properties and handing it to the send procedure, which adds the common ones. A track function
// never throws and returns nothing, so callers raise events anywhere without care.

import { startOfDay } from "date-fns";
import { getDateKey } from "@/data/dateKeys";
import { storageSetItem } from "@/core/storage/storage";
import { isIntegratedBoardPage, sendAnalyticsEvent, type AnalyticsProps } from "./analyticsTransport";

export type AnalyticsContext = "ombrelute" | "integrated_board";
export type AnalyticsTrayItemType = "text" | "image" | "link";
export type BulkMoveDestination = "today" | "tomorrow" | "plus_one" | "inbox" | "calendar_pick";
export type IntegratedBoardWindowAction = "minimize" | "maximize" | "restore" | "titlebar_maximize";
export type IntegratedBoardOpenSource = "header_more" | "tray_widget" | "shortcut";
export type PinToggleType = "todo" | "note" | "tray";
export type PinToggleAction = "pin" | "unpin";
export type ResultStatus = "success" | "error";
export type ImportErrorType = "empty" | "parse";
export type TrayViewMode = "focus_mode" | "expand_panel";

export type BulkSelectionCounts = {
  todo_count: number;
  memo_count: number;
  tray_count: number;
  tray_item_count: number;
  total_count: number;
};

export const FIRST_TODO_DONE_KEY = "om_analytics_first_todo_done";
export const FIRST_MEMO_DONE_KEY = "om_analytics_first_memo_done";
export const TODO_LIFETIME_COUNT_KEY = "om_analytics_todo_lifetime_count";
export const MEMO_LIFETIME_COUNT_KEY = "om_analytics_memo_lifetime_count";
export const VIEW_NOTICE_MARK_PREFIX = "om_analytics_view_notice_";

const DAY_MS = 86_400_000;

/** "integrated_board" in the board's window, "ombrelute" in the panel's pages. */
export function getAnalyticsContext(): AnalyticsContext {
  try {
    return isIntegratedBoardPage() ? "integrated_board" : "ombrelute";
  } catch {
    return "ombrelute";
  }
}

/** Text, image and link are reported as they are; every other item type counts as a link. */
export function trayItemTypeForAnalytics(type: string): AnalyticsTrayItemType {
  return type === "text" || type === "image" || type === "link" ? type : "link";
}

export function buildBulkSelectionCounts(
  todoCount: number,
  memoCount: number,
  trayCount: number,
  trayItemCount: number,
): BulkSelectionCounts {
  return {
    todo_count: todoCount,
    memo_count: memoCount,
    tray_count: trayCount,
    tray_item_count: trayItemCount,
    total_count: todoCount + memoCount + trayCount + trayItemCount,
  };
}

function track(name: string, props?: () => AnalyticsProps): void {
  try {
    sendAnalyticsEvent(name, props?.());
  } catch {
    // A lost event never reaches the caller.
  }
}

function readCount(text: string | null): number {
  const count = Number.parseInt(text ?? "", 10);
  return Number.isFinite(count) && count >= 0 ? count : 0;
}

// Storage is read and written before the event goes out; any storage failure loses the event.
function trackLifetimeAdd(name: string, firstKey: string, countKey: string, context: AnalyticsContext): void {
  try {
    const isFirst = window.localStorage.getItem(firstKey) !== "1";
    const count = readCount(window.localStorage.getItem(countKey)) + 1;
    if (!storageSetItem(countKey, String(count))) return;
    if (isFirst && !storageSetItem(firstKey, "1")) return;
    sendAnalyticsEvent(name, { lifetime_count: count, is_first_count: isFirst, context });
  } catch {
    // See track().
  }
}

export function trackAddTask(context: AnalyticsContext = "ombrelute"): void {
  trackLifetimeAdd("add_task", FIRST_TODO_DONE_KEY, TODO_LIFETIME_COUNT_KEY, context);
}

export function trackAddNote(context: AnalyticsContext = "ombrelute"): void {
  trackLifetimeAdd("add_note", FIRST_MEMO_DONE_KEY, MEMO_LIFETIME_COUNT_KEY, context);
}

function trayCountBucket(count: number): number {
  if (count <= 1) return 1;
  return Math.min(Math.floor(count), 4);
}

export function trackAddTray(context: AnalyticsContext | undefined, { trayCountAfter }: { trayCountAfter: number }): void {
  track("add_tray", () => ({ context: context ?? getAnalyticsContext(), tray_count_after: trayCountBucket(trayCountAfter) }));
}

export function trackAddTrayItem(itemType: string, context?: AnalyticsContext): void {
  track("add_tray_item", () => ({ item_type: trayItemTypeForAnalytics(itemType), context: context ?? getAnalyticsContext() }));
}

export const trackTrayOpenIntegratedBoard = (): void => track("tray_open_integrated_board");

/** Reported once per notice and web-view session. */
export function trackViewNotification(noticeId: string): void {
  try {
    const key = VIEW_NOTICE_MARK_PREFIX + noticeId;
    if (window.sessionStorage.getItem(key) === "1") return;
    window.sessionStorage.setItem(key, "1");
    sendAnalyticsEvent("view_notification", { notice_id: noticeId });
  } catch {
    // See track().
  }
}

export function trackPollClick(option: string): void {
  track("poll_click", () => ({ option: (option ?? "").trim() || "(unknown)" }));
}

export function trackClickLink(linkUrl: string, noticeId: string): void {
  track("click_link", () => ({ link_url: linkUrl, notice_id: noticeId }));
}

/** The picked day as a local date key, and its distance in days from today. */
export function trackClickCalendarDate(picked: Date): void {
  track("click_calendar_date", () => ({
    date_key: getDateKey(picked),
    offset_days: Math.round((startOfDay(picked).getTime() - startOfDay(new Date()).getTime()) / DAY_MS),
  }));
}

export const trackClickGoToToday = (): void => track("click_go_to_today");
export const trackHandleOpenByHover = (): void => track("handle_open_by_hover");
export const trackHandleFixedOpen = (): void => track("handle_fixed_open");
export const trackClickHeaderMore = (): void => track("click_header_more");
export const trackClickHeaderSettings = (): void => track("click_header_settings");
export const trackClickHeaderHide = (): void => track("click_header_hide");

export const trackToggleTodoWidget = (enabled: boolean): void => track("toggle_todo_widget", () => ({ enabled }));
export const trackToggleMemoWidget = (enabled: boolean): void => track("toggle_memo_widget", () => ({ enabled }));
export const trackToggleTrayWidget = (enabled: boolean): void => track("toggle_tray_widget", () => ({ enabled }));
export const trackClickSettingsNotification = (): void => track("click_settings_notification");
export const trackToggleAutoStart = (enabled: boolean): void => track("toggle_auto_start", () => ({ enabled }));
export const trackToggleDefaultSizeStart = (enabled: boolean): void =>
  track("toggle_default_size_start", () => ({ enabled }));
export const trackToggleConfirmDelete = (enabled: boolean): void => track("toggle_confirm_delete", () => ({ enabled }));
export const trackClickResetToDefaultSize = (): void => track("click_reset_to_default_size");
export const trackClickSettingsExit = (): void => track("click_settings_exit");

export const trackTrayMenuOpen = (): void => track("tray_menu_open");
export const trackTrayMenuUpdateCheck = (): void => track("tray_menu_update_check");
export const trackTrayMenuSettings = (): void => track("tray_menu_settings");
export const trackTrayMenuExit = (): void => track("tray_menu_exit");

export function trackIntegratedBoardWindowAction(action: IntegratedBoardWindowAction): void {
  track("integrated_board_window_action", () => ({ action }));
}

export const trackIntegratedBoardClose = (): void => track("integrated_board_close");

export function trackIntegratedBoardOpen(source: IntegratedBoardOpenSource, isNewWindow: boolean): void {
  track("integrated_board_open", () => ({ source, is_new_window: isNewWindow }));
}

export const trackIntegratedBoardMenuView = (menu: string): void => track("integrated_board_menu_view", () => ({ menu }));
export const trackIntegratedBoardMoreOpen = (): void => track("integrated_board_more_open");
export const trackIntegratedBoardMoreSettings = (): void => track("integrated_board_more_settings");
export const trackIntegratedBoardMoreNotifications = (): void => track("integrated_board_more_notifications");

export const trackBackupExportClick = (): void => track("backup_export_click");
export const trackBackupExportResult = (status: ResultStatus): void => track("backup_export_result", () => ({ status }));
export const trackBackupImportClick = (): void => track("backup_import_click");

export function trackBackupImportResult(status: ResultStatus, errorType?: ImportErrorType): void {
  track("backup_import_result", () => (status === "error" && errorType ? { status, error_type: errorType } : { status }));
}

export const trackTrayViewModeOpen = (mode: TrayViewMode): void => track("tray_view_mode_open", () => ({ mode }));

export function trackPinToggle(type: PinToggleType, action: PinToggleAction, context?: AnalyticsContext): void {
  track("pin_toggle", () => ({ type, action, context: context ?? getAnalyticsContext() }));
}

/** The context is always the page's own: a colour is changed where the memo is shown. */
export function trackNoteColorChange(color: string): void {
  track("note_color_change", () => ({ color, context: getAnalyticsContext() }));
}

export function trackBulkMove(destination: BulkMoveDestination, counts: BulkSelectionCounts, context?: AnalyticsContext): void {
  track("bulk_move", () => ({ destination, context: context ?? getAnalyticsContext(), ...counts }));
}

export function trackBulkDelete(counts: BulkSelectionCounts, context?: AnalyticsContext): void {
  track("bulk_delete", () => ({ context: context ?? getAnalyticsContext(), ...counts }));
}
