#pragma once
// The handler of every window event of the panel "main" and the board "integrated-board".

#include <atomic>
#include <memory>

#include "shell/app.h"

namespace app {

// "main": moves and resizes go to the window guard; a close request keeps the window and quits
// with the source "close-requested" once the pages have stored what they hold; a focus gain of
// the hidden panel sends its page the show request unless `suppress_focus_restore` is set.
// "integrated-board": the board's own rules (on_board_window_event). Events of other windows are
// ignored; failures are dropped.
void on_window_event(const shell::AppHandle& app, shell::Window& window, const shell::WindowEvent& event,
                     const std::shared_ptr<std::atomic<bool>>& suppress_focus_restore);

}  // namespace app
