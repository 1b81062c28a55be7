// A small program of the shell alone: the GTK back end with two tiny pages, used by the
// end-to-end tests of the shell and to try the back end without the whole program.
//
//   ombrelute_shell_check [--automation]
//
// It holds the single instance of its own identifier: a later launch tells it and exits, and its
// pages hear of it as the event "second-launch" {args, cwd}. Its scheme "omasset" answers each
// request with its method, path and window label. Only with --automation does it
// answer the test commands "echo", "raw_info", "fail", "emit", "place" and "calls"; without it
// every command is unknown. In automation mode a window whose label begins "kept-" prevents its
// close requests.

#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/extensions.h"
#include "shell/gtk/gtk_backend.h"

namespace {

const char* kIndexPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Shell check</title>
<script>
  // What the page saw at its very first script: the bridge must be there already.
  window.firstScript = {
    bridge: typeof window.__OMBRELUTE_IPC__,
    marker: typeof window.__OMBRELUTE__,
    label: window.__OMBRELUTE_IPC__ ? window.__OMBRELUTE_IPC__.metadata.currentWindow.label : null,
  };
</script>
<style>
  html, body { margin: 0; background: transparent; font: 16px sans-serif; }
  body { padding: 12px; }
  main { padding: 16px; border-radius: 12px; background: #2b6cb0; color: white; }
</style></head>
<body><main id="content">Shell check</main></body></html>
)";

const char* kOtherPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Other</title></head>
<body><p id="content">Other page</p></body></html>
)";

shell::PageResponse serve(const shell::PageRequest& request) {
  std::string body = request.path == "/other.html" ? kOtherPage : kIndexPage;
  shell::PageResponse response;
  response.headers = {{"Content-Type", "text/html"}};
  if (request.method != "HEAD") response.body.assign(body.begin(), body.end());
  return response;
}

struct CallLog {
  std::mutex mutex;
  std::vector<std::string> names;
};

// Test commands, answered from a task thread so the answer crosses threads as real ones do.
bool handle_test_command(const shell::AppHandle& app, shell::CommandRequest& request, CallLog& log) {
  {
    std::lock_guard lock(log.mutex);
    log.names.push_back(request.name);
  }
  const shell::Json* args = request.json_args();
  if (request.name == "echo") {
    app.runtime().spawn([request = std::move(request)]() mutable {
      if (const auto* raw = request.raw_body()) {
        request.responder.resolve_bytes(raw->bytes);
      } else {
        request.responder.resolve(*request.json_args());
      }
    });
    return true;
  }
  if (request.name == "raw_info") {
    const auto* raw = request.raw_body();
    if (!raw) {
      request.responder.reject("raw_info needs a raw body");
      return true;
    }
    shell::Json headers = shell::Json::object();
    for (const auto& [name, value] : raw->headers) headers[name] = value;
    request.responder.resolve(shell::Json{{"size", raw->bytes.size()}, {"headers", headers}});
    return true;
  }
  if (request.name == "fail") {
    std::string message = args && args->contains("message") && (*args)["message"].is_string()
                              ? (*args)["message"].get<std::string>()
                              : "failed";
    app.runtime().spawn([responder = request.responder, message] { responder.reject(message); });
    return true;
  }
  if (request.name == "emit") {
    if (!args || !args->contains("event") || !(*args)["event"].is_string()) {
      request.responder.reject("emit needs an event name");
      return true;
    }
    app.emit((*args)["event"].get<std::string>(), args->value("payload", shell::Json(nullptr)));
    request.responder.resolve(nullptr);
    return true;
  }
  if (request.name == "place") {
    auto window = app.get_window(request.window_label);
    auto number = [args](const char* key) { return args ? args->value(key, 0) : 0; };
    if (!window) {
      request.responder.reject("no window");
      return true;
    }
    auto placed = window->set_position({number("x"), number("y")});
    auto sized = window->set_size({static_cast<std::uint32_t>(number("width")), static_cast<std::uint32_t>(number("height"))});
    if (!placed || !sized) {
      request.responder.reject(!placed ? placed.error() : sized.error());
    } else {
      request.responder.resolve(nullptr);
    }
    return true;
  }
  if (request.name == "calls") {
    std::lock_guard lock(log.mutex);
    request.responder.resolve(log.names);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }

  shell::Context context;
  context.product_name = "Ombrelute shell check";
  context.version = "1.4.5";
  context.identifier = "com.ombrelute.shell-check";
  context.open_pattern = R"((https?://\S+|mailto:\S+|tel:\S+|appstream:\S+))";
  context.serve_page = serve;
  context.permission_allows = [](std::string_view, std::string_view) { return true; };
  shell::WindowConfig main_window;
  main_window.label = "main";
  main_window.title = "Shell check";
  main_window.width = 420;
  main_window.height = 320;
  main_window.transparent = true;
  context.windows.push_back(main_window);

  auto log = std::make_shared<CallLog>();
  shell::Builder builder;
  builder.plugin(shell::global_shortcut_extension())
      .plugin(shell::single_instance_extension(
          [](const shell::AppHandle& app, std::vector<std::string> args, std::string cwd) {
            app.emit("second-launch", shell::Json{{"args", args}, {"cwd", cwd}});
          }))
      .plugin(shell::opener_extension())
      // Answers later, from a task thread, with what it was asked: the path and the asking window.
      .register_asynchronous_uri_scheme(
          "omasset", [](const shell::AppHandle& app, shell::UriSchemeRequest request, shell::UriSchemeResponder responder) {
            app.runtime().spawn([request = std::move(request), responder = std::move(responder)] {
              std::string text = request.method + " " + request.path + " " + request.window_label;
              responder.respond({200, {{"Content-Type", "text/plain"}}, {text.begin(), text.end()}});
            });
          });
  if (automation) {
    // A notification-area icon whose menu and activation the tests drive over D-Bus.
    builder.setup([](const shell::AppHandle& app) -> base::Result<void> {
      shell::TrayIconSpec spec;
      spec.id = "check-tray";
      spec.tooltip = "Shell check";
      spec.icon = {16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xff)};
      spec.menu = {{"first", "First", true}, {"second", "Second", true}};
      auto tray = app.create_tray(
          spec,
          [](const shell::AppHandle& handle, const std::string& item) {
            handle.emit("tray-menu", shell::Json{{"item", item}});
          },
          [](const shell::AppHandle& handle, shell::TrayEventKind kind) {
            handle.emit("tray-event", kind == shell::TrayEventKind::double_click ? "double_click" : "click");
          });
      if (!tray) return std::move(tray).take_error();
      return {};
    });
    builder.invoke_handler([log](const shell::AppHandle& app, shell::CommandRequest& request) {
      return handle_test_command(app, request, *log);
    });
    builder.on_window_event([](const shell::AppHandle&, shell::Window& window, const shell::WindowEvent& event) {
      if (event.kind == shell::WindowEventKind::close_requested && window.label().rfind("kept-", 0) == 0)
        event.prevent_close();
    });
  }
  auto app = std::move(builder).build(context, shell::make_gtk_backend({.automation = automation, .data_folder = ""}));
  if (!app) {
    std::cerr << "building the application failed: " << app.error() << "\n";
    return 1;
  }
  return app.value().run([](const shell::AppHandle&, const shell::RunEvent&) {});
}
