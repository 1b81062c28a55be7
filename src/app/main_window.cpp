#include "app/main_window.h"

#include <system_error>
#include <thread>

#include "app/app_state.h"
#include "app/board_commands.h"
#include "window_guard/window_guard.h"

namespace app {

void show_main_window(const shell::AppHandle& app) {
  auto window = app.get_window(kMainLabel);
  if (!window) return;
  auto ready = app.state<WebviewReady>();
  if (ready && !ready->value.load()) {
    // Only the page shows the window; a page that has ended is loaded now, so the show asked for
    // does not wait for it.
    (void)window->load_owed_page();
    (void)window->eval(std::string(kShowRequestScript));
    return;
  }
  (void)window->show();
  (void)window->unminimize();
  window_guard::reanchor_if_needed(app, *window, "show");
  window_guard::nudge_window_position(*window);
  (void)window->set_focus();
}

void release_after(std::shared_ptr<std::atomic<bool>> flag, std::chrono::milliseconds delay) {
  // A flag left set would silence every later focus restore, so when no thread can be had the
  // flag is released at once rather than ending the process over it.
  try {
    std::thread([flag, delay] {
      std::this_thread::sleep_for(delay);
      flag->store(false);
    }).detach();
  } catch (const std::system_error&) {
    flag->store(false);
  }
}

void hide_main_window_to_tray(const shell::AppHandle& app, std::shared_ptr<std::atomic<bool>> suppress_focus_restore) {
  suppress_focus_restore->store(true);
  auto hide_then_release = [app, suppress_focus_restore] {
    if (auto window = app.get_window(kMainLabel)) (void)window->hide();
    release_after(suppress_focus_restore, kHideFocusGrace);
  };
  if (!app.run_on_main_thread(hide_then_release)) hide_then_release();
}

void show_fallback_after_start(const shell::AppHandle& app, std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  auto ready = app.state<WebviewReady>();
  if (!ready || !ready->value.load()) show_main_window(app);
}

base::Result<shell::Json> notify_webview_ready(const shell::AppHandle& app) {
  if (auto ready = app.state<WebviewReady>()) ready->value.store(true);
  show_main_window(app);
  return shell::Json(nullptr);
}

base::Result<shell::Json> hide_main_window(const shell::AppHandle& app) {
  auto suppress = app.state<SuppressFocusRestore>();
  if (!suppress || !suppress->flag) return base::make_error("suppress_focus_restore state not initialized");
  hide_main_window_to_tray(app, suppress->flag);
  return shell::Json(nullptr);
}

}  // namespace app
