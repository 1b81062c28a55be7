#pragma once
// The geometry vocabulary of the docked panel: monitor identities, the docked rectangle for a
// panel width, how a target-monitor setting picks a monitor, and applying a rectangle.
//
// The shell works in physical pixels; the page's panel width is in CSS pixels and is multiplied
// by the monitor's scale factor here. The whole monitor rectangle is used, never its work area,
// so the panel covers the full height of its monitor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace window_guard {

// The label of the panel's window.
inline constexpr char kMainWindowLabel[] = "main";

// CSS pixels added to the panel width: the page draws the panel 8 pixels from the window's left
// edge and keeps 8 pixels at its right for the handle.
inline constexpr std::uint32_t kPanelMargin = 16;
// The smallest window height, in CSS pixels.
inline constexpr std::uint32_t kMinimumWindowHeight = 360;

// "x,y,width,height@scale" in physical pixels, the scale in its shortest exact decimal form
// without exponent ("1", "1.25", "2"). The only monitor handle that reaches the page and the
// settings; it changes when the monitor is moved, resized or rescaled.
std::string monitor_id(const shell::Monitor& monitor);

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
base::Result<void> apply_window_rect(shell::Window& window, const DockRect& rect);

// Moves the window one pixel right and back, so the window system settles its placement; nothing
// for a maximized or minimized window. Never fails.
void nudge_window_position(shell::Window& window);

}  // namespace window_guard
