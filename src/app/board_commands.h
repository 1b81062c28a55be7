#pragma once
// The three board-window commands the dispatcher carries out itself, and keeping the panel above
// a topmost board window.

#include "shell/app.h"

namespace app {

inline constexpr char kIntegratedBoardLabel[] = "integrated-board";
inline constexpr char kMainLabel[] = "main";

// Sets the board window's always-on-top; when enabling, keeps the panel above it. Errors
// "webview `integrated-board` not found" without a board window.
shell::Result<shell::Json> set_integrated_board_always_on_top(const shell::AppHandle& app, bool enabled);
// Shows the panel with its settings view.
shell::Result<shell::Json> open_settings_from_integrated_board(const shell::AppHandle& app);
// Shows the panel and tells its page to open the notices view.
shell::Result<shell::Json> open_notifications_from_integrated_board(const shell::AppHandle& app);

// Unless the panel is minimized (a failed query counts as not minimized), clears and sets its
// always-on-top again so the panel stays above a topmost board. Failures are dropped.
void keep_main_window_above_board(const shell::AppHandle& app);

}  // namespace app
