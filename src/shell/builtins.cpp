/*
 * Answers the shell's own page requests, whose names have the form
 * "plugin:<facility>|<operation>". handle_builtin splits the name and sends each facility to its
 * handler: events are checked and re-emitted, "app" answers come from the Context, window
 * operations are looked up in two constant tables, "drop|read" streams a dropped file's bytes, and
 * "webview" creates or lists windows. Every handled request is answered through its own responder,
 * either at once or, for dropped-file reads, later from the blocking pool once the answer budget
 * leaves room. Size and count limits keep a page from making the main thread write huge scripts or
 * open unbounded web views.
 */
#include "shell/builtins.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_core.h"
#include "shell/command_args.h"

namespace shell {
namespace {

// What a page may ask of the shell's own facilities; far above what the pages use.
constexpr std::size_t kMaxWindows = 16;
constexpr std::size_t kMaxWindowTitleBytes = 1024;
constexpr std::size_t kMaxWindowUrlBytes = 8192;
constexpr std::size_t kMaxEventNameBytes = 256;
// 1 << 20 is 1,048,576 bytes, measured on the payload's JSON text.
constexpr std::size_t kMaxEventPayloadBytes = 1 << 20;

// The JSON shapes the page receives: {"x","y"} for a position and {"width","height"} for a size.
Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

// A monitor without a name answers "name": null; the work area nests a position and a size like
// the monitor itself.
Json monitor_json(const Monitor& m) {
  Json out = Json::object();
  out["name"] = m.name ? Json(*m.name) : Json(nullptr);
  out["position"] = position_json(m.position);
  out["size"] = size_json(m.size);
  out["workArea"] = Json{{"position", position_json(m.work_area_position)}, {"size", size_json(m.work_area_size)}};
  out["scaleFactor"] = m.scale_factor;
  return out;
}

// Passes an error through unchanged and wraps a value in Json, so each table entry can answer a
// window call's Result in one expression.
template <typename T>
base::Result<Json> to_answer(base::Result<T> result) {
  if (!result.ok()) return std::move(result).take_error();
  return Json(result.value());
}

// The void form answers null on success, which the page sees as a plain resolved promise.
base::Result<Json> to_answer(base::Result<void> result) {
  if (!result.ok()) return std::move(result).take_error();
  return Json(nullptr);
}

// Absent or non-object arguments read as an empty object; the static keeps the returned reference
// valid after the call.
const Json& args_of(const CommandRequest& request) {
  static const Json empty = Json::object();
  const Json* args = request.json_args();
  return args && args->is_object() ? *args : empty;
}

// The window an operation addresses: the "label" argument, or the caller's own window.
base::Result<std::shared_ptr<Window>> target_window(AppCore& core, const CommandRequest& request) {
  const Json& args = args_of(request);
  std::string label = request.window_label;
  // A "label" that is not a string is ignored: {"label": 5} addresses the caller's own window.
  if (auto found = args.find("label"); found != args.end() && found->is_string()) label = found->get<std::string>();
  auto window = core.get_window(label);
  if (!window) return base::make_error("window not found");
  return window;
}

base::Result<bool> bool_arg(const CommandRequest& request, const char* key) { return CommandArgs(request).boolean(key); }

// {"left", "top", "width", "height"}: whole physical pixels, the corner signed 32-bit, the size
// unsigned 32-bit.
base::Result<WindowRect> read_window_rect(const Json& value) {
  // Each field is read as a 64-bit integer and range-checked before the cast, so no cast
  // truncates; {"width": -1} fails with "field `width`: -1 is out of range".
  if (!value.is_object()) return base::make_error(describe_unexpected(value, "struct WindowRect"));
  auto field = [&value](const char* key, std::int64_t low, std::int64_t high) -> base::Result<std::int64_t> {
    auto found = value.find(key);
    if (found == value.end()) return base::make_error(std::string("missing field `") + key + "`");
    auto number = read_i64(*found);
    if (!number.ok()) return base::make_error(std::string("field `") + key + "`: " + number.error());
    if (number.value() < low || number.value() > high) {
      return base::make_error(std::string("field `") + key + "`: " + std::to_string(number.value()) + " is out of range");
    }
    return number.value();
  };
  constexpr std::int64_t kI32Min = INT32_MIN, kI32Max = INT32_MAX, kU32Max = UINT32_MAX;
  WindowRect rect;
  rect.left = static_cast<std::int32_t>(TRY(field("left", kI32Min, kI32Max)));
  rect.top = static_cast<std::int32_t>(TRY(field("top", kI32Min, kI32Max)));
  rect.width = static_cast<std::uint32_t>(TRY(field("width", 0, kU32Max)));
  rect.height = static_cast<std::uint32_t>(TRY(field("height", 0, kU32Max)));
  return rect;
}

// The optional "except" of set_ignore_cursor_events: the rectangle where the window keeps taking
// the mouse while it lets it through everywhere else. Absent or null: none.
base::Result<std::optional<WindowRect>> except_arg(const CommandRequest& request) {
  const Json& args = args_of(request);
  auto found = args.find("except");
  // Only absence or null means "no rectangle"; any other value must be a full WindowRect, or the
  // operation fails with the reader's error.
  if (found == args.end() || found->is_null()) return std::optional<WindowRect>{};
  return std::optional<WindowRect>(TRY(CommandArgs(request).read("except", read_window_rect)));
}

// One call of a window operation: what it may read and the window it addresses.
struct WindowCall {
  // Holds references only, so a WindowCall must not outlive the single operation call it is built
  // for.
  AppCore& core;
  const AppHandle& app;
  const CommandRequest& request;
  Window& window;
};

// Operations of the whole program, which address no window.
struct ProgramOperation {
  std::string_view name;
  // Captureless lambdas convert to this plain function pointer, which lets the tables be
  // constexpr.
  base::Result<Json> (*run)(AppCore&, const AppHandle&);
};

// Looked up by linear search on the operation name; these run before any window is resolved, so
// they work even when the caller names no window.
constexpr ProgramOperation kProgramOperations[] = {
    {"get_all_windows",
     [](AppCore& core, const AppHandle&) -> base::Result<Json> {
       Json labels = Json::array();
       for (const auto& window : core.windows()) labels.push_back(window->label());
       return labels;
     }},
    {"available_monitors",
     [](AppCore&, const AppHandle& app) -> base::Result<Json> {
       Json list = Json::array();
       for (const auto& monitor : app.available_monitors()) list.push_back(monitor_json(monitor));
       return list;
     }},
    {"primary_monitor",
     [](AppCore&, const AppHandle& app) -> base::Result<Json> {
       auto monitor = app.primary_monitor();
       return monitor ? monitor_json(*monitor) : Json(nullptr);
     }},
    {"cursor_position",
     [](AppCore&, const AppHandle& app) -> base::Result<Json> { return position_json(TRY(app.cursor_position())); }},
};

struct WindowOperation {
  std::string_view name;
  base::Result<Json> (*run)(const WindowCall&);
};

constexpr WindowOperation kWindowOperations[] = {
    {"show", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.show()); }},
    {"hide", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.hide()); }},
    {"set_focus", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.set_focus()); }},
    {"minimize", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.minimize()); }},
    {"unminimize", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.unminimize()); }},
    {"maximize", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.maximize()); }},
    {"unmaximize", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.unmaximize()); }},
    {"close", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.close()); }},
    {"destroy", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.destroy()); }},
    {"start_dragging", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.start_dragging()); }},
    {"internal_toggle_maximize",
     [](const WindowCall& c) -> base::Result<Json> {
       // Only a resizable window toggles; on any other the operation succeeds and changes nothing.
       auto resizable = c.window.is_resizable();
       // A failed is_resizable counts as not resizable, so the toggle answers null rather than the
       // error.
       if (!resizable.ok() || !resizable.value()) return Json(nullptr);
       // Unlike is_resizable above, a failure here is returned to the page.
       auto maximized = TRY(c.window.is_maximized());
       return to_answer(maximized ? c.window.unmaximize() : c.window.maximize());
     }},
    {"is_visible", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.is_visible()); }},
    {"is_minimized", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.is_minimized()); }},
    {"is_maximized", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.is_maximized()); }},
    {"is_focused", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.is_focused()); }},
    {"is_decorated", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.is_decorated()); }},
    {"is_resizable", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.is_resizable()); }},
    {"is_always_on_top", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.is_always_on_top()); }},
    {"is_fullscreen", [](const WindowCall&) -> base::Result<Json> { return Json(false); }},
    {"is_enabled", [](const WindowCall&) -> base::Result<Json> { return Json(true); }},
    {"is_maximizable", [](const WindowCall&) -> base::Result<Json> { return Json(true); }},
    {"is_minimizable", [](const WindowCall&) -> base::Result<Json> { return Json(true); }},
    {"is_closable", [](const WindowCall&) -> base::Result<Json> { return Json(true); }},
    {"scale_factor", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.scale_factor()); }},
    {"outer_position",
     [](const WindowCall& c) -> base::Result<Json> { return position_json(TRY(c.window.outer_position())); }},
    {"inner_position",
     [](const WindowCall& c) -> base::Result<Json> { return position_json(TRY(c.window.inner_position())); }},
    {"outer_size", [](const WindowCall& c) -> base::Result<Json> { return size_json(TRY(c.window.outer_size())); }},
    {"inner_size", [](const WindowCall& c) -> base::Result<Json> { return size_json(TRY(c.window.inner_size())); }},
    {"current_monitor",
     [](const WindowCall& c) -> base::Result<Json> {
       auto monitor = TRY(c.window.current_monitor());
       return monitor ? monitor_json(*monitor) : Json(nullptr);
     }},
    {"title", [](const WindowCall& c) -> base::Result<Json> { return Json(c.core.context().product_name); }},
    {"theme", [](const WindowCall&) -> base::Result<Json> { return Json("light"); }},
    {"set_decorations",
     [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.set_decorations(TRY(bool_arg(c.request, "value")))); }},
    {"set_shadow", [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.set_shadow(TRY(bool_arg(c.request, "value")))); }},
    {"set_ignore_cursor_events",
     [](const WindowCall& c) -> base::Result<Json> {
       // "value" is required; "except" is consulted only when the window is to ignore the cursor.
       bool ignore = TRY(bool_arg(c.request, "value"));
       auto keep = TRY(except_arg(c.request));
       // With ignore false, any "except" rectangle is read and checked but then dropped.
       if (ignore && keep) return to_answer(c.window.set_ignore_cursor_events_except(*keep));
       return to_answer(c.window.set_ignore_cursor_events(ignore));
     }},
    {"set_always_on_top",
     [](const WindowCall& c) -> base::Result<Json> { return to_answer(c.window.set_always_on_top(TRY(bool_arg(c.request, "value")))); }},
};

// Runs the window facility's operation `op`; none when there is no such operation.
std::optional<base::Result<Json>> window_operation(AppCore& core, const AppHandle& app, std::string_view op,
                                             const CommandRequest& request) {
  // Program operations are searched first, so an operation name in both tables would run as a
  // program operation.
  for (const auto& operation : kProgramOperations)
    if (operation.name == op) return operation.run(core, app);
  for (const auto& operation : kWindowOperations) {
    if (operation.name != op) continue;
    auto window = target_window(core, request);
    // The window lookup happens only once the operation is known, so an unknown operation answers
    // "no such operation" rather than "window not found".
    if (!window.ok()) return base::Result<Json>(std::move(window).take_error());
    return operation.run(WindowCall{core, app, request, *window.value()});
  }
  // nullopt, not an error, lets handle_builtin return false for an unknown window operation.
  return std::nullopt;
}

// Creates a window with a web view; announces "shell://window-created" or
// "shell://window-create-error" so the page's creation callbacks run.
// Reads the window options with the checked readers of commands: a wrongly typed option answers
// the argument error and creates nothing.
base::Result<WindowConfig> window_options(const std::string& product_name, const CommandRequest& request) {
  const Json& args = args_of(request);
  auto options_it = args.find("options");
  // Accepts both {"options": {...}} and the options at the top level; an "options" that is not an
  // object falls back to the top-level arguments.
  const Json& options = options_it != args.end() && options_it->is_object() ? *options_it : args;
  const CommandArgs read(request.name, &options);
  WindowConfig config;
  // The label has no default: a request without one is rejected before anything is created.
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

base::Result<Json> create_webview_window(AppCore& core, const CommandRequest& request) {
  // Bad option types fail here, before the count and size limits are checked.
  WindowConfig config = TRY(window_options(core.context().product_name, request));
  // Each window is a web view of its own: a page opening them in a loop would exhaust memory.
  if (core.windows().size() >= kMaxWindows)
    return base::make_error("the program holds at most " + std::to_string(kMaxWindows) + " windows");
  if (config.label.size() > kMaxWindowLabelBytes)
    return base::make_error("a window's label is at most " + std::to_string(kMaxWindowLabelBytes) + " bytes");
  if (config.title.size() > kMaxWindowTitleBytes || config.url.size() > kMaxWindowUrlBytes)
    return base::make_error("a window's title is at most " + std::to_string(kMaxWindowTitleBytes) +
                            " bytes and its address at most " + std::to_string(kMaxWindowUrlBytes));

  // Creation runs on the main thread even when this is called elsewhere; the payload below carries
  // the label either way.
  auto created = core.create_window_on_main(config);
  Json payload = Json{{"label", config.label}};
  // A failure both emits the error event, for the page's creation callbacks, and rejects this
  // request, so both paths see it.
  if (!created.ok()) {
    payload["error"] = created.error();
    core.emit("shell://window-create-error", payload);
    return base::make_error(created.error());
  }
  core.emit("shell://window-created", payload);
  return Json(nullptr);
}

// {"token", "offset", "length"} -> the bytes, read on the blocking pool once the answers in
// progress leave room for them.
void read_dropped_file(AppCore& core, const AppHandle& app, CommandRequest& request) {
  const Json& args = args_of(request);
  auto token = args.find("token");
  auto offset = args.find("offset");
  auto length = args.find("length");
  // The offset and length must each be readable as unsigned 64-bit; any missing or mistyped field
  // rejects with one message.
  if (token == args.end() || !token->is_string() || offset == args.end() || !read_u64(*offset).ok() ||
      length == args.end() || !read_u64(*length).ok()) {
    request.responder.reject("expected a token, an offset and a length");
    return;
  }
  // The shared pointer keeps the core alive for the deferred reservation and blocking read that
  // outlast this call.
  auto self = core.shared_from_this();
  std::uint64_t from = read_u64(*offset).value();
  // The length is clamped to FileDrops::kMaxReadBytes before any room is reserved.
  std::uint64_t wanted = std::min(read_u64(*length).value(), FileDrops::kMaxReadBytes);
  // The size the file was dropped with bounds the answer; a file grown since is refused by the read.
  auto size = core.file_drops().size(request.window_label, token->get<std::string>());
  // Room is what the read can return at most: with size 100, offset 40 and length 100 it is
  // min(100, 60) = 60; with offset 150 it is 0. An unknown token also reserves 0, and the later
  // read reports the error.
  std::uint64_t room = size.ok() ? std::min(wanted, size.value() - std::min(size.value(), from)) : 0;
  // The callback runs once the budget can grant `room` bytes; the page handle is passed along so
  // the reservation can be tied to that page.
  app.answer_budget().reserve(
      room, [self, label = request.window_label, token = token->get<std::string>(), from, wanted,
             responder = request.responder](std::shared_ptr<ByteBudget::Share> share) {
        // Reads block, so they go to the blocking pool; holding(share) makes the answer carry the
        // reserved bytes until it is delivered.
        self->runtime().spawn_blocking([self, label, token, from, wanted, responder = responder.holding(std::move(share))] {
          // A page that has gone away gets no answer, so the file is not read for nothing.
          if (responder.page_gone()) return;
          auto bytes = self->file_drops().read(label, token, from, wanted);
          if (bytes.ok()) {
            responder.resolve_bytes(std::move(bytes).value());
          } else {
            responder.reject(bytes.error());
          }
        });
      },
      request.responder.page());
}

}  // namespace

bool handle_builtin(AppCore& core, const AppHandle& app, CommandRequest& request) {
  const std::string& name = request.name;
  auto bar = name.find('|');
  if (bar == std::string::npos) return false;
  // "plugin:" is seven characters: for "plugin:window|show" the bar is at 13, giving facility
  // "window" and operation "show".
  std::string facility = name.substr(7, bar - 7);
  std::string op = name.substr(bar + 1);
  const Json& args = args_of(request);

  if (facility == "event") {
    if (op == "emit" || op == "emit_to") {
      // A missing or non-string "event" is rejected with the argument reader's message.
      auto event = CommandArgs(request).string("event");
      if (!event.ok()) {
        request.responder.reject(event.error());
        return true;
      }
      auto payload = args.find("payload");
      // An event is written into the script of every window, on the main thread.
      if (event.value().size() > kMaxEventNameBytes ||
          (payload != args.end() && to_json_text(*payload).size() > kMaxEventPayloadBytes)) {
        request.responder.reject("an event's name is at most " + std::to_string(kMaxEventNameBytes) +
                                 " bytes and its payload at most " + std::to_string(kMaxEventPayloadBytes));
        return true;
      }
      // An absent payload is emitted as null.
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
    // The comma expression answers the page and then returns true, marking the request as handled.
    if (op == "name") return request.responder.resolve(context.product_name), true;
    if (op == "version") return request.responder.resolve(context.version), true;
    if (op == "identifier") return request.responder.resolve(context.identifier), true;
    // The shell's version string is fixed at "1", whatever the configuration says.
    if (op == "shell_version") return request.responder.resolve("1"), true;
    if (op == "bundle_type") return request.responder.resolve(nullptr), true;
    // Listener registration is answered without effect, like "event|listen" above.
    if (op == "register_listener" || op == "remove_listener") return request.responder.resolve(nullptr), true;
    return false;
  }
  if (facility == "window") {
    auto answer = window_operation(core, app, op, request);
    if (!answer) return false;
    // settle passes on either the operation's JSON answer or its error, so a failing window call
    // rejects the page's promise.
    request.responder.settle(std::move(*answer));
    return true;
  }
  // Only "drop|read" is handled; any other drop operation falls through to false.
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
      // The same label list as the window facility's "get_all_windows".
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
  // False for any facility or operation not named here, so the caller can report it as unknown.
  return false;
}

}  // namespace shell
