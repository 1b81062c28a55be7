#pragma once
// The command `resize_ombrelute`, by which the page tells the native side how wide the panel is
// and on which monitor it lives: both are kept by the window guard for later re-docks, and the
// panel is docked again at once.

#include <cstdint>
#include <optional>
#include <string>

#include "shell/app.h"

namespace app {

// The panel widths the page can set, in CSS pixels. A wider keep-above strip could cover the
// whole monitor, so the native side holds the page to them.
inline constexpr std::uint32_t kMinimumPanelWidth = 280;
inline constexpr std::uint32_t kMaximumPanelWidth = 600;

// The argument "payload": a JSON object with snake_case keys, or an array of the six values in
// this order. Only the width and the target are used; the window always spans its monitor's
// full height.
struct ResizeOmbrelutePayload {
  bool is_open = true;
  std::optional<bool> is_pinned;
  std::optional<std::uint32_t> sidebar_width;
  std::optional<double> body_top;
  std::optional<double> body_height;
  std::optional<std::string> target_monitor;
};

// Reads the payload strictly: a missing "is_open" or a value of the wrong type answers the
// reader's description of the fault; other keys of an object are ignored; an array must hold
// exactly six values.
base::Result<ResizeOmbrelutePayload> read_resize_payload(const shell::Json& value);

// The command: stores the clamped width and the target, then restores a minimized panel through
// the window guard, or docks it on the chosen monitor. Answers null, "main window not found", or
// the error of a failed move or resize.
base::Result<shell::Json> resize_ombrelute(const shell::AppHandle& app, const ResizeOmbrelutePayload& payload);

}  // namespace app
