/*
 * Four extensions answer page operations named "plugin:<name>|<operation>": global shortcuts,
 * single instance, opener and autostart. Each `handle` returns false for an operation it does not
 * know, leaving the request to other handlers, and true once it has answered the responder. The
 * global-shortcut extension keeps an accelerator-to-window-label map under a mutex; `handle` fills
 * it, and `deliver_shortcut` reads it to route a press to the owning window. The single-instance
 * extension acts only in `initialize`, where it may end the process. The autostart extension
 * writes or removes a desktop entry under the XDG config folder.
 */
#include "shell/extensions.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "file_system/write_file_atomic.h"
#include "shell/app_core.h"
#include "shell/builtins.h"
#include "shell/command_args.h"

namespace shell {
namespace {

std::string operation_of(const CommandRequest& request) {
  // The text after the first '|': "plugin:opener|open_url" gives "open_url". A name with no bar
  // gives "", which no handler here accepts.
  auto bar = request.name.find('|');
  return bar == std::string::npos ? std::string() : request.name.substr(bar + 1);
}

// Errors name the full request name, because `CommandArgs` takes it from the request.
base::Result<std::string> string_arg(const CommandRequest& request, const char* key) { return CommandArgs(request).string(key); }

// The pages register one shortcut; a window holding more is taking keys it has no use for.
constexpr std::size_t kMaxShortcutsPerWindow = 8;

class GlobalShortcutExtension : public Extension {
 public:
  std::string name() const override { return "global-shortcut"; }

  bool handle(const AppHandle& app, CommandRequest& request) override {
    auto op = operation_of(request);
    if (op != "register" && op != "unregister" && op != "is_registered" && op != "register_all" &&
        op != "unregister_all")
      return false;
    // These two are claimed and always rejected, so no other handler answers them.
    if (op == "register_all" || op == "unregister_all") {
      request.responder.reject("unsupported");
      return true;
    }
    auto shortcut = string_arg(request, "shortcut");
    if (!shortcut.ok()) {
      request.responder.reject(shortcut.error());
      return true;
    }
    const std::string& accelerator = shortcut.value();
    // The lock is held across the back-end grab, so checking for an owner and recording the new
    // one happen as one step for concurrent callers.
    std::lock_guard lock(mutex_);
    auto owner = owners_.find(accelerator);
    if (op == "is_registered") {
      request.responder.resolve(owner != owners_.end());
    } else if (op == "register") {
      // A combination that is taken already stays with its owner; the second registration
      // fails quietly. One the back end refuses (no such key, no Ctrl, Alt or Super, held by
      // another program) is answered with its reason.
      if (owner == owners_.end()) {
        // The per-window limit is counted only for an accelerator that is still free, so
        // registering one the window already owns again does not count against it.
        auto held = std::count_if(owners_.begin(), owners_.end(),
                                  [&](const auto& entry) { return entry.second == request.window_label; });
        if (held >= static_cast<std::ptrdiff_t>(kMaxShortcutsPerWindow)) {
          request.responder.reject("a window registers at most " + std::to_string(kMaxShortcutsPerWindow) +
                                   " shortcuts");
          return true;
        }
        // The map entry is written only after the back end accepts the grab, so `owners_` holds
        // only shortcuts that are really grabbed.
        auto grabbed = AppCore::of(app).backend().register_shortcut(accelerator);
        if (!grabbed.ok()) {
          request.responder.reject(grabbed.error());
          return true;
        }
        owners_[accelerator] = request.window_label;
      }
      request.responder.resolve(nullptr);
    } else {  // unregister: only the caller's own registration
      if (owner != owners_.end() && owner->second == request.window_label) {
        (void)AppCore::of(app).backend().unregister_shortcut(accelerator);
        owners_.erase(owner);
      }
      request.responder.resolve(nullptr);
    }
    return true;
  }

  // Answers an empty label when no window owns the accelerator.
  std::string owner_of(const std::string& accelerator) {
    std::lock_guard lock(mutex_);
    auto found = owners_.find(accelerator);
    return found == owners_.end() ? std::string() : found->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> owners_;  // accelerator -> window label
};

class SingleInstanceExtension : public Extension {
 public:
  explicit SingleInstanceExtension(SecondInstanceHandler handler) : handler_(std::move(handler)) {}
  std::string name() const override { return "single-instance"; }

  base::Result<void> initialize(const AppHandle& app) override {
    auto handler = handler_;
    // The callback keeps copies of `app` and the handler, so it does not depend on this extension
    // object staying alive.
    auto first = AppCore::of(app).backend().claim_single_instance(
        app.context().identifier,
        [app, handler](std::vector<std::string> args, std::string cwd) {
          if (handler) handler(app, std::move(args), std::move(cwd));
        });
    // A successful claim that returns false means another instance took the message. `_Exit` ends
    // the process without running destructors or atexit handlers.
    if (first.ok() && !first.value()) std::_Exit(0);  // the running instance has been told
    if (!first.ok()) {
      // Two instances must never share one data folder: when the running one cannot be told, this
      // one does not start.
      std::fprintf(stderr, "%s is already running and did not answer; not starting a second instance (%s)\n",
                   app.context().product_name.c_str(), first.error().c_str());
      std::_Exit(1);
    }
    return {};
  }

 private:
  SecondInstanceHandler handler_;
};

class OpenerExtension : public Extension {
 public:
  std::string name() const override { return "opener"; }

  bool handle(const AppHandle& app, CommandRequest& request) override {
    if (operation_of(request) != "open_url") return false;
    auto url = string_arg(request, "url");
    if (!url.ok()) {
      request.responder.reject(url.error());
      return true;
    }
    auto opened = app.open_url(url.value());
    if (opened.ok()) {
      request.responder.resolve(nullptr);
    } else {
      request.responder.reject(opened.error());
    }
    return true;
  }
};

std::filesystem::path config_home() {
  // A relative XDG_CONFIG_HOME is ignored. When HOME is also unset, the result is "/.config".
  const char* configured = std::getenv("XDG_CONFIG_HOME");
  if (configured && configured[0] == '/') return configured;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / ".config";
}

std::string self_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  // If /proc/self/exe cannot be read, a bare program name is written instead of a path.
  return error ? std::string("ombrelute") : path.string();
}

}  // namespace

// Example: /opt/50%$x becomes "/opt/50%%\$x" inside its double quotes.
std::string desktop_exec_quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // A field code begins with '%'; a literal one is written twice.
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

namespace {

class AutostartExtension : public Extension {
 public:
  AutostartExtension(std::string app_name, file_system::FileSystem& file_system)
      : app_name_(std::move(app_name)), file_system_(file_system) {}
  std::string name() const override { return "autostart"; }

  bool handle(const AppHandle&, CommandRequest& request) override {
    auto op = operation_of(request);
    // The path is built on every call, even for an operation this handler then declines.
    auto entry = config_home() / "autostart" / (app_name_ + ".desktop");
    if (op == "is_enabled") {
      request.responder.resolve(file_system_.exists(entry));
    } else if (op == "enable") {
      std::string text = "[Desktop Entry]\nType=Application\nName=" + app_name_ +
                         "\nExec=" + desktop_exec_quoted(self_executable()) + "\nX-GNOME-Autostart-enabled=true\n";
      // The entry is either the old one or the whole new one, also after a power loss.
      if (file_system::write_file_atomic(file_system_, entry, text).ok()) {
        request.responder.resolve(nullptr);
      } else {
        request.responder.reject("failed to write the autostart entry");
      }
    } else if (op == "disable") {
      auto removed = file_system_.remove_file(entry);
      // No entry is what disabling asks for.
      if (!removed.ok() && removed.error().kind != file_system::IoErrorKind::NotFound) {
        request.responder.reject(removed.error().system_message());
      } else {
        request.responder.resolve(nullptr);
      }
    } else {
      return false;
    }
    return true;
  }

 private:
  std::string app_name_;
  file_system::FileSystem& file_system_;
};

}  // namespace

// Each call makes a fresh extension, so shortcut ownership belongs to that one instance.
std::shared_ptr<Extension> global_shortcut_extension() { return std::make_shared<GlobalShortcutExtension>(); }
std::shared_ptr<Extension> single_instance_extension(SecondInstanceHandler on_second_launch) {
  return std::make_shared<SingleInstanceExtension>(std::move(on_second_launch));
}
std::shared_ptr<Extension> opener_extension() { return std::make_shared<OpenerExtension>(); }
std::shared_ptr<Extension> autostart_extension(std::string app_name, file_system::FileSystem& file_system) {
  return std::make_shared<AutostartExtension>(std::move(app_name), file_system);
}

void deliver_shortcut(AppCore& core, const std::string& accelerator, const Json& payload) {
  // The lookup is by the name "global-shortcut". If the extension under that name is not a
  // `GlobalShortcutExtension`, the press is dropped.
  auto extension = std::dynamic_pointer_cast<GlobalShortcutExtension>(core.extension("global-shortcut"));
  if (!extension) return;
  auto window = core.get_window(extension->owner_of(accelerator));
  // The delivery result is discarded; a press for an unowned accelerator or a closed window
  // reaches nobody.
  if (window) (void)window->deliver_event("shell://global-shortcut", payload);
}

}  // namespace shell
