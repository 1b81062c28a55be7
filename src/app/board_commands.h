#pragma once
// The integrated board window's commands and the rules that keep both windows in order: the board
// is always-on-top while it is raised and focused, the panel is re-asserted above it, and putting
// the board away (hide, minimize, close request) ends the board session, which the panel's page
// is told of.

#include <chrono>
#include <string>
#include <vector>

#include "shell/app.h"

namespace app {

inline constexpr char kIntegratedBoardLabel[] = "integrated-board";
inline constexpr char kMainLabel[] = "main";

inline constexpr char kBoardClosedScript[] =
    "window.dispatchEvent(new CustomEvent('ombrelute-integrated-board-closed'));";
inline constexpr char kOutsideInteractionCheckScript[] =
    "window.dispatchEvent(new CustomEvent('ombrelute-outside-interaction-check'));";
inline constexpr char kOpenNotificationsScript[] =
    "window.dispatchEvent(new CustomEvent('ombrelute-tray-open-notifications'));";

// How long after a board session ends a focus gain of the hidden panel asks for no show.
inline constexpr std::chrono::milliseconds kBoardSessionFocusGrace{400};
// How many times in a row the panel is put back above the board while the window manager goes on
// stacking the board above it. A window manager that refuses (a board in a layer of its own) is
// asked no more until the board is raised again or the panel is seen above it.
inline constexpr int kPanelRestackTries = 8;

// `focus_integrated_board_window`: raises and focuses the board.
base::Result<shell::Json> focus_integrated_board_window(const shell::AppHandle& app);
// `hide_integrated_board_window`: ends the session (also without a board), then takes the board
// off always-on-top and hides it.
base::Result<shell::Json> hide_integrated_board_window(const shell::AppHandle& app);
// `minimize_integrated_board_window`: as the hide, but minimizes the board.
base::Result<shell::Json> minimize_integrated_board_window(const shell::AppHandle& app);
// `enable_integrated_board_native_shadow`: the first call for a board window restores it and
// makes it always-on-top; every call raises and focuses it. X11 window managers draw no shadow
// around an undecorated window, so nothing else is asked of the window system.
base::Result<shell::Json> enable_integrated_board_native_shadow(const shell::AppHandle& app);
// Sets the board window's always-on-top; when enabling, keeps the panel above it. Errors
// "webview `integrated-board` not found" without a board window.
base::Result<shell::Json> set_integrated_board_always_on_top(const shell::AppHandle& app, bool enabled);
// Shows the panel with its settings view.
base::Result<shell::Json> open_settings_from_integrated_board(const shell::AppHandle& app);
// Shows the panel and tells its page to open the notices view.
base::Result<shell::Json> open_notifications_from_integrated_board(const shell::AppHandle& app);

// Restores (without activating), shows and un-minimizes the board, makes it always-on-top, gives
// it the focus and keeps the panel above it; every step best effort.
void raise_integrated_board_window(const shell::AppHandle& app, shell::Window& board);

// Unless the panel is minimized (a failed query counts as not minimized), clears and sets its
// always-on-top again so the panel stays above a topmost board. Failures are dropped.
void keep_main_window_above_board(const shell::AppHandle& app);

// Ends a board session: focus-driven show requests of the panel are suppressed for 400 ms and the
// panel's page gets "ombrelute-integrated-board-closed".
void notify_integrated_board_closed(const shell::AppHandle& app);

// Puts the panel back at the top of the always-on-top windows when `stacking` (the program's
// windows, bottom to top, as the window manager stacks them) has the board above it, unless the
// panel is minimized. At most kPanelRestackTries times in a row without the panel seen above.
void keep_panel_above_board_in(const shell::AppHandle& app, const std::vector<std::string>& stacking);

// Draws the whole board again now; a failure is dropped.
void repaint_integrated_board_window(shell::Window& board);

// The board window's events: a resize repaints it unless minimized; a close request is turned
// into a hide that ends the session; its destruction clears the shadow flag; gaining the focus
// asks the panel's page to check for an outside interaction and pins a shown board on top again;
// losing it drops always-on-top; a change of the window manager's stacking puts the panel back
// above the board.
void on_board_window_event(const shell::AppHandle& app, shell::Window& board, const shell::WindowEvent& event);

}  // namespace app
