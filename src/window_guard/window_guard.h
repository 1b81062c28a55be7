#pragma once
// The window guard keeps the panel "main" docked at the right edge of its monitor, on screen and
// not minimized. It re-docks a panel that left its edge, restores a minimized one without taking
// the focus, limits how often it heals, and writes one line per decision to the "window-guard"
// log. It also holds the panel width and target monitor last sent by the page, which every
// re-dock uses.
//
// Heals, the re-dock check and the move and resize hook run on the main thread. The watchdog
// thread never touches a window: once a second it hands a check to the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/app.h"
#include "window_guard/dock.h"
#include "window_guard/window_guard_state.h"

namespace window_guard {

// Restore reasons, as the heal line names them.
inline constexpr std::string_view kWatchdogMinimized = "watchdog-minimized";
inline constexpr std::string_view kWatchdogOffscreen = "watchdog-offscreen";
inline constexpr std::string_view kMinimized = "minimized";
inline constexpr std::string_view kResizeWhileMinimized = "resize-while-minimized";

// How long after the system minimized the panel its restore runs.
inline constexpr std::chrono::milliseconds kMinimizedRestoreDelay{250};
// The watchdog's period.
inline constexpr std::chrono::milliseconds kWatchdogPeriod{1000};

// ---- State kept for re-docks ----

// Stores the page's panel width (CSS pixels) and target-monitor setting for later re-docks.
void set_panel_layout(const shell::AppHandle& app, std::uint32_t panel_width, std::optional<std::string> target);
// Records `monitor` as the one the panel was last docked to.
void remember_anchored_monitor(const shell::AppHandle& app, const shell::Monitor& monitor);
// The listed monitor whose id was last recorded; none without one.
std::optional<shell::Monitor> last_anchored_monitor(const shell::AppHandle& app);

// ---- The probe and the re-dock ----

// What the window "main" looks like to the guard.
struct WindowProbe {
  std::string geometry;    // "(x,y) widthxheight" of the outer rectangle
  bool on_screen = false;  // at least half of the window lies on monitors
  bool anchored = false;   // right and top edge within 2 pixels of one monitor's
};

// Absent when the window's position, size or the monitor list cannot be read, or there is no
// monitor.
std::optional<WindowProbe> probe_main_window(const shell::AppHandle& app, shell::Window& window);

// The monitor to dock to and its rectangle: the target (or, for a window off every monitor with
// no explicit target, the last anchored monitor), then the last anchored monitor, then the
// primary one, the first whose rectangle lies on the monitors. Each rejected candidate and the
// fallback taken are written to the log. None when every candidate is rejected.
std::optional<std::pair<shell::Monitor, DockRect>> choose_dock_geometry(const shell::AppHandle& app,
                                                                        shell::Window& window,
                                                                        std::optional<std::string_view> target,
                                                                        std::uint32_t panel_width);

// Docks the window again with the width and target the guard holds; true when the rectangle was
// applied. False without the guard.
bool reanchor_main_window(const shell::AppHandle& app, shell::Window& window);

// Re-docks the window when it is off-screen or off its monitor's right edge, and writes a
// "reanchor" line. Nothing once the guard is stopped.
void reanchor_if_needed(const shell::AppHandle& app, shell::Window& window, std::string_view reason);

// ---- Heals ----

enum class HealGate {
  proceed,
  backoff,       // inside a pause: dropped without a line
  rate_limited,  // a fourth heal within 10 s: starts a 30 s pause
};

// The rate limit at time `now`: at most three heals within any 10 s (an entry exactly 10 s old
// still counts); the fourth starts a 30 s pause during which every heal is dropped, and counting
// starts afresh after it. Records an admitted heal.
HealGate admit_heal(GuardFields& fields, Instant now);

// Schedules a heal with `reason` on the main thread after `delay`. Nothing without the guard,
// once it is stopped, or while another restore is pending.
void request_window_restore(const shell::AppHandle& app, std::string_view reason, std::chrono::milliseconds delay);

// The heal (main thread): a visible panel that is minimized is restored without taking the
// focus, and one that is off-screen or off its edge is re-docked, within the rate limit; a hidden
// panel is never touched.
void heal_main_window(const shell::AppHandle& app, std::string_view reason);

// Hook of every move and resize of the window "main" (main thread): a panel the system minimized
// records who took the foreground and is restored after 250 ms.
void on_main_window_moved_or_resized(const shell::AppHandle& app, shell::Window& window);

// ---- The watchdog ----

// What one watchdog check saw of the panel.
struct WatchdogObservation {
  bool visible = false;
  bool minimized = false;
  bool off_screen = false;
};

// Two consecutive bad checks raise a restore request, named after the second check; a failed
// read or a hidden or healthy panel resets the count.
class WatchdogCounter {
 public:
  // The restore reason to request now, if any. `seen` is none when the window could not be read.
  std::optional<std::string_view> observe(std::optional<WatchdogObservation> seen);

 private:
  int bad_checks_ = 0;
};

// One watchdog check on the main thread: observes "main" and requests a restore when `counter`
// says so.
void watchdog_check(const shell::AppHandle& app, WatchdogCounter& counter);

// The watchdog thread: every period (`sleep` waits it out) one check on the main thread, never
// two pending at once, until the guard is stopped or the main loop is gone. Rounds before the
// guard is registered only sleep.
void window_watchdog_loop(const shell::AppHandle& app, const std::function<void(std::chrono::milliseconds)>& sleep);

// Starts the watchdog thread. The native handle is not needed: the checks run on the main
// thread through the shell.
void start_window_watchdog(const shell::AppHandle& app, std::uint64_t native_handle);

// ---- The foreground owner and the log ----

// Who owns the active window: "-" for none (or process 0), "self" for this process, the process
// name made safe for a log line, or "pid:<n>" when the name cannot be read. Main thread only.
std::string foreground_owner(const shell::AppHandle& app);

// The naming rule of `foreground_owner` with its sources given: `read_name` answers a process's
// name, or none.
std::string describe_foreground_process(std::optional<std::int64_t> pid, std::int64_t self_pid,
                                        const std::function<std::optional<std::string>(std::int64_t)>& read_name);

// `text` with control characters, spaces and line breaks replaced by "_", so a name that another
// process chose cannot start, split or forge a log line.
std::string log_safe(std::string_view text);

// Writes `line` to the "window-guard" log.
void window_guard_log(std::string_view line);

}  // namespace window_guard
