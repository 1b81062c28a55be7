// The event catalogue: each track function's event name and own properties beside the common
// ones, the lifetime counters, the once-per-session notice view, the analytics context, and
// track functions that swallow every failure.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as events from "./analyticsEvents";
import { sentEvents, stubCollectEndpoint, type CollectFetch } from "./testing/collectEndpoint";

const COMMON = { app_version: "1.4.5", locale: "en", channel: "linux" };

let fetchMock: CollectFetch;

function goTo(path: string): void {
  window.history.replaceState(null, "", path);
}

/** The own properties of every event sent so far, as [name, properties]. */
function sent(): [string | undefined, Record<string, unknown>][] {
  return sentEvents(fetchMock).map(({ name, data }) => {
    const own: Record<string, unknown> = { ...data };
    expect(own).toMatchObject(COMMON);
    for (const key of Object.keys(COMMON)) delete own[key];
    return [name, own];
  });
}

beforeEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  window.localStorage.setItem("ombrelute-locale", "en");
  goTo("/");
  fetchMock = stubCollectEndpoint();
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const counts = events.buildBulkSelectionCounts(2, 1, 3, 4);
const countProps = { todo_count: 2, memo_count: 1, tray_count: 3, tray_item_count: 4, total_count: 10 };

describe("the catalogue", () => {
  it.each<[string, () => void, string, Record<string, unknown>]>([
    ["tray added in the panel", () => events.trackAddTray(undefined, { trayCountAfter: 2 }), "add_tray", { context: "ombrelute", tray_count_after: 2 }],
    ["fifth tray", () => events.trackAddTray("ombrelute", { trayCountAfter: 5 }), "add_tray", { context: "ombrelute", tray_count_after: 4 }],
    ["tray after deleting all", () => events.trackAddTray(undefined, { trayCountAfter: 0 }), "add_tray", { context: "ombrelute", tray_count_after: 1 }],
    ["file item", () => events.trackAddTrayItem("file"), "add_tray_item", { item_type: "link", context: "ombrelute" }],
    ["image item in the board", () => events.trackAddTrayItem("image", "integrated_board"), "add_tray_item", { item_type: "image", context: "integrated_board" }],
    ["tray opens the board", events.trackTrayOpenIntegratedBoard, "tray_open_integrated_board", {}],
    ["poll option", () => events.trackPollClick("  Quick capture — faster notes "), "poll_click", { option: "Quick capture — faster notes" }],
    ["blank poll option", () => events.trackPollClick("   "), "poll_click", { option: "(unknown)" }],
    ["notice link", () => events.trackClickLink("https://ombrelute.app/notes/1.2.0", "2"), "click_link", { link_url: "https://ombrelute.app/notes/1.2.0", notice_id: "2" }],
    ["go to today", events.trackClickGoToToday, "click_go_to_today", {}],
    ["handle hover", events.trackHandleOpenByHover, "handle_open_by_hover", {}],
    ["handle pin", events.trackHandleFixedOpen, "handle_fixed_open", {}],
    ["header more", events.trackClickHeaderMore, "click_header_more", {}],
    ["header settings", events.trackClickHeaderSettings, "click_header_settings", {}],
    ["header hide", events.trackClickHeaderHide, "click_header_hide", {}],
    ["todo section off", () => events.trackToggleTodoWidget(false), "toggle_todo_widget", { enabled: false }],
    ["memo section on", () => events.trackToggleMemoWidget(true), "toggle_memo_widget", { enabled: true }],
    ["tray section on", () => events.trackToggleTrayWidget(true), "toggle_tray_widget", { enabled: true }],
    ["settings bell", events.trackClickSettingsNotification, "click_settings_notification", {}],
    ["launch at login", () => events.trackToggleAutoStart(false), "toggle_auto_start", { enabled: false }],
    ["default size", () => events.trackToggleDefaultSizeStart(true), "toggle_default_size_start", { enabled: true }],
    ["confirm delete", () => events.trackToggleConfirmDelete(false), "toggle_confirm_delete", { enabled: false }],
    ["reset size", events.trackClickResetToDefaultSize, "click_reset_to_default_size", {}],
    ["settings quit", events.trackClickSettingsExit, "click_settings_exit", {}],
    ["menu open", events.trackTrayMenuOpen, "tray_menu_open", {}],
    ["menu update", events.trackTrayMenuUpdateCheck, "tray_menu_update_check", {}],
    ["menu settings", events.trackTrayMenuSettings, "tray_menu_settings", {}],
    ["menu quit", events.trackTrayMenuExit, "tray_menu_exit", {}],
    ["board title bar", () => events.trackIntegratedBoardWindowAction("titlebar_maximize"), "integrated_board_window_action", { action: "titlebar_maximize" }],
    ["board close", events.trackIntegratedBoardClose, "integrated_board_close", {}],
    ["board open", () => events.trackIntegratedBoardOpen("shortcut", true), "integrated_board_open", { source: "shortcut", is_new_window: true }],
    ["board view", () => events.trackIntegratedBoardMenuView("planner"), "integrated_board_menu_view", { menu: "planner" }],
    ["board more", events.trackIntegratedBoardMoreOpen, "integrated_board_more_open", {}],
    ["board more settings", events.trackIntegratedBoardMoreSettings, "integrated_board_more_settings", {}],
    ["board more notices", events.trackIntegratedBoardMoreNotifications, "integrated_board_more_notifications", {}],
    ["export click", events.trackBackupExportClick, "backup_export_click", {}],
    ["export result", () => events.trackBackupExportResult("error"), "backup_export_result", { status: "error" }],
    ["import click", events.trackBackupImportClick, "backup_import_click", {}],
    ["import failed to parse", () => events.trackBackupImportResult("error", "parse"), "backup_import_result", { status: "error", error_type: "parse" }],
    ["import failed, no type", () => events.trackBackupImportResult("error"), "backup_import_result", { status: "error" }],
    ["import succeeded with a type", () => events.trackBackupImportResult("success", "empty"), "backup_import_result", { status: "success" }],
    ["tray focus mode", () => events.trackTrayViewModeOpen("focus_mode"), "tray_view_mode_open", { mode: "focus_mode" }],
    ["memo pinned", () => events.trackPinToggle("note", "pin"), "pin_toggle", { type: "note", action: "pin", context: "ombrelute" }],
    ["todo unpinned in the board", () => events.trackPinToggle("todo", "unpin", "integrated_board"), "pin_toggle", { type: "todo", action: "unpin", context: "integrated_board" }],
    ["memo colour", () => events.trackNoteColorChange("pink"), "note_color_change", { color: "pink", context: "ombrelute" }],
    ["bulk move", () => events.trackBulkMove("plus_one", counts), "bulk_move", { destination: "plus_one", context: "ombrelute", ...countProps }],
    ["bulk delete in the board", () => events.trackBulkDelete(counts, "integrated_board"), "bulk_delete", { context: "integrated_board", ...countProps }],
  ])("%s", (_name, raise, name, own) => {
    raise();
    expect(sent()).toEqual([[name, own]]);
  });

  it("reports the calendar's picked day as a local date key and its offset from today", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 2, 10, 23, 30));
    events.trackClickCalendarDate(new Date(2026, 2, 14, 0, 5));
    events.trackClickCalendarDate(new Date(2026, 2, 9, 12, 0));
    events.trackClickCalendarDate(new Date(2026, 2, 10, 1, 0));
    expect(sent()).toEqual([
      ["click_calendar_date", { date_key: "2026-03-14", offset_days: 4 }],
      ["click_calendar_date", { date_key: "2026-03-09", offset_days: -1 }],
      ["click_calendar_date", { date_key: "2026-03-10", offset_days: 0 }],
    ]);
  });
});

describe("the analytics context", () => {
  it.each([
    ["/", "ombrelute"],
    ["/notifications", "ombrelute"],
    ["/integrated-board", "integrated_board"],
    ["/integrated-board/", "integrated_board"],
  ])("of %s is %s, and a memo colour reports it", (path, context) => {
    goTo(path);
    expect(events.getAnalyticsContext()).toBe(context);
    events.trackNoteColorChange("blue");
    expect(sent()).toEqual([["note_color_change", { color: "blue", context }]]);
  });

  it("reports tray item types, the three known ones as they are", () => {
    expect(["text", "image", "link", "file", "folder", ""].map(events.trayItemTypeForAnalytics)).toEqual([
      "text",
      "image",
      "link",
      "link",
      "link",
      "link",
    ]);
  });
});

describe("lifetime counters", () => {
  it("count todos and memos apart: first ever, then on, and again from one after storage is cleared", () => {
    events.trackAddTask();
    events.trackAddTask("integrated_board");
    events.trackAddNote();
    window.localStorage.clear();
    events.trackAddTask();
    expect(sent()).toEqual([
      ["add_task", { lifetime_count: 1, is_first_count: true, context: "ombrelute" }],
      ["add_task", { lifetime_count: 2, is_first_count: false, context: "integrated_board" }],
      ["add_note", { lifetime_count: 1, is_first_count: true, context: "ombrelute" }],
      ["add_task", { lifetime_count: 1, is_first_count: true, context: "ombrelute" }],
    ]);
    expect(window.localStorage.getItem(events.TODO_LIFETIME_COUNT_KEY)).toBe("1");
  });

  it("read an unreadable count as none, and default to the panel's context even in the board", () => {
    goTo("/integrated-board");
    window.localStorage.setItem(events.MEMO_LIFETIME_COUNT_KEY, "many");
    window.localStorage.setItem(events.FIRST_MEMO_DONE_KEY, "1");
    events.trackAddNote();
    expect(sent()).toEqual([["add_note", { lifetime_count: 1, is_first_count: false, context: "ombrelute" }]]);
  });

  it("lose the event when the storage refuses the count", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(() => events.trackAddTask()).not.toThrow();
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("notice views", () => {
  it("are reported once per notice and session, and once more in a new session", () => {
    for (let view = 0; view < 3; view += 1) events.trackViewNotification("2");
    events.trackViewNotification("1");
    window.sessionStorage.clear();
    events.trackViewNotification("2");
    expect(sent()).toEqual([
      ["view_notification", { notice_id: "2" }],
      ["view_notification", { notice_id: "1" }],
      ["view_notification", { notice_id: "2" }],
    ]);
  });
});

describe("failures", () => {
  it("never reach the caller", () => {
    vi.stubGlobal("fetch", () => {
      throw new Error("no network stack");
    });
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(() => {
      events.trackAddNote();
      events.trackViewNotification("3");
      events.trackBulkDelete(counts);
      events.trackClickCalendarDate(new Date(Number.NaN));
    }).not.toThrow();
  });
});
