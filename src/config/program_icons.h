#pragma once
// The program's icon, compiled in from assets/icons when the program is built.

#include <cstdint>
#include <span>

namespace config {

// The 16 x 16 icon as RGBA pixels (4 bytes a pixel, rows top to bottom, alpha not premultiplied):
// the icon of every window created without one of its own.
std::span<const std::uint8_t> default_window_icon_rgba();

// The 256 x 256 icon as PNG bytes (8-bit RGBA): the main window's and the notification-area icon.
std::span<const std::uint8_t> program_icon_png();

}  // namespace config
