/*
 * Window helpers that need no back end: a half-open rectangle test, and event delivery built on
 * eval.
 */
#include "shell/window.h"

namespace shell {

bool window_rect_contains(const WindowRect& rect, PhysicalPosition point) {
  // Widening to 64 bits keeps left + width from overflowing int32; for example, left 2147483647
  // with width 1.
  const std::int64_t x = point.x;
  const std::int64_t y = point.y;
  return rect.left <= x && x < std::int64_t{rect.left} + rect.width && rect.top <= y &&
         y < std::int64_t{rect.top} + rect.height;
}

std::string event_dispatch_script(const std::string& event, const Json& payload) {
  Json message = Json::object();
  message["event"] = event;
  message["payload"] = payload;
  // The guard turns the script into a no-op on a page without the bridge.
  return "window.__OMBRELUTE_IPC__&&window.__OMBRELUTE_IPC__.dispatch(" + to_json_text(message) + ");";
}

base::Result<void> Window::deliver_event(const std::string& event, const Json& payload) {
  return eval(event_dispatch_script(event, payload));
}

}  // namespace shell
