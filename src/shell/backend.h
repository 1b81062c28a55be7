#pragma once
// What a back end (gtk, headless) implements, and what it calls back into.
// Only src/shell/ sees these interfaces; the program talks to AppHandle.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/command.h"
#include "shell/context.h"
#include "shell/events.h"
#include "shell/outside_drags.h"
#include "shell/tray.h"
#include "shell/uri_scheme.h"
#include "shell/window.h"

namespace shell {

// A command request's body, as the back end hands it over: read once, on a body-reader thread
// (never the main thread), where it also goes away.
class RequestBody {
 public:
  virtual ~RequestBody() = default;
  // The body's length as the request declares it, if it does.
  virtual std::optional<std::size_t> declared_length() const = 0;
  // Reads the whole body: stops with `too_large` as soon as it would pass `limit` bytes, with `busy`
  // as soon as `share` cannot grow by the next piece, or with body_unreadable_error when the
  // transport fails part-way. What was read stays counted in `share`.
  virtual base::Result<std::vector<std::uint8_t>> read(std::size_t limit, const std::string& too_large,
                                                       ByteBudget::Share& share, const std::string& busy) = 0;
};

// The application core, as the back end sees it. Every call comes on the main thread unless it
// says otherwise.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // A command request from the page of window `window_label` (already checked to come from one
  // of our web views and our origin), with its request headers and its body still to be read. A
  // body whose Content-Type is application/json carries the JSON arguments; any other is a raw
  // body. Exactly one answer reaches `responder`. The body is read off the main thread; requests
  // of one window reach their command in the order of these calls.
  virtual void on_ipc(const std::string& window_label, std::string name,
                      std::vector<std::pair<std::string, std::string>> headers, std::unique_ptr<RequestBody> body,
                      Responder responder) = 0;
  // A request of a registered custom scheme.
  virtual void on_scheme(const std::string& scheme, UriSchemeRequest request,
                         UriSchemeResponder responder) = 0;
  // A request of our page origin; may be called on any thread, several at once.
  virtual PageResponse on_page(const PageRequest& request) = 0;
  virtual void on_window_event(const std::string& label, WindowEvent event) = 0;
  virtual void on_menu_event(const std::string& tray_id, const std::string& item_id) = 0;
  virtual void on_tray_event(const std::string& tray_id, TrayEventKind kind) = 0;
  virtual void on_shortcut(const std::string& accelerator, bool pressed) = 0;
  // A drag from another program over the page of window `label`, at `at` (the page's pixels from
  // the top-left corner of its view): its coming in and every move. The host hands the page the
  // moves one at a time: while the page has not answered one, only the latest point waits.
  virtual void on_drag_over(const std::string& label, const OutsideDrag& drag, DropPoint at) = 0;
  // The drag `drag_id` left the view without a drop.
  virtual void on_drag_leave(const std::string& label, std::uint64_t drag_id) = 0;
  // The drag was let go at `at`, with all it carries. The host hands the page the drop there (see
  // shell/outside_drags.h) and calls `taken` once, on the main thread, with whether a drop zone of
  // the page took it.
  virtual void on_drop(const std::string& label, const OutsideDrag& drag, DropPoint at,
                       std::function<void(bool taken)> taken) = 0;
  // The bridge script injected at document start into the top frame of pages of our origin in
  // window `label`; `command_key` is the key every command request of that page must carry.
  virtual std::string bridge_script(const std::string& window_label, const std::string& command_key) = 0;
};

using SecondLaunchCallback = std::function<void(std::vector<std::string> args, std::string cwd)>;

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once, on the main thread, before run(). `schemes` are the custom schemes to register.
  virtual base::Result<void> initialize(const Context& context, BackendHost& host,
                                  const std::vector<std::string>& schemes) = 0;
  // Runs the event loop on the calling (main) thread: calls `first_turn` at its first turn and
  // returns after quit().
  virtual void run(std::function<void()> first_turn) = 0;
  // Ends run(); main thread only.
  virtual void quit() = 0;
  // Runs `work` on the main thread. False when the loop has ended and nothing will run it.
  virtual bool post(std::function<void()> work) = 0;
  virtual bool is_main_thread() const = 0;

  // Main thread only (the headless back end ends a test that calls them from another thread);
  // AppHandle carries calls from other threads over.
  virtual base::Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual base::Result<PhysicalPosition> cursor_position() = 0;
  virtual base::Result<std::optional<std::int64_t>> foreground_process_id() = 0;
  // Any thread (see AppHandle::cursor_name_over_own_windows).
  virtual std::optional<std::string> cursor_name_over_own_windows() = 0;
  virtual base::Result<std::shared_ptr<TrayIcon>> create_tray(const TrayIconSpec& spec) = 0;

  // Platform services of the extensions.
  virtual base::Result<void> open_uri(const std::string& uri) = 0;
  // True when this process is the first instance; false when another one runs (it has been told
  // of this launch through its own callback). `on_second_launch` runs on the main thread.
  virtual base::Result<bool> claim_single_instance(const std::string& identifier,
                                             SecondLaunchCallback on_second_launch) = 0;
  // Global key grabs; presses reach BackendHost::on_shortcut.
  virtual base::Result<void> register_shortcut(const std::string& accelerator) = 0;
  virtual base::Result<void> unregister_shortcut(const std::string& accelerator) = 0;
};

}  // namespace shell
