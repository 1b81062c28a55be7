#pragma once
// The window guard's shared state.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace window_guard {

// The panel width, in CSS pixels, used wherever the page has not sent one yet.
inline constexpr std::uint32_t kDefaultPanelWidth = 345;

using Instant = std::chrono::steady_clock::time_point;
// A source of monotonic time; tests give their own to step through the rate limit exactly.
using MonotonicClock = std::function<Instant()>;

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
  explicit WindowGuardState(MonotonicClock clock = [] { return std::chrono::steady_clock::now(); })
      : clock_(std::move(clock)) {}
  WindowGuardState(const WindowGuardState&) = delete;
  WindowGuardState& operator=(const WindowGuardState&) = delete;

  Instant now() const { return clock_(); }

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
  MonotonicClock clock_;
  std::mutex mutex_;
  GuardFields fields_;
};

}  // namespace window_guard
