/*
 * Keeps the docked panel window at its monitor's right edge and restores it when it is minimized
 * or pushed off the monitors. Move or resize events on a minimized window, and a watchdog thread,
 * both call request_window_restore. That call posts a single heal to the main thread, guarded by
 * the restore_pending flag. heal_main_window restores a minimized window, passes admit_heal's rate
 * limit and re-docks through reanchor_main_window, choose_dock_geometry and apply_window_rect. The
 * layout, the last anchored monitor id, the heal history and the foreground owner at minimize live
 * in GuardFields, reached through with_fields. The stopped flag halts every path, and outcomes go
 * to the window guard log.
 */
#include "window_guard/window_guard.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "perf_diag/log_file.h"

namespace window_guard {

namespace {

// The far corner where the system parks minimized windows; anything beyond counts as off-screen.
constexpr std::int64_t kParkedLimit = -29'999;
// How far, in pixels, an edge may miss the monitor's edge and still count as docked to it.
constexpr std::int64_t kAnchorSlack = 2;

// 64-bit fields, so that position plus size never overflows the 32-bit shell types.
struct Rect {
  std::int64_t x, y, width, height;
};

// At least half of `rect` lies on the monitors (an area where monitors overlap counts twice).
bool mostly_on_monitors(const Rect& rect, const std::vector<shell::Monitor>& monitors) {
  // Parked positions and empty rectangles are never on screen, which also keeps the area below
  // from being zero.
  if (rect.x < kParkedLimit || rect.y < kParkedLimit || rect.width < 1 || rect.height < 1) return false;
  std::uint64_t area = static_cast<std::uint64_t>(rect.width) * static_cast<std::uint64_t>(rect.height);
  // needed is the area halved and rounded up, for example 101 x 1 gives 51.
  std::uint64_t needed = area / 2 + area % 2;
  std::uint64_t covered = 0;
  for (const auto& monitor : monitors) {
    // These four lines intersect the rect with this monitor; an empty intersection adds nothing.
    std::int64_t left = std::max(rect.x, std::int64_t{monitor.position.x});
    std::int64_t top = std::max(rect.y, std::int64_t{monitor.position.y});
    std::int64_t right = std::min(rect.x + rect.width, monitor.position.x + std::int64_t{monitor.size.width});
    std::int64_t bottom = std::min(rect.y + rect.height, monitor.position.y + std::int64_t{monitor.size.height});
    if (right <= left || bottom <= top) continue;
    covered += static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
    if (covered >= needed) return true;
  }
  // With no monitors, covered stays 0 and needed is at least 1, so the answer is false.
  return covered >= needed;
}

// The log's geometry form, for example "(1296,0) 624x1080".
std::string geometry_text(std::int64_t x, std::int64_t y, std::uint64_t width, std::uint64_t height) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(width) + "x" +
         std::to_string(height);
}

// Some part of `rect` lies on `monitor`.
bool overlaps(const Rect& rect, const shell::Monitor& monitor) {
  // Strict comparisons, so a rect that only touches a monitor's edge does not overlap it.
  return rect.x < monitor.position.x + std::int64_t{monitor.size.width} && monitor.position.x < rect.x + rect.width &&
         rect.y < monitor.position.y + std::int64_t{monitor.size.height} && monitor.position.y < rect.y + rect.height;
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

// The rate limit of heals.
constexpr std::chrono::seconds kHealWindow{10};
// Three heals are allowed within any ten seconds; the next attempt pauses heals for thirty
// seconds.
constexpr std::size_t kHealsPerWindow = 3;
constexpr std::chrono::seconds kHealPause{30};

}  // namespace

// ---- State kept for re-docks ----

void set_panel_layout(const shell::AppHandle& app, std::uint32_t panel_width, std::optional<std::string> target) {
  // Without the registered state the layout is silently dropped.
  auto guard = app.state<WindowGuardState>();
  if (!guard) return;
  guard->with_fields([&](GuardFields& fields) {
    fields.panel_width = panel_width;
    fields.target_monitor = std::move(target);
  });
}

// The id is built before with_fields so that formatting runs outside the guard lock.
void remember_anchored_monitor(const shell::AppHandle& app, const shell::Monitor& monitor) {
  auto guard = app.state<WindowGuardState>();
  if (!guard) return;
  std::string id = monitor_id(monitor);
  guard->with_fields([&](GuardFields& fields) { fields.last_monitor_id = std::move(id); });
}

std::optional<shell::Monitor> last_anchored_monitor(const shell::AppHandle& app) {
  auto guard = app.state<WindowGuardState>();
  if (!guard) return std::nullopt;
  // The id is copied out so the monitor list is scanned without holding the lock.
  auto id = guard->with_fields([](GuardFields& fields) { return fields.last_monitor_id; });
  if (!id) return std::nullopt;
  // A monitor that was moved, resized or rescaled has a new id, so no monitor is returned.
  for (const auto& monitor : app.available_monitors())
    if (monitor_id(monitor) == *id) return monitor;
  return std::nullopt;
}

// ---- The probe and the re-dock ----

std::optional<WindowProbe> probe_main_window(const shell::AppHandle& app, shell::Window& window) {
  auto position = window.outer_position();
  auto size = window.outer_size();
  // A window whose geometry cannot be read, or a system reporting no monitors, gives no probe;
  // callers read that as "nothing to judge".
  if (!position.ok() || !size.ok()) return std::nullopt;
  auto monitors = app.available_monitors();
  if (monitors.empty()) return std::nullopt;
  Rect rect{position.value().x, position.value().y, size.value().width, size.value().height};
  WindowProbe probe;
  probe.geometry = geometry_text(rect.x, rect.y, size.value().width, size.value().height);
  probe.on_screen = mostly_on_monitors(rect, monitors);
  for (const auto& monitor : monitors) {
    // For example, on a monitor at x 0 that is 1920 wide, a window at x 1296 that is 624 wide ends
    // at 1920. The gap is 0, so it counts as anchored if its top is also within two pixels.
    std::int64_t right_gap = (rect.x + rect.width) - (monitor.position.x + std::int64_t{monitor.size.width});
    std::int64_t top_gap = rect.y - monitor.position.y;
    // Docking to any monitor suffices, not only the targeted one.
    if (std::abs(right_gap) <= kAnchorSlack && std::abs(top_gap) <= kAnchorSlack) {
      probe.anchored = true;
      break;
    }
  }
  return probe;
}

std::optional<std::pair<shell::Monitor, DockRect>> choose_dock_geometry(const shell::AppHandle& app,
                                                                        shell::Window& window,
                                                                        std::optional<std::string_view> target,
                                                                        std::uint32_t panel_width) {
  // Fetched once, for the on-screen check of every candidate.
  auto monitors = app.available_monitors();
  std::optional<shell::Monitor> first;
  std::optional<WindowProbe> probe;
  // The window is probed only for a current-monitor target; for other targets the probe stays
  // empty and the setting alone decides.
  if (names_current_monitor(target)) probe = probe_main_window(app, window);
  if (probe && !probe->on_screen) {
    // The monitor that holds a parked window says nothing about where the panel belongs.
    first = last_anchored_monitor(app);
    // When no anchored monitor is remembered or it no longer exists, the primary monitor is used.
    if (!first) first = app.primary_monitor();
  } else {
    first = resolve_target_monitor(app, window, target);
  }
  // Candidates are tried in order: the chosen monitor, then the last anchored one, then primary. A
  // duplicate is simply judged again with the same result.
  std::optional<shell::Monitor> candidates[] = {first, last_anchored_monitor(app), app.primary_monitor()};

  int rejected = 0;
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    DockRect rect = dock_rect_for_monitor(*candidate, panel_width);
    std::string where = "monitor=" + monitor_id(*candidate) + " geom=" +
                        geometry_text(rect.x, rect.y, rect.width, rect.height);
    // With an empty monitor list there is nothing to check against, so the first present candidate
    // is taken.
    if (monitors.empty() || mostly_on_monitors(Rect{rect.x, rect.y, rect.width, rect.height}, monitors)) {
      // Only a success after at least one rejection is logged, with the count of rejections before
      // it.
      if (rejected > 0) window_guard_log("geometry fallback #" + std::to_string(rejected) + ": " + where);
      return std::make_pair(*candidate, rect);
    }
    window_guard_log("geometry rejected (off-screen): " + where);
    ++rejected;
  }
  window_guard_log("all candidate geometries rejected - keeping current placement");
  return std::nullopt;
}

bool reanchor_main_window(const shell::AppHandle& app, shell::Window& window) {
  auto guard = app.state<WindowGuardState>();
  if (!guard) return false;
  // The width and target are copied out under the lock, which is released before any window-system
  // call.
  auto [width, target] = guard->with_fields([](GuardFields& fields) {
    return std::make_pair(fields.panel_width, fields.target_monitor);
  });
  auto geometry = choose_dock_geometry(app, window, target, width);
  if (!geometry) return false;
  // The monitor is remembered only after the move and resize both succeeded.
  if (!apply_window_rect(window, geometry->second).ok()) return false;
  remember_anchored_monitor(app, geometry->first);
  return true;
}

void reanchor_if_needed(const shell::AppHandle& app, shell::Window& window, std::string_view reason) {
  auto guard = app.state<WindowGuardState>();
  // A missing state does not stop the check; the re-dock then answers false and the log shows
  // ok=false.
  if (guard && guard->stopped.load()) return;
  auto before = probe_main_window(app, window);
  // A window that is on screen and anchored needs nothing. A failed probe is left alone too.
  if (!before || (before->on_screen && before->anchored)) return;
  bool docked = reanchor_main_window(app, window);
  // The after state is logged whatever the re-dock answered, blank when it cannot be probed.
  auto after = probe_main_window(app, window);
  window_guard_log("reanchor reason=" + std::string(reason) + " before=" + before->geometry +
                   " after=" + (after ? after->geometry : std::string()) + " ok=" + bool_text(docked));
}

// ---- Heals ----

HealGate admit_heal(GuardFields& fields, Instant now) {
  if (fields.pause_until) {
    // While paused, callers get backoff, which is not logged. The first call at or past the pause
    // end clears it and is judged normally.
    if (now < *fields.pause_until) return HealGate::backoff;
    fields.pause_until.reset();
  }
  // The loop after this drops heals older than ten seconds; one exactly ten seconds old still
  // counts.
  auto& history = fields.heal_history;
  while (!history.empty() && now - history.front() > kHealWindow) history.pop_front();
  // For example, heals at 0, 4 and 8 seconds make a call at 9 rate-limited, with a pause until 39.
  // The history is cleared, and this call is not recorded.
  if (history.size() >= kHealsPerWindow) {
    fields.pause_until = now + kHealPause;
    history.clear();
    return HealGate::rate_limited;
  }
  history.push_back(now);
  return HealGate::proceed;
}

void request_window_restore(const shell::AppHandle& app, std::string_view reason, std::chrono::milliseconds delay) {
  auto guard = app.state<WindowGuardState>();
  if (!guard || guard->stopped.load()) return;
  // Only one restore may be pending. Further requests are dropped until heal_main_window clears
  // the flag or the post fails.
  if (guard->restore_pending.exchange(true)) return;
  auto post_heal = [app, guard, reason = std::string(reason)] {
    // If the main thread cannot take the heal, the flag is reset so a later request can post
    // again.
    if (!app.run_on_main_thread([app, reason] { heal_main_window(app, reason); })) guard->restore_pending.store(false);
  };
  if (delay.count() <= 0) {
    // Posted even from the main thread: the caller finishes before the heal runs.
    post_heal();
  } else {
    // The delayed post runs from the runtime's timer; the flag stays set meanwhile.
    app.runtime().after(delay, std::move(post_heal));
  }
}

void heal_main_window(const shell::AppHandle& app, std::string_view reason) {
  auto guard = app.state<WindowGuardState>();
  if (!guard) return;
  // Cleared first, so a request made while this heal runs can queue the next one.
  guard->restore_pending.store(false);
  // A heal that was already posted still stops once the guard is stopped.
  if (guard->stopped.load()) return;
  auto window = app.get_window(kMainWindowLabel);
  if (!window) return;
  auto visible = window->is_visible();
  // A hidden window, or one whose visibility cannot be read, is not healed.
  if (!visible.ok() || !visible.value()) return;
  auto minimized_now = window->is_minimized();
  bool minimized = minimized_now.ok() && minimized_now.value();

  // The recorded owner is taken and cleared on every heal. A stale value is therefore never
  // carried into a later log, but it is reported only when the window was minimized.
  auto taken = guard->with_fields([](GuardFields& fields) { return std::exchange(fields.foreground_at_minimize, {}); });
  std::optional<std::string> owner_at_minimize = minimized ? taken : std::nullopt;

  auto before = probe_main_window(app, *window);
  // A minimized window always goes on. A normal one goes on only when a probe shows it off-screen
  // or not anchored.
  if (!minimized && (!before || (before->on_screen && before->anchored))) return;

  // admit_heal runs under the guard lock, so its history and pause stay consistent across callers.
  HealGate gate = guard->with_fields([&](GuardFields& fields) { return admit_heal(fields, guard->now()); });
  if (gate == HealGate::rate_limited) {
    window_guard_log("heal skipped (rate-limited) reason=" + std::string(reason) + " - pausing auto-heal 30s");
  }
  // Backoff returns silently; rate_limited returns after the log line above.
  if (gate != HealGate::proceed) return;

  // The window is shown without focus before unminimizing, so the restore does not take focus from
  // the user's window.
  if (minimized) {
    (void)window->show_without_focus();
    (void)window->unminimize();
  }
  bool reanchored = false;
  auto middle = probe_main_window(app, *window);
  // The window is probed again because unminimizing can change its geometry. A window that came
  // back docked is not moved.
  if (middle && !(middle->on_screen && middle->anchored)) reanchored = reanchor_main_window(app, *window);
  auto after = probe_main_window(app, *window);
  window_guard_log("heal reason=" + std::string(reason) + " minimized=" + bool_text(minimized) +
                   " before=" + (before ? before->geometry : std::string()) +
                   " after=" + (after ? after->geometry : std::string()) + " reanchored=" + bool_text(reanchored) +
                   " foreground_at_minimize=" + owner_at_minimize.value_or("-") +
                   " foreground_now=" + foreground_owner(app));
}

// A window that is not minimized only gets an unminimize call and no heal. A minimized one is
// minimized again, its foreground owner is recorded and a delayed restore is requested.
void on_main_window_moved_or_resized(const shell::AppHandle& app, shell::Window& window) {
  auto guard = app.state<WindowGuardState>();
  if (!guard || guard->stopped.load()) return;
  auto minimized = window.is_minimized();
  // When the minimized state cannot be read, nothing is done.
  if (!minimized.ok()) return;
  if (!minimized.value()) {
    (void)window.unminimize();
    return;
  }
  (void)window.minimize();
  bool known = guard->with_fields([](GuardFields& fields) { return fields.foreground_at_minimize.has_value(); });
  if (!known) {
    // Asked outside the lock: the owner query talks to the window system.
    std::string owner = foreground_owner(app);
    guard->with_fields([&](GuardFields& fields) {
      // Checked again inside the lock: another caller may have recorded the owner meanwhile, and
      // the first recorded owner wins.
      if (!fields.foreground_at_minimize) fields.foreground_at_minimize = std::move(owner);
    });
  }
  // The delay lets the minimize settle before the heal reads the window.
  request_window_restore(app, kMinimized, kMinimizedRestoreDelay);
}

// ---- The watchdog ----

std::optional<std::string_view> WatchdogCounter::observe(std::optional<WatchdogObservation> seen) {
  // No observation, a hidden window, or a window neither minimized nor off-screen resets the
  // count.
  if (!seen || !seen->visible || (!seen->minimized && !seen->off_screen)) {
    bad_checks_ = 0;
    return std::nullopt;
  }
  // The first bad observation is only counted. The second in a row reports, then resets, so a
  // third starts over: bad, bad gives a reason; bad again gives none.
  if (bad_checks_ == 0) {
    bad_checks_ = 1;
    return std::nullopt;
  }
  bad_checks_ = 0;
  // Minimized takes precedence when the window is both minimized and off-screen.
  return seen->minimized ? kWatchdogMinimized : kWatchdogOffscreen;
}

void watchdog_check(const shell::AppHandle& app, WatchdogCounter& counter) {
  std::optional<WatchdogObservation> seen;
  if (auto window = app.get_window(kMainWindowLabel)) {
    auto position = window->outer_position();
    auto size = window->outer_size();
    auto visible = window->is_visible();
    auto minimized = window->is_minimized();
    // Any failed query leaves no observation, which resets the counter.
    if (position.ok() && size.ok() && visible.ok() && minimized.ok()) {
      Rect rect{position.value().x, position.value().y, size.value().width, size.value().height};
      bool on_any_monitor = false;
      // Unlike the probe, any overlap counts here, so a window only partly on a monitor is not
      // off-screen for the watchdog.
      for (const auto& monitor : app.available_monitors()) on_any_monitor = on_any_monitor || overlaps(rect, monitor);
      // Parked coordinates count as off-screen even if they touch a monitor.
      bool parked = rect.x < kParkedLimit || rect.y < kParkedLimit;
      seen = WatchdogObservation{visible.value(), minimized.value(), parked || !on_any_monitor};
    }
  }
  // No delay: the heal is posted at once, and request_window_restore still drops it if one is
  // pending.
  if (auto reason = counter.observe(seen)) request_window_restore(app, *reason, std::chrono::milliseconds(0));
}

void window_watchdog_loop(const shell::AppHandle& app, const std::function<void(std::chrono::milliseconds)>& sleep) {
  // The counter is shared with each posted check, so it outlives any one round.
  auto counter = std::make_shared<WatchdogCounter>();
  // One check at a time: while the main thread is busy, the next round waits for it rather
  // than piling up checks that would all run at once.
  auto check_pending = std::make_shared<std::atomic<bool>>(false);
  for (;;) {
    sleep(kWatchdogPeriod);
    // Before the state is registered the loop keeps waiting instead of ending.
    auto guard = app.state<WindowGuardState>();
    if (!guard) continue;
    if (guard->stopped.load()) return;
    // The flag is set here and cleared by the check itself on the main thread.
    if (check_pending->exchange(true)) continue;
    bool posted = app.run_on_main_thread([app, counter, check_pending] {
      watchdog_check(app, *counter);
      check_pending->store(false);
    });
    // A failed post means the main thread no longer takes work, so the thread ends.
    if (!posted) return;
  }
}

void start_window_watchdog(const shell::AppHandle& app, std::uint64_t) {
  // The thread is detached; it ends through the stopped flag or a failed post.
  shell::spawn_detached_thread([app] {
    window_watchdog_loop(app, [](std::chrono::milliseconds period) { std::this_thread::sleep_for(period); });
  });
}

// ---- The foreground owner and the log ----

std::string log_safe(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    // Spaces, control bytes and DEL become underscores, so a name stays one token in the log line,
    // for example "my app\n" becomes "my_app_". Bytes from 0x80 up pass unchanged.
    if (byte <= 0x20 || byte == 0x7f) c = '_';
  }
  return out;
}

std::string describe_foreground_process(std::optional<std::int64_t> pid, std::int64_t self_pid,
                                        const std::function<std::optional<std::string>(std::int64_t)>& read_name) {
  // pid 0 is treated like no pid.
  if (!pid || *pid == 0) return "-";
  if (*pid == self_pid) return "self";
  auto name = read_name(*pid);
  // An unreadable or empty name falls back to the numeric pid, for example "pid:4321".
  if (!name || name->empty()) return "pid:" + std::to_string(*pid);
  return log_safe(*name);
}

namespace {

// The kernel's short name of a process ("comm", at most 15 bytes and a line feed).
std::optional<std::string> process_name(std::int64_t pid) {
  // Linux procfs; a process that has exited, or a system without /proc, gives no name.
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  if (!in) return std::nullopt;
  char buffer[64] = {};
  // One byte of the zeroed buffer is kept free, and gcount gives the bytes actually read.
  in.read(buffer, sizeof buffer - 1);
  std::string name(buffer, static_cast<std::size_t>(in.gcount()));
  // Only one trailing line feed is removed.
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace

std::string foreground_owner(const shell::AppHandle& app) {
  auto pid = app.foreground_process_id();
  // A failed foreground query becomes no pid, which is described as "-".
  return describe_foreground_process(pid.ok() ? pid.value() : std::nullopt, static_cast<std::int64_t>(::getpid()),
                                     process_name);
}

void window_guard_log(std::string_view line) {
  // The shared log helper appends under the window guard log's name and size cap.
  perf_diag::append_log_line(perf_diag::kWindowGuardLogName, perf_diag::kWindowGuardLogCap, line);
}

}  // namespace window_guard
