#include "app/main_window.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/app_state.h"
#include "app/board_commands.h"
#include "perf_diag/log_file.h"
#include "window_guard/window_guard_state.h"

namespace app {

namespace {

// The far corner where the system parks minimized windows; anything beyond counts as off-screen.
constexpr std::int64_t kParkedLimit = -29'999;
// How far, in pixels, an edge may miss the monitor's edge and still count as docked to it.
constexpr std::int64_t kAnchorSlack = 2;

struct Rect {
  std::int64_t x, y, width, height;
};

// At least half of `rect` lies on the monitors (an area where monitors overlap counts twice).
bool mostly_on_monitors(const Rect& rect, const std::vector<shell::Monitor>& monitors) {
  if (rect.x < kParkedLimit || rect.y < kParkedLimit || rect.width < 1 || rect.height < 1) return false;
  std::uint64_t area = static_cast<std::uint64_t>(rect.width) * static_cast<std::uint64_t>(rect.height);
  std::uint64_t needed = area / 2 + area % 2;
  std::uint64_t covered = 0;
  for (const auto& monitor : monitors) {
    std::int64_t left = std::max(rect.x, std::int64_t{monitor.position.x});
    std::int64_t top = std::max(rect.y, std::int64_t{monitor.position.y});
    std::int64_t right = std::min(rect.x + rect.width, monitor.position.x + std::int64_t{monitor.size.width});
    std::int64_t bottom = std::min(rect.y + rect.height, monitor.position.y + std::int64_t{monitor.size.height});
    if (right <= left || bottom <= top) continue;
    covered += static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
    if (covered >= needed) return true;
  }
  return covered >= needed;
}

std::string geometry_text(std::int64_t x, std::int64_t y, std::uint64_t width, std::uint64_t height) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(width) + "x" +
         std::to_string(height);
}

void window_guard_log(const std::string& line) {
  perf_diag::append_log_line(perf_diag::kWindowGuardLogName, perf_diag::kWindowGuardLogCap, line);
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

void spawn_detached(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

void show_main_window(const shell::AppHandle& app) {
  auto window = app.get_window(kMainLabel);
  if (!window) return;
  auto ready = app.state<WebviewReady>();
  if (ready && !ready->value.load()) {
    (void)window->eval(std::string(kShowRequestScript));
    return;
  }
  (void)window->show();
  (void)window->unminimize();
  reanchor_if_needed(app, *window, "show");
  nudge_window_position(*window);
  (void)window->set_focus();
}

void hide_main_window_to_tray(const shell::AppHandle& app, std::shared_ptr<std::atomic<bool>> suppress_focus_restore) {
  suppress_focus_restore->store(true);
  auto hide_then_release = [app, suppress_focus_restore] {
    if (auto window = app.get_window(kMainLabel)) (void)window->hide();
    // A flag left set would silence every later focus restore, so when no thread can be had the
    // flag is released at once rather than ending the process over it.
    try {
      std::thread([suppress_focus_restore] {
        std::this_thread::sleep_for(kHideFocusGrace);
        suppress_focus_restore->store(false);
      }).detach();
    } catch (const std::system_error&) {
      suppress_focus_restore->store(false);
    }
  };
  if (!app.run_on_main_thread(hide_then_release)) hide_then_release();
}

void show_fallback_after_start(const shell::AppHandle& app, std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  auto ready = app.state<WebviewReady>();
  if (!ready || !ready->value.load()) show_main_window(app);
}

shell::Result<shell::Json> notify_webview_ready(const shell::AppHandle& app) {
  if (auto ready = app.state<WebviewReady>()) ready->value.store(true);
  show_main_window(app);
  return shell::Json(nullptr);
}

shell::Result<shell::Json> hide_main_window(const shell::AppHandle& app) {
  auto suppress = app.state<SuppressFocusRestore>();
  if (!suppress || !suppress->flag) return shell::make_error("suppress_focus_restore state not initialized");
  hide_main_window_to_tray(app, suppress->flag);
  return shell::Json(nullptr);
}

// ---- The re-dock check ----

std::optional<WindowProbe> probe_main_window(const shell::AppHandle& app, shell::Window& window) {
  auto position = window.outer_position();
  auto size = window.outer_size();
  if (!position.ok() || !size.ok()) return std::nullopt;
  auto monitors = app.available_monitors();
  if (monitors.empty()) return std::nullopt;
  Rect rect{position.value().x, position.value().y, size.value().width, size.value().height};
  WindowProbe probe;
  probe.geometry = geometry_text(rect.x, rect.y, size.value().width, size.value().height);
  probe.on_screen = mostly_on_monitors(rect, monitors);
  for (const auto& monitor : monitors) {
    std::int64_t right_gap = (rect.x + rect.width) - (monitor.position.x + std::int64_t{monitor.size.width});
    std::int64_t top_gap = rect.y - monitor.position.y;
    if (std::abs(right_gap) <= kAnchorSlack && std::abs(top_gap) <= kAnchorSlack) {
      probe.anchored = true;
      break;
    }
  }
  return probe;
}

std::optional<shell::Monitor> last_anchored_monitor(const shell::AppHandle& app) {
  auto guard = app.state<window_guard::WindowGuardState>();
  if (!guard) return std::nullopt;
  auto id = guard->with_fields([](window_guard::GuardFields& fields) { return fields.last_monitor_id; });
  if (!id) return std::nullopt;
  for (const auto& monitor : app.available_monitors())
    if (monitor_id(monitor) == *id) return monitor;
  return std::nullopt;
}

std::optional<std::pair<shell::Monitor, DockRect>> choose_dock_geometry(const shell::AppHandle& app,
                                                                        shell::Window& window,
                                                                        std::optional<std::string_view> target,
                                                                        std::uint32_t panel_width) {
  auto monitors = app.available_monitors();
  std::optional<shell::Monitor> first;
  std::optional<WindowProbe> probe;
  if (names_current_monitor(target)) probe = probe_main_window(app, window);
  if (probe && !probe->on_screen) {
    // The monitor that holds a parked window says nothing about where the panel belongs.
    first = last_anchored_monitor(app);
    if (!first) first = app.primary_monitor();
  } else {
    first = resolve_target_monitor(app, window, target);
  }
  std::optional<shell::Monitor> candidates[] = {first, last_anchored_monitor(app), app.primary_monitor()};

  int rejected = 0;
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    DockRect rect = dock_rect_for_monitor(*candidate, panel_width);
    std::string where = "monitor=" + monitor_id(*candidate) + " geom=" +
                        geometry_text(rect.x, rect.y, rect.width, rect.height);
    if (monitors.empty() || mostly_on_monitors(Rect{rect.x, rect.y, rect.width, rect.height}, monitors)) {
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
  auto guard = app.state<window_guard::WindowGuardState>();
  if (!guard) return false;
  auto [width, target] = guard->with_fields([](window_guard::GuardFields& fields) {
    return std::make_pair(fields.panel_width, fields.target_monitor);
  });
  auto geometry = choose_dock_geometry(app, window, target, width);
  if (!geometry) return false;
  if (!apply_window_rect(window, geometry->second).ok()) return false;
  remember_anchored_monitor(app, geometry->first);
  return true;
}

void reanchor_if_needed(const shell::AppHandle& app, shell::Window& window, std::string_view reason) {
  auto guard = app.state<window_guard::WindowGuardState>();
  if (guard && guard->stopped.load()) return;
  auto before = probe_main_window(app, window);
  if (!before || (before->on_screen && before->anchored)) return;
  bool docked = reanchor_main_window(app, window);
  auto after = probe_main_window(app, window);
  window_guard_log("reanchor reason=" + std::string(reason) + " before=" + before->geometry +
                   " after=" + (after ? after->geometry : std::string()) + " ok=" + bool_text(docked));
}

}  // namespace app
