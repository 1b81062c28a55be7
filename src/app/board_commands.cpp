#include "app/board_commands.h"

#include <algorithm>

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/tray_menu.h"

namespace app {

namespace {

base::Error board_not_found() { return base::make_error(std::string("webview `") + kIntegratedBoardLabel + "` not found"); }

void eval_in_main(const shell::AppHandle& app, const char* script) {
  if (auto main = app.get_window(kMainLabel)) (void)main->eval(script);
}

bool is_minimized(shell::Window& window) {
  auto minimized = window.is_minimized();
  return minimized.ok() && minimized.value();
}

// A raise of the board is a new reason to put the panel above it, with tries of its own.
void renew_panel_restack_tries(const shell::AppHandle& app) {
  if (auto tries = app.state<PanelRestacks>()) tries->unanswered.store(0);
}

// Ends the session, then puts the board away with `put_away`, whose failure is the answer.
base::Result<shell::Json> end_session_and(const shell::AppHandle& app,
                                           base::Result<void> (shell::Window::*put_away)()) {
  notify_integrated_board_closed(app);
  auto board = app.get_window(kIntegratedBoardLabel);
  if (!board) return board_not_found();
  (void)board->set_always_on_top(false);
  TRY(((*board).*put_away)());
  return shell::Json(nullptr);
}

}  // namespace

base::Result<shell::Json> focus_integrated_board_window(const shell::AppHandle& app) {
  auto board = app.get_window(kIntegratedBoardLabel);
  if (!board) return board_not_found();
  raise_integrated_board_window(app, *board);
  return shell::Json(nullptr);
}

base::Result<shell::Json> hide_integrated_board_window(const shell::AppHandle& app) {
  return end_session_and(app, &shell::Window::hide);
}

base::Result<shell::Json> minimize_integrated_board_window(const shell::AppHandle& app) {
  return end_session_and(app, &shell::Window::minimize);
}

base::Result<shell::Json> enable_integrated_board_native_shadow(const shell::AppHandle& app) {
  auto board = app.get_window(kIntegratedBoardLabel);
  if (!board) return board_not_found();
  auto applied = app.state<IntegratedBoardShadowApplied>();
  if (!applied) return base::make_error("integrated_board_shadow_applied state not initialized");
  if (!applied->value.exchange(true)) {
    (void)board->unminimize();
    (void)board->set_always_on_top(true);
  }
  raise_integrated_board_window(app, *board);
  return shell::Json(nullptr);
}

base::Result<shell::Json> set_integrated_board_always_on_top(const shell::AppHandle& app, bool enabled) {
  auto board = app.get_window(kIntegratedBoardLabel);
  if (!board) return board_not_found();
  (void)board->set_always_on_top(enabled);
  if (enabled) keep_main_window_above_board(app);
  return shell::Json(nullptr);
}

base::Result<shell::Json> open_settings_from_integrated_board(const shell::AppHandle& app) {
  show_settings_view(app);
  return shell::Json(nullptr);
}

base::Result<shell::Json> open_notifications_from_integrated_board(const shell::AppHandle& app) {
  show_main_window(app);
  eval_in_main(app, kOpenNotificationsScript);
  return shell::Json(nullptr);
}

void raise_integrated_board_window(const shell::AppHandle& app, shell::Window& board) {
  renew_panel_restack_tries(app);
  if (is_minimized(board)) (void)board.show_without_focus();
  (void)board.show();
  (void)board.unminimize();
  (void)board.set_always_on_top(true);
  (void)board.set_focus();
  // Giving the focus raises a window on X11, so the panel is re-asserted after it.
  keep_main_window_above_board(app);
}

void keep_main_window_above_board(const shell::AppHandle& app) {
  auto main = app.get_window(kMainLabel);
  if (!main || is_minimized(*main)) return;
  (void)main->set_always_on_top(false);
  (void)main->set_always_on_top(true);
}

void keep_panel_above_board_in(const shell::AppHandle& app, const std::vector<std::string>& stacking) {
  auto tries = app.state<PanelRestacks>();
  auto panel = std::find(stacking.begin(), stacking.end(), kMainLabel);
  auto board = std::find(stacking.begin(), stacking.end(), kIntegratedBoardLabel);
  if (panel == stacking.end() || board == stacking.end() || board < panel) {
    if (tries) tries->unanswered.store(0);
    return;
  }
  auto main = app.get_window(kMainLabel);
  if (!main || is_minimized(*main)) return;
  if (tries) {
    if (tries->unanswered.load() >= kPanelRestackTries) return;
    tries->unanswered.fetch_add(1);
  }
  // Pinning the panel again raises it to the top of the pinned windows. Clearing the flag first,
  // as the raise commands do, would stack the panel below the board on the way: one more change
  // of the order that would be answered again.
  (void)main->set_always_on_top(true);
}

void notify_integrated_board_closed(const shell::AppHandle& app) {
  if (auto suppress = app.state<SuppressFocusRestore>(); suppress && suppress->flag) {
    suppress->flag->store(true);
    release_after(suppress->flag, kBoardSessionFocusGrace);
  }
  eval_in_main(app, kBoardClosedScript);
}

void repaint_integrated_board_window(shell::Window& board) { (void)board.repaint(); }

void on_board_window_event(const shell::AppHandle& app, shell::Window& board, const shell::WindowEvent& event) {
  switch (event.kind) {
    case shell::WindowEventKind::resized:
      if (!is_minimized(board)) repaint_integrated_board_window(board);
      break;
    case shell::WindowEventKind::close_requested:
      // The board is never closed by the user: it is hidden and reused.
      if (event.prevent_close) event.prevent_close();
      notify_integrated_board_closed(app);
      (void)board.set_always_on_top(false);
      (void)board.hide();
      break;
    case shell::WindowEventKind::destroyed:
      if (auto applied = app.state<IntegratedBoardShadowApplied>()) applied->value.store(false);
      break;
    case shell::WindowEventKind::focused:
      if (event.focused) {
        eval_in_main(app, kOutsideInteractionCheckScript);
        // The focus comes back after the window manager's move grab, which took it away for the
        // drag, or after a click into the board: a shown board is pinned on top again.
        auto pinned = board.is_always_on_top();
        if (!(pinned.ok() && pinned.value())) {
          auto visible = board.is_visible();
          if (visible.ok() && visible.value() && !is_minimized(board)) (void)board.set_always_on_top(true);
        }
        renew_panel_restack_tries(app);
        // The window manager may raise the board when it hands it the focus, after the raise
        // above had already put the panel back on top: the panel is put above it again.
        keep_main_window_above_board(app);
      } else {
        (void)board.set_always_on_top(false);
      }
      break;
    case shell::WindowEventKind::restacked:
      keep_panel_above_board_in(app, event.stacking);
      break;
    case shell::WindowEventKind::moved:
    case shell::WindowEventKind::scale_factor_changed:
      break;
  }
}

}  // namespace app
