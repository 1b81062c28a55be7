#pragma once
// Monitor identities, the docked rectangle of the panel window and its application, and the two
// window commands that report monitors and the cursor to the page.
//
// The shell works in physical pixels; the page's panel width is in CSS pixels and is multiplied
// by the monitor's scale factor here. The whole monitor rectangle is used, never its work area,
// so the panel covers the full height of its monitor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace app {

// CSS pixels added to the panel width: the page draws the panel 8 pixels from the window's left
// edge and keeps 8 pixels at its right for the handle.
inline constexpr std::uint32_t kPanelMargin = 16;
// The smallest window height, in CSS pixels.
inline constexpr std::uint32_t kMinimumWindowHeight = 360;

// "x,y,width,height@scale" in physical pixels, the scale in its shortest exact decimal form
// without exponent ("1", "1.25", "2"). The only monitor handle that reaches the page and the
// settings; it changes when the monitor is moved, resized or rescaled.
std::string monitor_id(const shell::Monitor& monitor);

// One element of the answer of `list_monitors`.
struct MonitorInfo {
  std::string id;
  std::optional<std::string> name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1.0;
  bool is_primary = false;
};

// {"id", "name", "width", "height", "scaleFactor", "isPrimary"}
shell::Json to_json(const MonitorInfo& info);

// A window rectangle in physical pixels.
struct DockRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const DockRect&) const = default;
};

// The rectangle of a panel `panel_width` CSS pixels wide docked at the right edge of `monitor`,
// spanning its full height (at least 360 CSS pixels). A window wider than the monitor starts at
// the monitor's left edge instead of sticking out to its left.
DockRect dock_rect_for_monitor(const shell::Monitor& monitor, std::uint32_t panel_width);

// True when a target-monitor setting asks for the monitor that holds the window: none, blank or
// "auto" once trimmed.
bool names_current_monitor(std::optional<std::string_view> target);

// The monitor a target-monitor setting names. The setting is trimmed; none, "" and "auto" mean
// the monitor holding `window` (else the primary one); "primary" the primary monitor; anything
// else the first monitor whose id equals it, else the primary monitor. None when no monitor is
// found that way.
std::optional<shell::Monitor> resolve_target_monitor(const shell::AppHandle& app, shell::Window& window,
                                                     std::optional<std::string_view> target);

// Moves, then sizes the window to `rect`, and keeps it above other windows. Answers the error of
// the move or the resize; the rest is best effort.
shell::Result<void> apply_window_rect(shell::Window& window, const DockRect& rect);

// Moves the window one pixel right and back, so the window system settles its placement; nothing
// for a maximized or minimized window. Never fails.
void nudge_window_position(shell::Window& window);

// Records `monitor` as the one the panel was last docked to, when the window guard exists.
void remember_anchored_monitor(const shell::AppHandle& app, const shell::Monitor& monitor);

// The command `list_monitors`: every monitor as a MonitorInfo, in the system's order. Error
// "main window not found" without the window "main".
shell::Result<shell::Json> list_monitors(const shell::AppHandle& app);

// The command `get_global_cursor_position`: [x, y] in physical screen pixels. Error
// "GetCursorPos failed" when the position cannot be read.
shell::Result<shell::Json> get_global_cursor_position(const shell::AppHandle& app);

}  // namespace app
