/*
 * Builds the answers of two page commands. list_monitors requires the window "main", turns each
 * available monitor into a MonitorInfo and then into JSON, and marks as primary every monitor
 * whose id equals the primary monitor's id. get_global_cursor_position returns the cursor as a
 * two-element array.
 */
#include "app/monitors.h"

#include "app/board_commands.h"
#include "window_guard/dock.h"

namespace app {

shell::Json to_json(const MonitorInfo& info) {
  shell::Json out = shell::Json::object();
  out["id"] = info.id;
  // A monitor the system gives no name is answered as JSON null rather than an empty string.
  out["name"] = info.name ? shell::Json(*info.name) : shell::Json(nullptr);
  out["width"] = info.width;
  out["height"] = info.height;
  out["scaleFactor"] = info.scale_factor;
  out["isPrimary"] = info.is_primary;
  return out;
}

base::Result<shell::Json> list_monitors(const shell::AppHandle& app) {
  if (!app.get_window(kMainLabel)) return base::make_error("main window not found");
  std::optional<std::string> primary_id;
  if (auto primary = app.primary_monitor()) primary_id = window_guard::monitor_id(*primary);
  shell::Json out = shell::Json::array();
  for (const auto& monitor : app.available_monitors()) {
    MonitorInfo info;
    info.id = window_guard::monitor_id(monitor);
    info.name = monitor.name;
    info.width = monitor.size.width;
    info.height = monitor.size.height;
    info.scale_factor = monitor.scale_factor;
    // Ids compare geometry and scale only, so two monitors with equal ids are both marked primary;
    // with no primary found, primary_id is empty and none is.
    info.is_primary = primary_id && *primary_id == info.id;
    out.push_back(to_json(info));
  }
  return out;
}

base::Result<shell::Json> get_global_cursor_position(const shell::AppHandle& app) {
  auto position = app.cursor_position();
  // The error text is the same whatever the back end's own failure was.
  if (!position.ok()) return base::make_error("GetCursorPos failed");
  return shell::Json::array({position.value().x, position.value().y});
}

}  // namespace app
