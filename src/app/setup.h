#pragma once
// The one-time set-up at the first turn of the event loop: the managed states, the session's
// first log line, the background threads, the notification-area icon and menu, the panel
// window's preparation and docking, and the delayed show request.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "app/main_window.h"
#include "shell/app.h"

namespace app {

// The seams of set-up. A default-made value is what the program runs with; tests replace the
// work of the threads and the delay to watch what set-up starts, and when.
struct SetupHooks {
  std::chrono::milliseconds show_fallback_delay = kShowFallbackDelay;
  // The program icon as PNG bytes; empty for the compiled-in icon.
  std::span<const std::uint8_t> icon_png;
  // Body of the start-up clean-up thread, given the "tray-assets" folder. Null: the program's own.
  std::function<void(const shell::AppHandle&, const std::filesystem::path&)> startup_cleanup;
  // Start the window watchdog and the two performance threads, given the native handle of
  // "main". Null: the program's own.
  std::function<void(const shell::AppHandle&, std::uint64_t)> start_window_watchdog;
  std::function<void(const shell::AppHandle&, std::uint64_t)> start_perf_monitors;
};

// Set-up as the program runs it. `suppress_focus_restore` is the flag that the window-event
// handler holds too. An error is fatal: it means the menu, the icon or its image failed.
base::Result<void> setup_app(const shell::AppHandle& app, std::shared_ptr<std::atomic<bool>> suppress_focus_restore);

// Set-up with the given seams.
base::Result<void> setup_app_with(const shell::AppHandle& app, std::shared_ptr<std::atomic<bool>> suppress_focus_restore,
                                   const SetupHooks& hooks);

// Decodes a PNG into 8-bit RGBA. The error is the decoder's description of the fault.
base::Result<shell::Image> decode_icon_png(std::span<const std::uint8_t> png);

}  // namespace app
