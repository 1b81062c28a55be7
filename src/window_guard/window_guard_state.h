#pragma once
// The window guard's shared state, and the entry points through which the rest of the program
// hands the guard its work.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "shell/app.h"

namespace window_guard {

// The panel width, in CSS pixels, used wherever the page has not sent one yet.
inline constexpr std::uint32_t kDefaultPanelWidth = 345;

using Instant = std::chrono::steady_clock::time_point;

// What the guard remembers between its checks. Read and written only under the state's lock.
struct GuardFields {
  // Times of the heals carried out recently, oldest first.
  std::deque<Instant> heal_history;
  // The target-monitor setting of the last resize request: "auto", "primary" or a monitor id.
  std::optional<std::string> target_monitor;
  // The id of the monitor the panel was last docked to.
  std::optional<std::string> last_monitor_id;
  // Who owned the foreground when the panel was first seen minimized.
  std::optional<std::string> foreground_at_minimize;
  // End of the current pause of automatic heals.
  std::optional<Instant> pause_until;
  std::uint32_t panel_width = kDefaultPanelWidth;
};

class WindowGuardState {
 public:
  WindowGuardState() = default;
  WindowGuardState(const WindowGuardState&) = delete;
  WindowGuardState& operator=(const WindowGuardState&) = delete;

  // Runs `work` on the fields under the lock and returns what it returns. The lock is never held
  // across a window call or a log write, so `work` must do neither.
  template <typename Work>
  auto with_fields(Work&& work) {
    std::lock_guard lock(mutex_);
    return work(fields_);
  }

  // Set once by the quit path and never cleared: the watchdog ends at its next check and every
  // later restore or heal is refused.
  std::atomic<bool> stopped{false};
  // A delayed restore is waiting or its heal is queued; keeps restores to one at a time.
  std::atomic<bool> restore_pending{false};

 private:
  std::mutex mutex_;
  GuardFields fields_;
};

// Starts the watchdog that heals a minimized or off-screen panel, given the native handle of the
// window "main". The watchdog is not part of the program yet: until it is, this starts nothing.
void start_window_watchdog(const shell::AppHandle& app, std::uint64_t native_handle);

// Hook of every move and resize of the window "main", by which the guard notices a panel that the
// system minimized. Like the watchdog it does nothing yet.
void on_main_window_moved_or_resized(const shell::AppHandle& app, shell::Window& window);

}  // namespace window_guard
