#include "shell/builtins.h"

#include "shell/app_core.h"
#include "shell/command_args.h"

namespace shell {
namespace {

Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

Json monitor_json(const Monitor& m) {
  Json out = Json::object();
  out["name"] = m.name ? Json(*m.name) : Json(nullptr);
  out["position"] = position_json(m.position);
  out["size"] = size_json(m.size);
  out["workArea"] = Json{{"position", position_json(m.work_area_position)}, {"size", size_json(m.work_area_size)}};
  out["scaleFactor"] = m.scale_factor;
  return out;
}

template <typename T>
Result<Json> to_answer(Result<T> result) {
  if (!result.ok()) return std::move(result).take_error();
  return Json(result.value());
}

Result<Json> to_answer(Result<void> result) {
  if (!result.ok()) return std::move(result).take_error();
  return Json(nullptr);
}

const Json& args_of(const CommandRequest& request) {
  static const Json empty = Json::object();
  const Json* args = request.json_args();
  return args && args->is_object() ? *args : empty;
}

// The window an operation addresses: the "label" argument, or the caller's own window.
Result<std::shared_ptr<Window>> target_window(AppCore& core, const CommandRequest& request) {
  const Json& args = args_of(request);
  std::string label = request.window_label;
  if (auto found = args.find("label"); found != args.end() && found->is_string()) label = found->get<std::string>();
  auto window = core.get_window(label);
  if (!window) return make_error("window not found");
  return window;
}

Result<bool> bool_arg(const CommandRequest& request, const char* key) { return CommandArgs(request).boolean(key); }

Result<Json> window_operation(AppCore& core, const AppHandle& app, const std::string& op, const CommandRequest& request) {
  if (op == "get_all_windows") {
    Json labels = Json::array();
    for (const auto& window : core.windows()) labels.push_back(window->label());
    return labels;
  }
  if (op == "available_monitors") {
    Json list = Json::array();
    for (const auto& monitor : app.available_monitors()) list.push_back(monitor_json(monitor));
    return list;
  }
  if (op == "primary_monitor") {
    auto monitor = app.primary_monitor();
    return monitor ? monitor_json(*monitor) : Json(nullptr);
  }
  if (op == "cursor_position") {
    auto position = app.cursor_position();
    if (!position.ok()) return std::move(position).take_error();
    return position_json(position.value());
  }

  auto window = TRY(target_window(core, request));
  if (op == "show") return to_answer(window->show());
  if (op == "hide") return to_answer(window->hide());
  if (op == "set_focus") return to_answer(window->set_focus());
  if (op == "minimize") return to_answer(window->minimize());
  if (op == "unminimize") return to_answer(window->unminimize());
  if (op == "maximize") return to_answer(window->maximize());
  if (op == "unmaximize") return to_answer(window->unmaximize());
  if (op == "close") return to_answer(window->close());
  if (op == "destroy") return to_answer(window->destroy());
  if (op == "start_dragging") return to_answer(window->start_dragging());
  if (op == "internal_toggle_maximize") {
    // Only a resizable window toggles; on any other the operation succeeds and changes nothing.
    auto resizable = window->is_resizable();
    if (!resizable.ok() || !resizable.value()) return Json(nullptr);
    auto maximized = TRY(window->is_maximized());
    return to_answer(maximized ? window->unmaximize() : window->maximize());
  }
  if (op == "is_visible") return to_answer(window->is_visible());
  if (op == "is_minimized") return to_answer(window->is_minimized());
  if (op == "is_maximized") return to_answer(window->is_maximized());
  if (op == "is_focused") return to_answer(window->is_focused());
  if (op == "is_decorated") return to_answer(window->is_decorated());
  if (op == "is_resizable") return to_answer(window->is_resizable());
  if (op == "is_always_on_top") return to_answer(window->is_always_on_top());
  if (op == "is_fullscreen") return Json(false);
  if (op == "is_enabled" || op == "is_maximizable" || op == "is_minimizable" || op == "is_closable")
    return Json(true);
  if (op == "scale_factor") return to_answer(window->scale_factor());
  if (op == "outer_position") {
    auto p = TRY(window->outer_position());
    return position_json(p);
  }
  if (op == "inner_position") {
    auto p = TRY(window->inner_position());
    return position_json(p);
  }
  if (op == "outer_size") {
    auto s = TRY(window->outer_size());
    return size_json(s);
  }
  if (op == "inner_size") {
    auto s = TRY(window->inner_size());
    return size_json(s);
  }
  if (op == "current_monitor") {
    auto monitor = TRY(window->current_monitor());
    return monitor ? monitor_json(*monitor) : Json(nullptr);
  }
  if (op == "title") return Json(core.context().product_name);
  if (op == "theme") return Json("light");
  if (op == "set_decorations") return to_answer(window->set_decorations(TRY(bool_arg(request, "value"))));
  if (op == "set_shadow") return to_answer(window->set_shadow(TRY(bool_arg(request, "value"))));
  if (op == "set_ignore_cursor_events") return to_answer(window->set_ignore_cursor_events(TRY(bool_arg(request, "value"))));
  if (op == "set_always_on_top") return to_answer(window->set_always_on_top(TRY(bool_arg(request, "value"))));
  return make_error("unknown operation");
}

// Creates a window with a web view; announces "shell://window-created" or
// "shell://window-create-error" so the page's creation callbacks run.
// Reads the window options with the checked readers of commands: a wrongly typed option answers
// the argument error and creates nothing.
Result<WindowConfig> window_options(const std::string& product_name, const CommandRequest& request) {
  const Json& args = args_of(request);
  auto options_it = args.find("options");
  const Json& options = options_it != args.end() && options_it->is_object() ? *options_it : args;
  const CommandArgs read(request.name, &options);
  WindowConfig config;
  config.label = TRY(read.string("label"));
  config.url = TRY(read.string_or("url", "index.html"));
  config.title = TRY(read.string_or("title", product_name));
  config.width = TRY(read.number_or("width", 800.0));
  config.height = TRY(read.number_or("height", 600.0));
  config.x = TRY(read.optional_number("x"));
  config.y = TRY(read.optional_number("y"));
  config.visible = TRY(read.boolean_or("visible", true));
  config.transparent = TRY(read.boolean_or("transparent", false));
  config.decorations = TRY(read.boolean_or("decorations", true));
  config.shadow = TRY(read.boolean_or("shadow", true));
  config.resizable = TRY(read.boolean_or("resizable", true));
  config.focus = TRY(read.boolean_or("focus", true));
  config.always_on_top = TRY(read.boolean_or("alwaysOnTop", false));
  config.skip_taskbar = TRY(read.boolean_or("skipTaskbar", false));
  config.center = TRY(read.boolean_or("center", false));
  return config;
}

Result<Json> create_webview_window(AppCore& core, const CommandRequest& request) {
  WindowConfig config = TRY(window_options(core.context().product_name, request));

  auto created = core.create_window_on_main(config);
  Json payload = Json{{"label", config.label}};
  if (!created.ok()) {
    payload["error"] = created.error();
    core.emit("shell://window-create-error", payload);
    return make_error(created.error());
  }
  core.emit("shell://window-created", payload);
  return Json(nullptr);
}

// {"token", "offset", "length"} -> the bytes, read on the blocking pool.
void read_dropped_file(AppCore& core, const AppHandle& app, CommandRequest& request) {
  const Json& args = args_of(request);
  auto token = args.find("token");
  auto offset = args.find("offset");
  auto length = args.find("length");
  if (token == args.end() || !token->is_string() || offset == args.end() || !read_u64(*offset).ok() ||
      length == args.end() || !read_u64(*length).ok()) {
    request.responder.reject("expected a token, an offset and a length");
    return;
  }
  auto self = core.shared_from_this();
  app.runtime().spawn_blocking([self, label = request.window_label, token = token->get<std::string>(),
                                offset = read_u64(*offset).value(), length = read_u64(*length).value(),
                                responder = request.responder] {
    auto bytes = self->file_drops().read(label, token, offset, length);
    if (bytes.ok()) {
      responder.resolve_bytes(std::move(bytes).value());
    } else {
      responder.reject(bytes.error());
    }
  });
}

}  // namespace

bool handle_builtin(AppCore& core, const AppHandle& app, CommandRequest& request) {
  const std::string& name = request.name;
  auto bar = name.find('|');
  if (bar == std::string::npos) return false;
  std::string facility = name.substr(7, bar - 7);
  std::string op = name.substr(bar + 1);
  const Json& args = args_of(request);

  if (facility == "event") {
    if (op == "emit" || op == "emit_to") {
      auto event = CommandArgs(request).string("event");
      if (!event.ok()) {
        request.responder.reject(event.error());
        return true;
      }
      auto payload = args.find("payload");
      core.emit(event.value(), payload == args.end() ? Json(nullptr) : *payload);
      request.responder.resolve(nullptr);
      return true;
    }
    if (op == "listen" || op == "unlisten") {  // listening is kept page-side by the bridge
      request.responder.resolve(nullptr);
      return true;
    }
    return false;
  }
  if (facility == "app") {
    const auto& context = core.context();
    if (op == "name") return request.responder.resolve(context.product_name), true;
    if (op == "version") return request.responder.resolve(context.version), true;
    if (op == "identifier") return request.responder.resolve(context.identifier), true;
    if (op == "shell_version") return request.responder.resolve("1"), true;
    if (op == "bundle_type") return request.responder.resolve(nullptr), true;
    if (op == "register_listener" || op == "remove_listener") return request.responder.resolve(nullptr), true;
    return false;
  }
  if (facility == "window") {
    static const char* const known[] = {
        "get_all_windows", "available_monitors", "primary_monitor", "cursor_position", "show", "hide",
        "set_focus", "minimize", "unminimize", "maximize", "unmaximize", "close", "destroy", "start_dragging",
        "internal_toggle_maximize", "is_visible", "is_minimized", "is_maximized", "is_focused", "is_decorated",
        "is_resizable", "is_always_on_top", "is_fullscreen", "is_enabled", "is_maximizable", "is_minimizable",
        "is_closable", "scale_factor", "outer_position", "inner_position", "outer_size", "inner_size",
        "current_monitor", "title", "theme", "set_decorations", "set_shadow", "set_ignore_cursor_events",
        "set_always_on_top"};
    bool is_known = false;
    for (const char* k : known) is_known = is_known || op == k;
    if (!is_known) return false;
    request.responder.settle(window_operation(core, app, op, request));
    return true;
  }
  if (facility == "drop" && op == "read") {
    read_dropped_file(core, app, request);
    return true;
  }
  if (facility == "webview") {
    if (op == "create_webview_window") {
      request.responder.settle(create_webview_window(core, request));
      return true;
    }
    if (op == "get_all_webviews") {
      Json labels = Json::array();
      for (const auto& window : core.windows()) labels.push_back(window->label());
      request.responder.resolve(labels);
      return true;
    }
    if (op == "internal_toggle_devtools") {  // developer tools are off in every window
      request.responder.resolve(nullptr);
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace shell
