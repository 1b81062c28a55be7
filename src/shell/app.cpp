/*
 * Builds and runs the shell application. A Builder collects extensions, handlers, URI schemes and
 * body limits, and build moves them all into one shared AppCore; App and AppHandle only forward to
 * that core. AppCore keeps its window table, tray table and event listeners under one mutex, and
 * it answers the back end's calls for commands, schemes, pages, window events, menus, shortcuts
 * and drags. A command's body is read on a shared reader pool and charged against a byte budget,
 * then posted back to the main thread and run in the order its window sent it. Work that must run
 * on the main thread runs at once when already there, otherwise it is posted and awaited; after
 * the loop ends every post fails, and callers get an error or a fallback.
 */
#include "shell/app.h"

#include <future>
#include <iostream>

#include "shell/app_core.h"
#include "shell/builtins.h"
#include "shell/page_bridge.h"

namespace shell {

// ---- Builder ----

Builder& Builder::plugin(std::shared_ptr<Extension> extension) {
  // Each registration is also recorded by name in registrations_, here as "extension:" followed by
  // the extension's name; command_body_limits and drop_hold below record nothing there.
  registrations_.push_back("extension:" + extension->name());
  extensions_.push_back(std::move(extension));
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  registrations_.push_back("window-event-handler");
  window_event_handlers_.push_back(std::move(handler));
  return *this;
}

Builder& Builder::register_asynchronous_uri_scheme(std::string scheme, UriSchemeHandler handler) {
  registrations_.push_back("uri-scheme:" + scheme);
  // Kept as pairs in call order; AppCore's constructor copies them into its own table keyed by
  // scheme.
  schemes_.emplace_back(std::move(scheme), std::move(handler));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  registrations_.push_back("invoke-handler");
  // Only one command handler is kept: a later call replaces the earlier one, though each call
  // still adds a registration entry. setup below behaves the same way.
  command_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHandler handler) {
  registrations_.push_back("setup");
  setup_ = std::move(handler);
  return *this;
}

void BackendDeleter::operator()(Backend* backend) const { delete backend; }

Builder& Builder::command_body_limits(std::string name, BodyLimits limits) {
  // Limits are keyed by command name, so a second call for the same name overwrites the first.
  // Commands without an entry get default limits in command_body_limits.
  body_limits_[std::move(name)] = limits;
  return *this;
}

Builder& Builder::drop_hold(DropHoldQuery query) {
  drop_hold_ = std::move(query);
  return *this;
}

base::Result<App> Builder::build(Context context, BackendPtr backend) && {
  // The builder is consumed: build takes an rvalue and its members are moved into the core. If
  // initialize fails, that error is returned and no App is made.
  auto core = std::make_shared<AppCore>(std::move(context), std::move(backend), std::move(*this));
  TRY(core->initialize());
  return App(core);
}

int App::run(RunEventHandler on_run_event) { return core_->run(std::move(on_run_event)); }

// ---- AppHandle ----

const Context& AppHandle::context() const { return core_->context(); }
StateRegistry& AppHandle::states() const { return core_->states(); }
std::shared_ptr<Window> AppHandle::get_window(std::string_view label) const { return core_->get_window(label); }
std::vector<std::shared_ptr<Window>> AppHandle::windows() const { return core_->windows(); }

namespace {

constexpr const char* kLoopEnded = "the event loop has ended";

// Runs `work` on the main thread and answers its result: at once when called there, otherwise
// posted and waited for; `if_ended` when the loop is gone and nothing will run it.
template <typename T>
T on_main_thread(AppCore& core, std::function<T()> work, T if_ended) {
  // On the main thread the work runs at once, because posting it and then waiting on the future
  // here would block the only thread that could run it.
  if (core.backend().is_main_thread()) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  // The promise is shared so that both the posted task and this caller keep it alive. A refused
  // post means the loop has ended, so the fallback is returned without waiting.
  if (!core.post([promise, work = std::move(work)] { promise->set_value(work()); })) return if_ended;
  // Blocks the calling thread until the main thread has run the work.
  return future.get();
}

}  // namespace

base::Result<std::shared_ptr<Window>> AppHandle::create_window(const WindowConfig& config) const {
  // The task captures its own copy of the core pointer, so the core stays alive until the task has
  // run.
  auto core = core_;
  return on_main_thread<base::Result<std::shared_ptr<Window>>>(
      *core_, [core, config] { return core->create_window_on_main(config); }, base::make_error(kLoopEnded));
}

std::vector<Monitor> AppHandle::available_monitors() const {
  auto core = core_;
  // Once the loop has ended, the answer is an empty list rather than an error.
  return on_main_thread<std::vector<Monitor>>(*core_, [core] { return core->backend().monitors(); }, {});
}

std::optional<Monitor> AppHandle::primary_monitor() const {
  auto core = core_;
  return on_main_thread<std::optional<Monitor>>(*core_, [core] { return core->backend().primary_monitor(); },
                                                std::nullopt);
}

base::Result<PhysicalPosition> AppHandle::cursor_position() const {
  auto core = core_;
  return on_main_thread<base::Result<PhysicalPosition>>(*core_, [core] { return core->backend().cursor_position(); },
                                                  base::make_error(kLoopEnded));
}

base::Result<std::optional<std::int64_t>> AppHandle::foreground_process_id() const {
  auto core = core_;
  return on_main_thread<base::Result<std::optional<std::int64_t>>>(
      *core_, [core] { return core->backend().foreground_process_id(); }, base::make_error(kLoopEnded));
}

std::optional<std::string> AppHandle::cursor_name_over_own_windows() const {
  // Answered by the back end on the calling thread, with no post to the main thread, so it still
  // answers while the main thread is busy or hung.
  return core_->backend().cursor_name_over_own_windows();
}

void AppHandle::emit(const std::string& event, const Json& payload) const { core_->emit(event, payload); }
std::uint64_t AppHandle::listen(const std::string& event, EventListener listener) const {
  return core_->listen(event, std::move(listener));
}
void AppHandle::unlisten(std::uint64_t id) const { core_->unlisten(id); }

base::Result<std::shared_ptr<TrayIcon>> AppHandle::create_tray(const TrayIconSpec& spec, MenuEventHandler on_menu,
                                                         TrayEventHandler on_tray) const {
  auto core = core_;
  return on_main_thread<base::Result<std::shared_ptr<TrayIcon>>>(
      *core_, [core, spec, on_menu, on_tray] { return core->create_tray(spec, on_menu, on_tray); },
      base::make_error(kLoopEnded));
}
std::shared_ptr<TrayIcon> AppHandle::tray_by_id(std::string_view id) const { return core_->tray_by_id(id); }

Runtime& AppHandle::runtime() const { return core_->runtime(); }
ByteBudget& AppHandle::answer_budget() const { return core_->answer_budget(); }
// Unlike on_main_thread, this does not wait. From another thread the work is only queued, and
// false means the loop has ended and the work will never run.
bool AppHandle::run_on_main_thread(std::function<void()> work) const {
  if (core_->backend().is_main_thread()) {
    work();
    return true;
  }
  return core_->post(std::move(work));
}
bool AppHandle::is_main_thread() const { return core_->backend().is_main_thread(); }

base::Result<void> AppHandle::open_url(const std::string& uri) const {
  // The URL is checked against the pattern taken from the context at construction; a refused URL
  // never reaches the back end.
  if (!core_->open_pattern().admits(uri)) return base::make_error("Not allowed to open url " + uri);
  return core_->backend().open_uri(uri);
}

base::Result<void> AppHandle::request_exit(int code) const { return core_->request_exit(code); }

base::Result<std::uint64_t> AppHandle::dropped_file_size(const std::string& label, std::string_view token) const {
  return core_->file_drops().size(label, token);
}

base::Result<std::vector<std::uint8_t>> AppHandle::read_dropped_file(const std::string& label, std::string_view token,
                                                               std::uint64_t offset, std::uint64_t length) const {
  return core_->file_drops().read(label, token, offset, length);
}

// ---- AppCore ----

AppCore::AppCore(Context context, BackendPtr backend, Builder&& builder)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      extensions_(std::move(builder.extensions_)),
      window_event_handlers_(std::move(builder.window_event_handlers_)),
      command_handler_(std::move(builder.command_handler_)),
      setup_(std::move(builder.setup_)),
      body_limits_(std::move(builder.body_limits_)),
      drop_hold_(std::move(builder.drop_hold_)),
      open_pattern_(context_.open_pattern) {
  // Copied into a table keyed by scheme name, so on_scheme can find a handler by name.
  for (auto& [scheme, handler] : builder.schemes_) schemes_.emplace(scheme, std::move(handler));
}

base::Result<void> AppCore::initialize() {
  std::vector<std::string> schemes;
  for (const auto& [scheme, handler] : schemes_) schemes.push_back(scheme);
  // The back end learns every registered scheme before any extension starts. Extensions are then
  // initialized in registration order, and the first failure stops the rest and is returned.
  TRY(backend_->initialize(context_, *this, schemes));
  auto self = handle();
  for (const auto& extension : extensions_) TRY(extension->initialize(self));
  return {};
}

int AppCore::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  loop_running_ = true;
  // This callback runs once the back end's loop has started. Windows marked create are made first,
  // so the ready event and setup already see them. A window that fails is reported on stderr, and
  // the remaining windows are still created.
  backend_->run([this] {
    for (const auto& config : context_.windows) {
      if (!config.create) continue;
      auto created = create_window_on_main(config);
      if (!created.ok()) std::cerr << "failed to create window " << config.label << ": " << created.error() << "\n";
    }
    if (on_run_event_) on_run_event_(handle(), RunEvent{RunEventKind::ready, std::nullopt});
    if (setup_) {
      auto done = setup_(handle());
      // A failing setup ends the loop with exit code 1. By then the ready event has already been
      // sent.
      if (!done.ok()) {
        std::cerr << "set-up failed: " << done.error() << "\n";
        exit_code_ = 1;
        backend_->quit();
      }
    }
  });
  loop_running_ = false;
  // Set once the loop has returned, so that post refuses all work from here on; work queued now
  // would never run.
  loop_ended_ = true;
  // Nothing will take their answers any more; this also lets go of what they hold on to.
  answer_budget_.drop_waiting();
  return exit_code_;
}

std::shared_ptr<Window> AppCore::get_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Window>> AppCore::windows() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> out;
  for (const auto& [label, window] : windows_) out.push_back(window);
  return out;
}

base::Result<std::shared_ptr<Window>> AppCore::create_window_on_main(const WindowConfig& config) {
  // Labels are unique: a second window with a taken label is refused before the back end creates
  // anything.
  if (get_window(config.label)) return base::make_error("a window with label `" + config.label + "` already exists");
  auto window = TRY(backend_->create_window(config));
  {
    std::lock_guard lock(mutex_);
    windows_[config.label] = window;
  }
  // The default icon is applied only when the context has pixel data, and a failure to set it is
  // ignored; the window is still returned.
  if (!context_.default_window_icon.rgba.empty()) (void)window->set_icon(context_.default_window_icon);
  return window;
}

void AppCore::emit(const std::string& event, const Json& payload) {
  // Callbacks are copied under the lock and called after it is released, so a listener may call
  // listen, unlisten or emit itself. Every window then also gets the event, and delivery errors
  // are ignored.
  std::vector<EventListener> callbacks;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, listener] : listeners_)
      if (listener.event == event) callbacks.push_back(listener.callback);
  }
  for (const auto& callback : callbacks) callback(payload);
  for (const auto& window : windows()) (void)window->deliver_event(event, payload);
}

std::uint64_t AppCore::listen(const std::string& event, EventListener listener) {
  std::lock_guard lock(mutex_);
  // Ids come from a counter that only grows, so an id removed by unlisten is not given out again.
  auto id = next_listener_id_++;
  listeners_[id] = Listener{event, std::move(listener)};
  return id;
}

void AppCore::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

base::Result<std::shared_ptr<TrayIcon>> AppCore::create_tray(const TrayIconSpec& spec, MenuEventHandler on_menu,
                                                       TrayEventHandler on_tray) {
  // The tray icon is made first. Only on success is it stored with its handlers under spec.id,
  // replacing any tray that had the same id.
  auto icon = TRY(backend_->create_tray(spec));
  std::lock_guard lock(mutex_);
  trays_[spec.id] = Tray{icon, std::move(on_menu), std::move(on_tray)};
  return icon;
}

std::shared_ptr<TrayIcon> AppCore::tray_by_id(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto found = trays_.find(id);
  return found == trays_.end() ? nullptr : found->second.icon;
}

bool AppCore::post(std::function<void()> work) {
  // Once run has returned, nothing is handed to the back end; before that, the back end's own
  // answer decides.
  if (loop_ended_) return false;
  return backend_->post(std::move(work));
}

base::Result<void> AppCore::request_exit(int code) {
  // Through the posted task, the core keeps itself alive until run_exit has run.
  auto self = shared_from_this();
  if (!post([self, code] { self->run_exit(code); })) return base::make_error("the event loop has ended");
  return {};
}

void AppCore::run_exit(int code) {
  // A second request while the first is being carried out changes nothing: the loop is ending.
  if (exiting_.exchange(true)) return;
  // Handlers see exit_requested and then exit with the same code. The exit code is set between the
  // two, and the loop is told to quit only after both have run.
  if (on_run_event_) on_run_event_(handle(), RunEvent{RunEventKind::exit_requested, code});
  exit_code_ = code;
  if (on_run_event_) on_run_event_(handle(), RunEvent{RunEventKind::exit, code});
  backend_->quit();
}

std::shared_ptr<Extension> AppCore::extension(std::string_view name) const {
  for (const auto& extension : extensions_)
    if (extension->name() == name) return extension;
  return nullptr;
}

namespace {

// Request bodies are read and parsed on threads of their own, apart from the runtime's pools, so
// that no amount of work in progress there holds up a small command's arguments. Shared by every
// application of the process and never destroyed, so no application ends on one of its threads
// while waiting for it.
ThreadPool& body_readers() {
  static auto* pool = new ThreadPool(1, 4);
  return *pool;
}

}  // namespace

void AppCore::on_ipc(const std::string& window_label, std::string name,
                     std::vector<std::pair<std::string, std::string>> headers, std::unique_ptr<RequestBody> body,
                     Responder responder) {
  // The size limit depends on the body's content type; a request without a content-type header is
  // looked up under the empty type.
  BodyLimits limits = command_body_limits(name);
  std::size_t limit = limits.of(find_header(headers, "content-type").value_or(""));
  std::optional<std::size_t> declared = body->declared_length();
  // A body that announces more than the limit is refused before anything is read or charged.
  if (declared && *declared > limit) {
    responder.reject(body_too_large_error(name, limit));
    return;
  }
  // The bytes of every body not yet answered count against one budget; past it the body is not
  // read at all. Without a declared length (the web view declares none) one byte is taken ahead,
  // enough to refuse a body unread once the budget is spent, and the read charges each piece as it
  // comes: a thousand small bodies waiting for a reader would otherwise hold a whole piece each.
  // The share goes with the answer.
  auto share = body_budget_.take(declared.value_or(1));
  // An empty share means the budget could not cover the amount taken. The command is then refused
  // with the budget's capacity in the message.
  if (!share) {
    responder.reject(commands_busy_error(name, body_budget_.capacity()));
    return;
  }
  // The order of a window's commands is the order in which they arrive here: each body is read on
  // its own, and its command waits for those sent before it, however long their bodies take.
  Turns::Turn turn = command_order(window_label).take();
  // The reader gets only a weak pointer: for an application that is gone by the time its body is
  // read, nothing is posted.
  std::weak_ptr<AppCore> weak = shared_from_this();
  body_readers().submit([weak, label = window_label, name = std::move(name), headers = std::move(headers),
                         body = std::shared_ptr<RequestBody>(std::move(body)), share, limits, limit, turn = std::move(turn),
                         responder = responder.keeping(share)]() mutable {
    // read stops at the size limit. It also charges the budget as pieces arrive and fails with the
    // busy error once the budget runs out.
    auto bytes = body->read(limit, body_too_large_error(name, limit), *share,
                            commands_busy_error(name, share->capacity()));
    // What was taken ahead beyond the body (the byte of an empty body, a declared length the body
    // fell short of) goes back, so a pending command holds what its body became.
    if (bytes.ok() && share->bytes() > bytes.value().size()) share->shrink(share->bytes() - bytes.value().size());
    // A read error becomes the payload's error, so the main thread rejects the command in its turn
    // rather than here.
    base::Result<CommandPayload> payload = bytes.ok()
                                               ? command_payload(name, RawBody{std::move(bytes).value(), headers}, limits, *share)
                                               : base::Result<CommandPayload>(std::move(bytes).take_error());
    // The task's own copy of the share is released here; the responder's copy still holds the
    // charge.
    share.reset();
    if (auto self = weak.lock()) {
      self->post([weak, label = std::move(label), name = std::move(name), headers = std::move(headers),
                  payload = std::move(payload), turn = std::move(turn), responder = std::move(responder)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        // when_due runs this only once every earlier command of the window has had its turn.
        // Failed bodies wait for their turn too, so they are answered in order with the others.
        Turns::when_due(std::move(turn), [self, label, name = std::move(name), headers = std::move(headers),
                                          payload = std::move(payload),
                                          responder = std::move(responder)](Turns::Turn) mutable {
          if (!payload.ok()) {
            responder.reject(payload.error());
            return;
          }
          self->on_command(label, std::move(name), std::move(payload).value(), std::move(headers), std::move(responder));
        });
      });
    }
    // The body goes away once its request has been handed on.
    body.reset();
  });
}

Turns& AppCore::command_order(const std::string& label) {
  // One Turns per window label, made on first use and never removed here.
  auto found = command_orders_.find(label);
  if (found == command_orders_.end()) found = command_orders_.emplace(label, Turns()).first;
  return found->second;
}

void AppCore::on_command(const std::string& window_label, std::string name, CommandPayload payload,
                         std::vector<std::pair<std::string, std::string>> headers, Responder responder) {
  // Our own copy keeps the request open while handlers run, so a handler that declines it
  // (or drops its copy) still lets us answer "not found" instead of the dropped-answer error.
  Responder keep = responder;
  // The request carries the original responder; keep stays here so a rejection is still possible
  // after the handlers run.
  CommandRequest request{name, window_label, std::move(payload), std::move(responder), std::move(headers)};
  auto self = handle();

  // Names starting with "plugin:" pass the permission check and then go to an extension or the
  // built-in commands; all other names go to the single command handler.
  if (name.rfind("plugin:", 0) == 0) {
    // Without a permission function, every plugin command is refused.
    if (!context_.permission_allows || !context_.permission_allows(window_label, name)) {
      keep.reject("Command " + name + " not allowed by ACL");
      return;
    }
    auto bar = name.find('|');
    // The facility is the text between "plugin:" and the first '|': "plugin:fs|read" gives "fs".
    // With no '|' the facility is empty.
    std::string facility = bar == std::string::npos ? std::string() : name.substr(7, bar - 7);
    bool handled = false;
    // An extension whose name matches the facility takes the command; otherwise the built-in
    // commands are asked.
    if (auto ext = extension(facility)) {
      handled = ext->handle(self, request);
    } else {
      handled = handle_builtin(*this, self, request);
    }
    if (!handled) keep.reject("Command " + name + " not found");
    return;
  }

  // Without a command handler, every non-plugin command is answered "not found".
  bool handled = command_handler_ && command_handler_(self, request);
  if (!handled) keep.reject("Command " + name + " not found");
}

void AppCore::on_scheme(const std::string& scheme, UriSchemeRequest request, UriSchemeResponder responder) {
  auto found = schemes_.find(scheme);
  if (found == schemes_.end()) {
    // An unknown scheme gets a 404 with an empty body, and no handler is called.
    responder.respond(UriSchemeResponse{404, {{"Content-Type", "text/plain"}}, {}});
    return;
  }
  found->second(handle(), std::move(request), std::move(responder));
}

PageResponse AppCore::on_page(const PageRequest& request) {
  // Without serve_page in the context, every page request gets a 404.
  if (context_.serve_page) return context_.serve_page(request);
  return PageResponse{404, {{"Content-Type", "text/plain"}}, {}};
}

void AppCore::on_window_event(const std::string& label, WindowEvent event) {
  auto window = get_window(label);
  if (!window) return;
  bool prevented = false;
  // The back end's own way to keep the window, told once the handlers have decided.
  std::function<void()> keep_window = std::move(event.prevent_close);
  // For close requests, handlers get a prevent_close that only sets a local flag. The back end's
  // own callback runs once, after all handlers, however many of them prevented the close.
  if (event.kind == WindowEventKind::close_requested) event.prevent_close = [&prevented] { prevented = true; };

  for (const auto& handler : window_event_handlers_) handler(handle(), *window, event);

  Json payload = Json::object();
  payload["label"] = label;
  switch (event.kind) {
    case WindowEventKind::moved:
      payload["x"] = event.position.x;
      payload["y"] = event.position.y;
      emit("shell://window-moved", payload);
      break;
    case WindowEventKind::resized:
      payload["width"] = event.size.width;
      payload["height"] = event.size.height;
      emit("shell://window-resized", payload);
      break;
    case WindowEventKind::focused:
      payload["focused"] = event.focused;
      emit("shell://window-focus-changed", payload);
      break;
    case WindowEventKind::close_requested:
      // A close that no handler prevented destroys the window; its table entry stays until the
      // destroyed event arrives.
      if (!prevented) {
        (void)window->destroy();
      } else if (keep_window) {
        keep_window();
      }
      break;
    case WindowEventKind::destroyed: {
      std::lock_guard lock(mutex_);
      // The window leaves the table only when the back end reports it destroyed, so get_window
      // still finds it until then.
      windows_.erase(label);
      break;
    }
    case WindowEventKind::scale_factor_changed:
    case WindowEventKind::restacked:
      break;
  }
}

void AppCore::on_menu_event(const std::string& tray_id, const std::string& item_id) {
  MenuEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto found = trays_.find(tray_id);
    if (found == trays_.end()) return;
    // The handler is copied under the lock and called after the lock is released, so it may call
    // methods that take the same lock, such as tray_by_id.
    handler = found->second.on_menu;
  }
  if (handler) handler(handle(), item_id);
}

void AppCore::on_tray_event(const std::string& tray_id, TrayEventKind kind) {
  TrayEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto found = trays_.find(tray_id);
    if (found == trays_.end()) return;
    handler = found->second.on_tray;
  }
  // Called outside the lock for the same reason as in on_menu_event.
  if (handler) handler(handle(), kind);
}

void AppCore::on_shortcut(const std::string& accelerator, bool pressed) {
  Json payload = Json::object();
  payload["shortcut"] = accelerator;
  // Example payload: {"label" absent, "shortcut": the accelerator, "state": "Pressed"} on a press,
  // "Released" on a release.
  payload["state"] = pressed ? "Pressed" : "Released";
  deliver_shortcut(*this, accelerator, payload);
}

namespace {

// A call of the page's bridge, or nothing where the page has none.
std::string bridge_call(const std::string& function, const std::string& arguments, const char* otherwise) {
  // Example: bridge_call("dragLeave", "7", "false") gives a conditional expression that calls
  // dragLeave(7) on the page's bridge object when one is defined, and otherwise evaluates to
  // false.
  return "window.__OMBRELUTE_IPC__?window.__OMBRELUTE_IPC__." + function + "(" + arguments + "):" + otherwise + ";";
}

// Example: a point at x 10, y 20 gives "10,20".
std::string point_arguments(DropPoint at) { return std::to_string(at.x) + "," + std::to_string(at.y); }

}  // namespace

void AppCore::on_drag_over(const std::string& label, const OutsideDrag& drag, DropPoint at) {
  send_drag_move(label, page_drag_of(drag), at);
}

// A busy page answers late: it gets one move at a time, and meanwhile only the latest one waits,
// so no queue grows however fast the pointer moves.
void AppCore::send_drag_move(const std::string& label, Json drag, DropPoint at) {
  // Each label gets its entry on first use, and the entry is kept.
  DragMoves& moves = drag_moves_[label];
  // While one move waits for its answer, a newer move replaces the waiting one instead of adding
  // to a queue.
  if (moves.in_flight) {
    moves.waiting.emplace(std::move(drag), at);
    return;
  }
  auto window = get_window(label);
  // When the window is gone, in_flight stays unset, so a later move tries again.
  if (!window) return;
  moves.in_flight = true;
  // The value of the answer is ignored: only its arrival matters, and it releases the next move.
  window->eval_answering(bridge_call("dragOver", to_json_text(drag) + "," + point_arguments(at), "false"),
                         [weak = weak_from_this(), label](base::Result<bool>) {
                           auto self = weak.lock();
                           if (!self) return;
                           // When the answer comes, any waiting move is sent, which sets in_flight
                           // again. So at most one move per window is ever outstanding.
                           DragMoves& moves = self->drag_moves_[label];
                           moves.in_flight = false;
                           if (!moves.waiting) return;
                           auto [next, point] = std::move(*moves.waiting);
                           moves.waiting.reset();
                           self->send_drag_move(label, std::move(next), point);
                         });
}

void AppCore::on_drag_leave(const std::string& label, std::uint64_t drag_id) {
  // Only a move still waiting is dropped; a move already in flight is left to be answered.
  drag_moves_[label].waiting.reset();
  if (auto window = get_window(label)) (void)window->eval(bridge_call("dragLeave", std::to_string(drag_id), "false"));
}

void AppCore::on_drop(const std::string& label, const OutsideDrag& drag, DropPoint at,
                      std::function<void(bool taken)> taken) {
  // The drop is the drag's last point: a move still waiting is stale.
  drag_moves_[label].waiting.reset();
  auto window = get_window(label);
  // With no window, the drop is answered "not taken" at once.
  if (!window) return taken(false);
  Json described = page_drag_of(drag);
  Json data = Json::object();
  // A drag of files carries tokens issued for its paths, together with what was left out;
  // dropped_file_size and read_dropped_file later take those tokens. Any other drag carries only
  // the text forms it offers.
  if (drag.names_files()) {
    described["files"] = file_drops_.issue(label, drag.paths, drag.left_out);
  } else {
    if (drag.offers_text) data["text/plain"] = drag.text;
    if (drag.offers_uri_list) data["text/uri-list"] = drag.uri_list;
    if (drag.offers_html) data["text/html"] = drag.html;
  }
  described["data"] = std::move(data);
  if (drop_hold_) {
    // An empty hold string adds nothing to the description.
    std::string held = drop_hold_(handle());
    if (!held.empty()) described["held"] = std::move(held);
  }
  // The bridge sends the page a drop event at the point and answers whether a zone took it
  // (page_bridge.js); a page without the bridge takes nothing.
  window->eval_answering(bridge_call("drop", to_json_text(described) + "," + point_arguments(at), "false"),
                         [taken = std::move(taken)](base::Result<bool> answer) { taken(answer.ok() && answer.value()); });
}

std::string AppCore::bridge_script(const std::string& window_label, const std::string& command_key) {
  return page_bridge_script(window_label, command_key);
}

BodyLimits AppCore::command_body_limits(std::string_view name) const {
  auto found = body_limits_.find(name);
  // A command with no registered limits gets default-constructed BodyLimits.
  return found == body_limits_.end() ? BodyLimits{} : found->second;
}

}  // namespace shell
