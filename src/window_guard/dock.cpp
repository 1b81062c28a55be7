/*
 * Turns monitors and a panel width into docked geometry. Monitor ids are built from position, size
 * and a shortest-decimal scale. The dock rectangle is computed in physical pixels with saturating
 * rounding. A trimmed target setting picks a monitor, falling back to the primary one. A rectangle
 * is applied as move, resize, always-on-top and then a one-pixel nudge. The helpers in the unnamed
 * namespace keep the double-to-integer conversions and number formatting from overflowing.
 */
#include "window_guard/dock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace window_guard {

namespace {

// Rounds half away from zero and saturates at the bounds of T; a value that is not a number
// becomes 0.
template <typename T>
T saturate_round(double value) {
  // NaN would fail both bound checks below and reach a cast with undefined result, so it is caught
  // first.
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  // This also catches negative infinity. For unsigned T the minimum is 0, so any negative value
  // clamps to 0.
  if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(rounded);
}

std::string shortest_decimal(double value) {
  char buffer[400];  // a fixed form of the largest double needs 309 digits
  // Fixed format without a precision gives the shortest text that reads back to the same double,
  // with no exponent, for example 1.25 gives "1.25" and 2.0 gives "2".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  auto first = text.find_first_not_of(blanks);
  // Text made only of blanks trims to empty, which names_current_monitor treats like "auto".
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string monitor_id(const shell::Monitor& monitor) {
  return std::to_string(monitor.position.x) + "," + std::to_string(monitor.position.y) + "," +
         std::to_string(monitor.size.width) + "," + std::to_string(monitor.size.height) + "@" +
         shortest_decimal(monitor.scale_factor);
}

DockRect dock_rect_for_monitor(const shell::Monitor& monitor, std::uint32_t panel_width) {
  double scale = monitor.scale_factor;
  DockRect rect;
  // For example, a panel width of 400 at scale 1.5 gives (400 + 16) * 1.5 = 624 physical pixels.
  rect.width = saturate_round<std::uint32_t>((static_cast<double>(panel_width) + kPanelMargin) * scale);
  if (rect.width > monitor.size.width) {
    rect.x = monitor.position.x;
  } else {
    // The window's right edge meets the monitor's right edge. On a monitor at x 0 that is 1920
    // wide, a 624-wide rect starts at 1296.
    rect.x = saturate_round<std::int32_t>(static_cast<double>(monitor.position.x) + monitor.size.width -
                                          static_cast<double>(rect.width));
  }
  rect.y = monitor.position.y;
  // At scale 1.5 the minimum is 540. A scale of 0 or below would give 0 or less, so it is raised
  // to 1.
  double minimum = std::max(std::round(kMinimumWindowHeight * scale), 1.0);
  // A 1080-high monitor keeps 1080. A 500-high monitor at scale 1.5 gets 540, taller than the
  // monitor.
  rect.height = saturate_round<std::uint32_t>(std::max(static_cast<double>(monitor.size.height), minimum));
  return rect;
}

bool names_current_monitor(std::optional<std::string_view> target) {
  // A missing setting counts as "auto".
  std::string_view wanted = trim(target.value_or("auto"));
  return wanted.empty() || wanted == "auto";
}

std::optional<shell::Monitor> resolve_target_monitor(const shell::AppHandle& app, shell::Window& window,
                                                     std::optional<std::string_view> target) {
  std::string_view wanted = trim(target.value_or("auto"));
  if (wanted == "primary") return app.primary_monitor();
  // Passing the already trimmed view avoids trimming again and treats blank as "auto".
  if (names_current_monitor(wanted)) {
    auto current = window.current_monitor();
    // When the window's monitor cannot be queried or is none, the primary monitor is used.
    if (current.ok() && current.value()) return current.value();
    return app.primary_monitor();
  }
  // Ids include position, size and scale, so a stored id stops matching once that monitor changes.
  // The setting then falls back to primary.
  for (const auto& monitor : app.available_monitors())
    if (monitor_id(monitor) == wanted) return monitor;
  return app.primary_monitor();
}

base::Result<void> apply_window_rect(shell::Window& window, const DockRect& rect) {
  // TRY returns at the first error, so a failed move leaves the size untouched.
  TRY(window.set_position(shell::PhysicalPosition{rect.x, rect.y}));
  TRY(window.set_size(shell::PhysicalSize{rect.width, rect.height}));
  (void)window.set_always_on_top(true);
  nudge_window_position(window);
  return {};
}

void nudge_window_position(shell::Window& window) {
  auto maximized = window.is_maximized();
  // A failed maximized or minimized query counts as not maximized or not minimized, and the nudge
  // goes ahead.
  if (maximized.ok() && maximized.value()) return;
  auto minimized = window.is_minimized();
  if (minimized.ok() && minimized.value()) return;
  auto position = window.outer_position();
  if (!position.ok()) return;
  auto [x, y] = position.value();
  // At the largest x the nudge goes left instead, which settles the placement just the same.
  std::int32_t nudged = x == std::numeric_limits<std::int32_t>::max() ? x - 1 : x + 1;
  (void)window.set_position(shell::PhysicalPosition{nudged, y});
  (void)window.set_position(shell::PhysicalPosition{x, y});
}

}  // namespace window_guard
