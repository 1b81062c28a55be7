#pragma once
// The application core behind AppHandle: owns the back end, the runtime, managed state, the
// window table, event listeners, trays, and routes every page request. Private to src/shell/.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "shell/backend.h"
#include "shell/open_pattern.h"
#include "shell/turns.h"

namespace shell {

class AppCore : public BackendHost, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(Context context, BackendPtr backend, Builder&& builder);

  const Context& context() const { return context_; }
  Backend& backend() const { return *backend_; }
  Runtime& runtime() { return runtime_; }
  StateRegistry& states() { return states_; }
  AppHandle handle() { return AppHandle(shared_from_this()); }
  // The core behind a handle, for the shell's own extensions and built-in operations.
  static AppCore& of(const AppHandle& app) { return *app.core_; }

  base::Result<void> initialize();
  int run(RunEventHandler on_run_event);

  std::shared_ptr<Window> get_window(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;
  base::Result<std::shared_ptr<Window>> create_window_on_main(const WindowConfig& config);

  void emit(const std::string& event, const Json& payload);
  std::uint64_t listen(const std::string& event, EventListener listener);
  void unlisten(std::uint64_t id);

  base::Result<std::shared_ptr<TrayIcon>> create_tray(const TrayIconSpec& spec, MenuEventHandler on_menu,
                                                TrayEventHandler on_tray);
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) const;

  bool post(std::function<void()> work);
  base::Result<void> request_exit(int code);

  // BackendHost
  void on_ipc(const std::string& window_label, std::string name,
              std::vector<std::pair<std::string, std::string>> headers, std::unique_ptr<RequestBody> body,
              Responder responder) override;
  void on_scheme(const std::string& scheme, UriSchemeRequest request, UriSchemeResponder responder) override;
  PageResponse on_page(const PageRequest& request) override;
  void on_window_event(const std::string& label, WindowEvent event) override;
  void on_menu_event(const std::string& tray_id, const std::string& item_id) override;
  void on_tray_event(const std::string& tray_id, TrayEventKind kind) override;
  void on_shortcut(const std::string& accelerator, bool pressed) override;
  void on_drag_over(const std::string& label, const OutsideDrag& drag, DropPoint at) override;
  void on_drag_leave(const std::string& label, std::uint64_t drag_id) override;
  void on_drop(const std::string& label, const OutsideDrag& drag, DropPoint at, std::function<void(bool taken)> taken) override;
  std::string bridge_script(const std::string& window_label, const std::string& command_key) override;

  // The largest bodies command `name` takes.
  BodyLimits command_body_limits(std::string_view name) const;
  ByteBudget& body_budget() { return body_budget_; }
  ByteBudget& answer_budget() { return answer_budget_; }

  const OpenPattern& open_pattern() const { return open_pattern_; }

  // Which window registered which global shortcut (kept by the global-shortcut extension).
  std::shared_ptr<Extension> extension(std::string_view name) const;

  FileDrops& file_drops() { return file_drops_; }

 private:
  void run_exit(int code);
  // Looks up the command of a request whose payload is ready, and runs it. Main thread.
  void on_command(const std::string& window_label, std::string name, CommandPayload payload,
                  std::vector<std::pair<std::string, std::string>> headers, Responder responder);
  // The order of the commands of window `label`. Main thread.
  Turns& command_order(const std::string& label);

  Context context_;
  BackendPtr backend_;
  Runtime runtime_;
  StateRegistry states_;
  FileDrops file_drops_;
  ByteBudget body_budget_{kCommandBodiesInFlightLimit};
  ByteBudget answer_budget_{kAnswersInFlightLimit};
  std::map<std::string, Turns, std::less<>> command_orders_;  // main thread only
  // Per window, the drag move its page has not answered yet and the latest one waiting behind it.
  struct DragMoves {
    bool in_flight = false;
    std::optional<std::pair<Json, DropPoint>> waiting;
  };
  std::map<std::string, DragMoves, std::less<>> drag_moves_;  // main thread only
  void send_drag_move(const std::string& label, Json drag, DropPoint at);

  std::vector<std::shared_ptr<Extension>> extensions_;
  std::vector<WindowEventHandler> window_event_handlers_;
  std::map<std::string, UriSchemeHandler> schemes_;
  CommandHandler command_handler_;
  SetupHandler setup_;
  RunEventHandler on_run_event_;
  std::map<std::string, BodyLimits, std::less<>> body_limits_;
  DropHoldQuery drop_hold_;
  OpenPattern open_pattern_;

  mutable std::mutex mutex_;  // guards the tables below
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  struct Listener {
    std::string event;
    EventListener callback;
  };
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_listener_id_ = 1;
  struct Tray {
    std::shared_ptr<TrayIcon> icon;
    MenuEventHandler on_menu;
    TrayEventHandler on_tray;
  };
  std::map<std::string, Tray, std::less<>> trays_;

  std::atomic<bool> loop_running_{false};
  std::atomic<bool> loop_ended_{false};
  std::atomic<bool> exiting_{false};
  int exit_code_ = 0;
};

}  // namespace shell
