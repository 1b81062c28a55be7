#include "shell/window.h"

namespace shell {

std::string event_dispatch_script(const std::string& event, const Json& payload) {
  Json message = Json::object();
  message["event"] = event;
  message["payload"] = payload;
  return "window.__OMBRELUTE_IPC__&&window.__OMBRELUTE_IPC__.dispatch(" + to_json_text(message) + ");";
}

Result<void> Window::deliver_event(const std::string& event, const Json& payload) {
  return eval(event_dispatch_script(event, payload));
}

}  // namespace shell
