#include "window_guard/window_guard_state.h"

namespace window_guard {

void start_window_watchdog(const shell::AppHandle&, std::uint64_t) {}

void on_main_window_moved_or_resized(const shell::AppHandle&, shell::Window&) {}

}  // namespace window_guard
