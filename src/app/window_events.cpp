/*
 * Routes shell window events by window label. For the panel, moves and resizes go to the window
 * guard, and a close request becomes a quit that lets the page store what it holds first. A focus
 * gain of the hidden panel makes its page ask to be shown. Events of the board window go to the
 * board's own handler.
 */
#include "app/window_events.h"

#include "app/app_state.h"
#include "app/board_commands.h"
#include "app/main_window.h"
#include "app/quit.h"
#include "window_guard/window_guard.h"

namespace app {

namespace {

void on_main_window_event(const shell::AppHandle& app, shell::Window& window, const shell::WindowEvent& event,
                          const std::shared_ptr<std::atomic<bool>>& suppress_focus_restore) {
  switch (event.kind) {
    case shell::WindowEventKind::moved:
    case shell::WindowEventKind::resized:
      window_guard::on_main_window_moved_or_resized(app, window);
      break;
    case shell::WindowEventKind::close_requested:
      // The window stays until the quit ends the process, so its page can store what its
      // editors hold first.
      if (event.prevent_close) event.prevent_close();
      quit_after_page_flush(app, "close-requested");
      break;
    case shell::WindowEventKind::focused: {
      // Only a gain counts. The shared flag, which stays set for the grace period after a hide,
      // keeps a focus that follows the hide from reopening the panel.
      if (!event.focused || suppress_focus_restore->load()) break;
      auto visible = window.is_visible();
      // A failed visibility query is treated like an already visible panel: nothing is sent.
      if (!visible.ok() || visible.value()) break;
      // The script goes to the window found by kMainLabel, not the event's window reference, and a
      // failed eval is dropped.
      if (auto main = app.get_window(kMainLabel)) (void)main->eval(std::string(kShowRequestScript));
      break;
    }
    // These kinds need no action for the panel.
    case shell::WindowEventKind::destroyed:
    case shell::WindowEventKind::scale_factor_changed:
    case shell::WindowEventKind::restacked:
      break;
  }
}

}  // namespace

void on_window_event(const shell::AppHandle& app, shell::Window& window, const shell::WindowEvent& event,
                     const std::shared_ptr<std::atomic<bool>>& suppress_focus_restore) {
  // A label other than these two is ignored without any action.
  if (window.label() == kMainLabel) {
    on_main_window_event(app, window, event, suppress_focus_restore);
  } else if (window.label() == kIntegratedBoardLabel) {
    on_board_window_event(app, window, event);
  }
}

}  // namespace app
