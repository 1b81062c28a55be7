#include "app/board_commands.h"

#include "app/main_window.h"
#include "app/tray_menu.h"

namespace app {

shell::Result<shell::Json> set_integrated_board_always_on_top(const shell::AppHandle& app, bool enabled) {
  auto board = app.get_window(kIntegratedBoardLabel);
  if (!board) return shell::make_error(std::string("webview `") + kIntegratedBoardLabel + "` not found");
  (void)board->set_always_on_top(enabled);
  if (enabled) keep_main_window_above_board(app);
  return shell::Json(nullptr);
}

shell::Result<shell::Json> open_settings_from_integrated_board(const shell::AppHandle& app) {
  show_settings_view(app);
  return shell::Json(nullptr);
}

shell::Result<shell::Json> open_notifications_from_integrated_board(const shell::AppHandle& app) {
  show_main_window(app);
  if (auto main = app.get_window(kMainLabel))
    (void)main->eval("window.dispatchEvent(new CustomEvent('ombrelute-tray-open-notifications'));");
  return shell::Json(nullptr);
}

void keep_main_window_above_board(const shell::AppHandle& app) {
  auto main = app.get_window(kMainLabel);
  if (!main) return;
  auto minimized = main->is_minimized();
  if (minimized.ok() && minimized.value()) return;
  (void)main->set_always_on_top(false);
  (void)main->set_always_on_top(true);
}

}  // namespace app
