#pragma once
// The application builder, the application and its handle.
//
//   shell::Builder builder;
//   builder.plugin(shell::global_shortcut_extension())
//          .on_window_event(handler)
//          .register_asynchronous_uri_scheme("omasset", scheme_handler)
//          .invoke_handler(dispatch)
//          .setup(setup);
//   auto app = std::move(builder).build(context, std::move(backend));
//   app.value().run(on_run_event);

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command.h"
#include "shell/context.h"
#include "shell/events.h"
#include "shell/runtime.h"
#include "shell/state.h"
#include "shell/tray.h"
#include "shell/uri_scheme.h"
#include "shell/window.h"

namespace shell {

class AppCore;
class AppHandle;
class Backend;

// Owns a back end. Made by the back end's own factory in src/shell/ (gtk/gtk_backend.h,
// headless/headless_backend.h); nothing above the shell sees the back end's interface.
struct BackendDeleter {
  void operator()(Backend* backend) const;
};
using BackendPtr = std::unique_ptr<Backend, BackendDeleter>;

using CommandHandler = std::function<bool(const AppHandle&, CommandRequest&)>;
using WindowEventHandler = std::function<void(const AppHandle&, Window&, const WindowEvent&)>;
using UriSchemeHandler = std::function<void(const AppHandle&, UriSchemeRequest, UriSchemeResponder)>;
using SetupHandler = std::function<base::Result<void>(const AppHandle&)>;
// Why drops that would add data are held off now, or empty. Main thread, at every drop: it must
// answer at once.
using DropHoldQuery = std::function<std::string(const AppHandle&)>;
using RunEventHandler = std::function<void(const AppHandle&, const RunEvent&)>;
using EventListener = std::function<void(const Json& payload)>;
using MenuEventHandler = std::function<void(const AppHandle&, const std::string& item_id)>;
using TrayEventHandler = std::function<void(const AppHandle&, TrayEventKind kind)>;

// An extension of the shell: initialised when the application is built, and the handler of the
// built-in operations "plugin:<name>|<operation>".
class Extension {
 public:
  virtual ~Extension() = default;
  virtual std::string name() const = 0;
  virtual base::Result<void> initialize(const AppHandle&) { return {}; }
  // Handles `request` (whose name begins "plugin:<name>|"); false for an unknown operation.
  virtual bool handle(const AppHandle&, CommandRequest&) { return false; }
};

// A cheap, copyable, thread-safe handle of the running application.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  bool valid() const { return core_ != nullptr; }

  // Managed state.
  template <typename T>
  bool manage(std::shared_ptr<T> state) const { return states().manage<T>(std::move(state)); }
  template <typename T>
  std::shared_ptr<T> state() const { return states().get<T>(); }

  const Context& context() const;

  // Windows by label (null when there is none) and window creation (any thread; carried out on
  // the main thread).
  std::shared_ptr<Window> get_window(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;
  base::Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) const;

  // Monitor and cursor queries (any thread; carried out on the main thread).
  std::vector<Monitor> available_monitors() const;
  std::optional<Monitor> primary_monitor() const;
  base::Result<PhysicalPosition> cursor_position() const;
  // The process id of the owner of the active window; none when no window is active or its owner
  // is unknown. Main thread only.
  base::Result<std::optional<std::int64_t>> foreground_process_id() const;
  // The name of the pointer's cursor while the pointer is over one of the program's own windows
  // ("wait", "progress", "default", ...); none elsewhere, or when it cannot be told. Any thread:
  // it never touches the toolkit, so a watching thread can ask while the main thread is stuck.
  std::optional<std::string> cursor_name_over_own_windows() const;

  // Application events: every window's page and every native listener receive them.
  void emit(const std::string& event, const Json& payload) const;
  std::uint64_t listen(const std::string& event, EventListener listener) const;
  void unlisten(std::uint64_t id) const;

  // The notification-area icon (any thread; created on the main thread).
  base::Result<std::shared_ptr<TrayIcon>> create_tray(const TrayIconSpec& spec, MenuEventHandler on_menu,
                                                TrayEventHandler on_tray) const;
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) const;

  Runtime& runtime() const;
  // The bytes of the answers in progress (kAnswersInFlightLimit): a command whose answer a page or a
  // file can make large reserves room for it before it starts, and hands the share on with the
  // answer (Responder::holding).
  ByteBudget& answer_budget() const;
  // Runs `work` on the main thread (at once when called there). False when the loop is gone.
  bool run_on_main_thread(std::function<void()> work) const;
  bool is_main_thread() const;

  // A file dropped onto window `label` from another program, by its token (shell/file_drops.h):
  // its size when dropped, and its bytes by piece. Any thread; blocking reads, so not the main one.
  base::Result<std::uint64_t> dropped_file_size(const std::string& label, std::string_view token) const;
  base::Result<std::vector<std::uint8_t>> read_dropped_file(const std::string& label, std::string_view token,
                                                      std::uint64_t offset, std::uint64_t length) const;

  // Opens `uri` with the system's default handler, when the whole address matches the open
  // pattern of the configuration.
  base::Result<void> open_url(const std::string& uri) const;

  // Asks the event loop to exit with `code`: it raises exit_requested, then exit. Fails when the
  // loop has ended already.
  base::Result<void> request_exit(int code) const;

 private:
  friend class AppCore;
  StateRegistry& states() const;
  std::shared_ptr<AppCore> core_;
};

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  AppHandle handle() const { return AppHandle(core_); }

  // Gives the calling thread to the event loop. At its first turn the configured windows are
  // created and the set-up handler runs; a set-up error ends the loop with exit code 1 (after
  // writing it to standard error). Returns the exit code once the exit run event has been handled.
  int run(RunEventHandler on_run_event);

 private:
  std::shared_ptr<AppCore> core_;
};

class Builder {
 public:
  Builder& plugin(std::shared_ptr<Extension> extension);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& register_asynchronous_uri_scheme(std::string scheme, UriSchemeHandler handler);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHandler handler);
  // Lets the command `name` take request bodies of up to `limits` (instead of the transport's
  // kCommandBodyLimit). A larger body is refused before it is read whole.
  Builder& command_body_limits(std::string name, BodyLimits limits);
  // Asked at every drop from another program; a reason it answers goes with the drop to the page
  // (its bridge's dropHold(event)), so a zone that would add data refuses it there and then.
  Builder& drop_hold(DropHoldQuery query);

  // What was registered, in order: "extension:<name>", "window-event-handler",
  // "uri-scheme:<scheme>", "invoke-handler", "setup".
  const std::vector<std::string>& registrations() const { return registrations_; }

  // Initialises the back end and the extensions (in registration order). Fails with the
  // back end's or the first failing extension's error. The back end comes from its own header
  // in src/shell/ (gtk/gtk_backend.h, headless/headless_backend.h).
  base::Result<App> build(Context context, BackendPtr backend) &&;

 private:
  friend class AppCore;
  std::vector<std::string> registrations_;
  std::vector<std::shared_ptr<Extension>> extensions_;
  std::vector<WindowEventHandler> window_event_handlers_;
  std::vector<std::pair<std::string, UriSchemeHandler>> schemes_;
  CommandHandler command_handler_;
  SetupHandler setup_;
  std::map<std::string, BodyLimits, std::less<>> body_limits_;
  DropHoldQuery drop_hold_;
};

}  // namespace shell
