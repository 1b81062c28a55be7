#pragma once
// The two window commands that report monitors and the cursor to the page. The geometry
// vocabulary they share with docking (monitor ids, the docked rectangle) is window_guard/dock.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace app {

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

// The command `list_monitors`: every monitor as a MonitorInfo, in the system's order. Error
// "main window not found" without the window "main".
base::Result<shell::Json> list_monitors(const shell::AppHandle& app);

// The command `get_global_cursor_position`: [x, y] in physical screen pixels. Error
// "GetCursorPos failed" when the position cannot be read.
base::Result<shell::Json> get_global_cursor_position(const shell::AppHandle& app);

}  // namespace app
