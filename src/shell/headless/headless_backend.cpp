/*
 * Simulates a window system in memory for tests. HeadlessWindow logs every call, keeps a state
 * snapshot under its own mutex and reports changes to the back end. HeadlessBackend runs a
 * queue-based loop on the thread that calls run, and hands every host callback to that loop as
 * posted work: window events, restacking notices, IPC requests, scheme fetches, menu, tray,
 * shortcut and drag input, and second launches. A test drives it from another thread, uses on_main
 * or drain to wait for the loop, and can hold request bodies at a BodyReadGate until it releases
 * them.
 */
#include "shell/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace shell::headless {

namespace {

// Only the kind is set; every other field keeps its default for the caller to fill.
WindowEvent event_of(WindowEventKind kind) {
  WindowEvent event;
  event.kind = kind;
  return event;
}

}  // namespace

// ---- HeadlessWindow ----

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, WindowConfig config)
    : backend_(backend), config_(std::move(config)), handle_(backend.next_handle_++) {
  state_.visible = config_.visible;
  state_.decorated = config_.decorations;
  state_.resizable = config_.resizable;
  state_.always_on_top = config_.always_on_top;
  state_.shadow = config_.shadow;
  state_.skip_taskbar = config_.skip_taskbar;
  // Config sizes are logical, so they are scaled by the primary monitor's factor and truncated: a
  // width of 361 at scale 1.5 gives 541.5, stored as 541. With no primary monitor the scale stays
  // 1.
  double scale = 1.0;
  if (auto primary = backend.primary()) scale = primary->scale_factor;
  state_.size = PhysicalSize{static_cast<std::uint32_t>(config_.width * scale),
                             static_cast<std::uint32_t>(config_.height * scale)};
  // A window without an x or y starts at 0 on that axis.
  state_.position = PhysicalPosition{static_cast<std::int32_t>(config_.x.value_or(0) * scale),
                                     static_cast<std::int32_t>(config_.y.value_or(0) * scale)};
}

// The call is logged before the failure check, so calls() also lists calls that failed on a
// failing or destroyed window.
base::Result<void> HeadlessWindow::record(const char* call) {
  // Called with mutex_ held.
  calls_.emplace_back(call);
  if (failing_ || state_.destroyed) return base::make_error("window call failed");
  return {};
}

// Locks the window, logs the call and applies the statement only when logging did not fail, then
// answers success.
#define HEADLESS_SET(call, statement)      \
  {                                        \
    std::lock_guard lock(mutex_);          \
    TRY(record(call));                \
    statement;                             \
  }                                        \
  return {};

base::Result<void> HeadlessWindow::minimize() { HEADLESS_SET("minimize", state_.minimized = true) }
base::Result<void> HeadlessWindow::unminimize() { HEADLESS_SET("unminimize", state_.minimized = false) }
base::Result<void> HeadlessWindow::maximize() { HEADLESS_SET("maximize", state_.maximized = true) }
base::Result<void> HeadlessWindow::unmaximize() { HEADLESS_SET("unmaximize", state_.maximized = false) }
base::Result<void> HeadlessWindow::start_dragging() { HEADLESS_SET("start_dragging", (void)0) }
base::Result<void> HeadlessWindow::repaint() { HEADLESS_SET("repaint", (void)0) }
base::Result<void> HeadlessWindow::load_owed_page() { HEADLESS_SET("load_owed_page", (void)0) }
base::Result<void> HeadlessWindow::set_decorations(bool on) { HEADLESS_SET("set_decorations", state_.decorated = on) }
base::Result<void> HeadlessWindow::set_shadow(bool on) { HEADLESS_SET("set_shadow", state_.shadow = on) }
base::Result<void> HeadlessWindow::set_skip_taskbar(bool on) { HEADLESS_SET("set_skip_taskbar", state_.skip_taskbar = on) }
base::Result<void> HeadlessWindow::set_ignore_cursor_events(bool ignore) {
  // Ignoring the whole window drops any kept rectangle, so a later snapshot shows no leftover
  // exception.
  HEADLESS_SET("set_ignore_cursor_events", (state_.ignore_cursor_events = ignore, state_.cursor_kept_on.reset()))
}
base::Result<void> HeadlessWindow::set_ignore_cursor_events_except(WindowRect keep) {
  HEADLESS_SET("set_ignore_cursor_events_except", (state_.ignore_cursor_events = true, state_.cursor_kept_on = keep))
}
base::Result<void> HeadlessWindow::set_background_color(std::optional<Rgba> color) {
  HEADLESS_SET("set_background_color", state_.background = color)
}
// Only the icon's width is kept, enough for a test to tell which icon was set.
base::Result<void> HeadlessWindow::set_icon(const Image& icon) { HEADLESS_SET("set_icon", state_.icon_width = icon.width) }

#undef HEADLESS_SET

base::Result<void> HeadlessWindow::show() { return show_as("show", false); }

base::Result<void> HeadlessWindow::show_without_focus() { return show_as("show_without_focus", true); }

// The back end is told only on a hidden-to-visible change, so showing a shown window leaves the
// stacking as it is. restore clears the minimized flag as well.
base::Result<void> HeadlessWindow::show_as(const char* call, bool restore) {
  bool shown = false;
  bool on_top = false;
  {
    std::lock_guard lock(mutex_);
    TRY(record(call));
    shown = !state_.visible;
    state_.visible = true;
    if (restore) state_.minimized = false;
    on_top = state_.always_on_top;
  }
  // restack runs after the window's mutex is released, since it takes the back end's mutex and
  // posts work.
  if (shown) backend_.restack(label(), on_top);
  return {};
}

base::Result<void> HeadlessWindow::hide() {
  bool hidden = false;
  {
    std::lock_guard lock(mutex_);
    TRY(record("hide"));
    hidden = state_.visible;
    state_.visible = false;
  }
  // A restack without a layer takes the window out of the stacking.
  if (hidden) backend_.restack(label(), std::nullopt);
  return {};
}

base::Result<void> HeadlessWindow::set_always_on_top(bool on) {
  bool shown = false;
  {
    std::lock_guard lock(mutex_);
    TRY(record("set_always_on_top"));
    state_.always_on_top = on;
    shown = state_.visible;
  }
  // A hidden window only keeps the flag; it enters the chosen layer when show_as restacks it.
  if (shown) backend_.restack(label(), on);
  return {};
}

base::Result<void> HeadlessWindow::set_focus() {
  bool on_top = false;
  {
    std::lock_guard lock(mutex_);
    TRY(record("set_focus"));
    // As on the desktop: a hidden window is not shown by the focus and takes it when shown.
    if (!state_.visible) return {};
    // Nothing here clears focused, so focusing one window leaves the others' flags as they were.
    state_.focused = true;
    on_top = state_.always_on_top;
  }
  // The window manager raises the window it activates.
  backend_.restack(label(), on_top);
  WindowEvent event = event_of(WindowEventKind::focused);
  event.focused = true;
  backend_.send_window_event(label(), std::move(event));
  return {};
}

base::Result<void> HeadlessWindow::set_position(PhysicalPosition position) {
  {
    std::lock_guard lock(mutex_);
    TRY(record("set_position"));
    state_.position = position;
  }
  // The event is posted, so the host sees the move on a later turn of the loop, not during this
  // call.
  WindowEvent event = event_of(WindowEventKind::moved);
  event.position = position;
  backend_.send_window_event(label(), std::move(event));
  return {};
}

base::Result<void> HeadlessWindow::set_size(PhysicalSize size) {
  {
    std::lock_guard lock(mutex_);
    TRY(record("set_size"));
    state_.size = size;
  }
  WindowEvent event = event_of(WindowEventKind::resized);
  event.size = size;
  backend_.send_window_event(label(), std::move(event));
  return {};
}

base::Result<void> HeadlessWindow::close() {
  {
    std::lock_guard lock(mutex_);
    TRY(record("close"));
  }
  // Only the request is reported; whether the window goes away is left to the host.
  backend_.send_window_event(label(), event_of(WindowEventKind::close_requested));
  return {};
}

base::Result<void> HeadlessWindow::destroy() {
  bool hidden = false;
  {
    std::lock_guard lock(mutex_);
    TRY(record("destroy"));
    // From here on every logged call and deliver_event fails for this window.
    state_.destroyed = true;
    hidden = state_.visible;
    state_.visible = false;
  }
  if (hidden) backend_.restack(label(), std::nullopt);
  // Posted after restack's notice, so the host sees the restacking before the destroyed event.
  backend_.send_window_event(label(), event_of(WindowEventKind::destroyed));
  return {};
}

// Same pattern as HEADLESS_SET, returning the expression's value instead of performing a change.
#define HEADLESS_GET(call, expression) \
  std::lock_guard lock(mutex_);        \
  TRY(record(call));              \
  return expression;

base::Result<bool> HeadlessWindow::is_visible() { HEADLESS_GET("is_visible", state_.visible) }
base::Result<bool> HeadlessWindow::is_minimized() { HEADLESS_GET("is_minimized", state_.minimized) }
base::Result<bool> HeadlessWindow::is_maximized() { HEADLESS_GET("is_maximized", state_.maximized) }
base::Result<bool> HeadlessWindow::is_focused() { HEADLESS_GET("is_focused", state_.focused) }
base::Result<bool> HeadlessWindow::is_decorated() { HEADLESS_GET("is_decorated", state_.decorated) }
base::Result<bool> HeadlessWindow::is_resizable() { HEADLESS_GET("is_resizable", state_.resizable) }
base::Result<bool> HeadlessWindow::is_always_on_top() { HEADLESS_GET("is_always_on_top", state_.always_on_top) }
base::Result<PhysicalPosition> HeadlessWindow::outer_position() { HEADLESS_GET("outer_position", state_.position) }
// No frame is modelled, so the inner position and size equal the outer ones.
base::Result<PhysicalPosition> HeadlessWindow::inner_position() { HEADLESS_GET("inner_position", state_.position) }
base::Result<PhysicalSize> HeadlessWindow::outer_size() { HEADLESS_GET("outer_size", state_.size) }
base::Result<PhysicalSize> HeadlessWindow::inner_size() { HEADLESS_GET("inner_size", state_.size) }

#undef HEADLESS_GET

base::Result<std::optional<Monitor>> HeadlessWindow::current_monitor() {
  PhysicalPosition position;
  PhysicalSize size;
  {
    std::lock_guard lock(mutex_);
    TRY(record("current_monitor"));
    position = state_.position;
    size = state_.size;
  }
  // The monitor that holds the window's centre, as a window system reports it.
  std::int64_t cx = position.x + static_cast<std::int64_t>(size.width) / 2;
  std::int64_t cy = position.y + static_cast<std::int64_t>(size.height) / 2;
  for (const auto& monitor : backend_.monitor_list()) {
    if (cx >= monitor.position.x && cx < monitor.position.x + static_cast<std::int64_t>(monitor.size.width) &&
        cy >= monitor.position.y && cy < monitor.position.y + static_cast<std::int64_t>(monitor.size.height))
      return std::optional<Monitor>(monitor);
  }
  // A window off every monitor gets an empty answer, not an error.
  return std::optional<Monitor>{};
}

// Falls back to the primary monitor's factor, then to 1.0 when there is none.
base::Result<double> HeadlessWindow::scale_factor() {
  auto monitor = TRY(current_monitor());
  if (monitor) return monitor->scale_factor;
  auto primary = backend_.primary();
  return primary ? primary->scale_factor : 1.0;
}

// Reads the state without logging a call, unlike the getters.
WindowMirror HeadlessWindow::mirror() const {
  std::lock_guard lock(mutex_);
  return WindowMirror{state_.visible, state_.minimized, state_.position, state_.size};
}

base::Result<std::uint64_t> HeadlessWindow::native_handle() {
  std::lock_guard lock(mutex_);
  TRY(record("native_handle"));
  return handle_;
}

base::Result<void> HeadlessWindow::eval(const std::string& script) {
  std::lock_guard lock(mutex_);
  TRY(record("eval"));
  scripts_.push_back(script);
  return {};
}

// The answer is called outside the lock, so a callback that calls back into this window cannot
// deadlock. A failed log answers with its error; otherwise the script is kept and answered with
// eval_answer_, or parked while answers are held.
void HeadlessWindow::eval_answering(const std::string& script, std::function<void(base::Result<bool>)> answer) {
  base::Result<bool> result = false;
  {
    std::lock_guard lock(mutex_);
    if (auto recorded = record("eval"); !recorded.ok()) {
      result = base::make_error(recorded.error());
    } else {
      scripts_.push_back(script);
      if (holding_answers_) {
        held_answers_.push_back(std::move(answer));
        return;
      }
      result = eval_answer_;
    }
  }
  answer(std::move(result));
}

void HeadlessWindow::hold_answers(bool hold) {
  std::lock_guard lock(mutex_);
  holding_answers_ = hold;
}

// Held callbacks are swapped out under the lock and answered unlocked, all with the answer set at
// this moment; the count tells the test how many waited.
std::size_t HeadlessWindow::answer_held() {
  std::deque<std::function<void(base::Result<bool>)>> held;
  bool answer = false;
  {
    std::lock_guard lock(mutex_);
    held.swap(held_answers_);
    answer = eval_answer_;
  }
  for (auto& waiting : held) waiting(answer);
  return held.size();
}

void HeadlessWindow::answer_evals_with(bool answer) {
  std::lock_guard lock(mutex_);
  eval_answer_ = answer;
}

// Fails like logged calls but is not added to calls(); delivered events go to events() instead.
base::Result<void> HeadlessWindow::deliver_event(const std::string& event, const Json& payload) {
  std::lock_guard lock(mutex_);
  if (failing_ || state_.destroyed) return base::make_error("window call failed");
  events_.emplace_back(event, payload);
  return {};
}

HeadlessWindow::Snapshot HeadlessWindow::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}
std::vector<std::string> HeadlessWindow::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}
std::vector<std::pair<std::string, Json>> HeadlessWindow::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}
std::vector<std::string> HeadlessWindow::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
void HeadlessWindow::set_failing(bool failing) {
  std::lock_guard lock(mutex_);
  failing_ = failing;
}
// ---- HeadlessTray ----

base::Result<void> HeadlessTray::set_item_text(const std::string& item_id, const std::string& text) {
  // Only top-level menu entries are searched and the first matching id is changed; an unknown id
  // is an error.
  std::lock_guard lock(mutex_);
  for (auto& item : spec_.menu) {
    if (item.id == item_id) {
      item.text = text;
      return {};
    }
  }
  return base::make_error("menu item not found");
}

base::Result<void> HeadlessTray::set_tooltip(const std::string& tooltip) {
  std::lock_guard lock(mutex_);
  spec_.tooltip = tooltip;
  return {};
}

TrayIconSpec HeadlessTray::spec() const {
  std::lock_guard lock(mutex_);
  return spec_;
}

// ---- HeadlessBackend ----

HeadlessBackend::HeadlessBackend() {
  // Starts with one 1920 by 1080 monitor at scale 1.0 as the primary, so new windows always find a
  // scale and a current monitor.
  monitors_.push_back(Monitor{"Headless-1", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0});
}

// Only the host is kept; the context and arguments are not used.
base::Result<void> HeadlessBackend::initialize(const Context&, BackendHost& host, const std::vector<std::string>&) {
  host_ = &host;
  return {};
}

// The calling thread becomes the main thread. started_ is set only after first_turn, so
// wait_until_started returns once the windows and set-up exist.
void HeadlessBackend::run(std::function<void()> first_turn) {
  {
    std::lock_guard lock(mutex_);
    main_thread_ = std::this_thread::get_id();
  }
  first_turn();
  {
    std::lock_guard lock(mutex_);
    started_ = true;
  }
  wake_.notify_all();
  std::unique_lock lock(mutex_);
  while (!quit_) {
    wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    // Each job runs with the mutex unlocked so it can post further work; a quit stops the inner
    // loop even with jobs still queued.
    while (!queue_.empty() && !quit_) {
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      work = nullptr;  // what it held goes away unlocked: letting it go may post more work
      lock.lock();
    }
  }
  // With ended_ set, post refuses new work and require_main_thread lets any thread through.
  ended_ = true;
  // Jobs still queued are moved out and destroyed when the function returns, after the explicit
  // unlock, because letting them go may call post, which takes the mutex.
  std::deque<std::function<void()>> dropped;
  dropped.swap(queue_);
  wake_.notify_all();
  lock.unlock();
}

// Before run has recorded a thread, and after the loop ended, any thread passes; otherwise a call
// from the wrong thread prints its name and aborts the test run.
void HeadlessBackend::require_main_thread(const char* call) const {
  std::lock_guard lock(mutex_);
  if (main_thread_ == std::thread::id() || ended_ || std::this_thread::get_id() == main_thread_) return;
  std::fprintf(stderr, "headless back end: %s called from a thread other than the main thread\n", call);
  std::fflush(stderr);
  std::abort();
}

void HeadlessBackend::quit() {
  require_main_thread("quit");
  std::lock_guard lock(mutex_);
  quit_ = true;
  started_ = true;  // a failed first turn also releases wait_until_started()
  wake_.notify_all();
}

// A false answer lets callers settle their own promises instead of waiting for work that never
// runs.
bool HeadlessBackend::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (ended_ || quit_) return false;
    queue_.push_back(std::move(work));
  }
  wake_.notify_all();
  return true;
}

bool HeadlessBackend::is_main_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

base::Result<std::shared_ptr<Window>> HeadlessBackend::create_window(const WindowConfig& config) {
  // A label marked by fail_window_creation fails before any window exists, so nothing is stored or
  // stacked for it.
  require_main_thread("create_window");
  {
    std::lock_guard lock(mutex_);
    if (failing_labels_.count(config.label)) return base::make_error("failed to create window " + config.label);
  }
  auto window = std::make_shared<HeadlessWindow>(*this, config);
  {
    std::lock_guard lock(mutex_);
    // A second window with the same label replaces the first in the map.
    windows_[config.label] = window;
  }
  // A window created visible enters the stacking in its layer right away.
  if (config.visible) restack(config.label, config.always_on_top);
  return std::shared_ptr<Window>(window);
}

// The public query checks the thread; monitor_list is the unchecked form windows use from any
// thread.
std::vector<Monitor> HeadlessBackend::monitors() {
  require_main_thread("monitors");
  return monitor_list();
}

std::optional<Monitor> HeadlessBackend::primary_monitor() {
  require_main_thread("primary_monitor");
  return primary();
}

std::vector<Monitor> HeadlessBackend::monitor_list() const {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<Monitor> HeadlessBackend::primary() const {
  std::lock_guard lock(mutex_);
  // An index past the end means no primary: set_monitors({}, 0) leaves none.
  if (primary_index_ >= monitors_.size()) return std::nullopt;
  return monitors_[primary_index_];
}

base::Result<PhysicalPosition> HeadlessBackend::cursor_position() {
  require_main_thread("cursor_position");
  std::lock_guard lock(mutex_);
  return cursor_;
}

base::Result<std::optional<std::int64_t>> HeadlessBackend::foreground_process_id() {
  require_main_thread("foreground_process_id");
  std::lock_guard lock(mutex_);
  return foreground_pid_;
}

// No thread check, as the real query is answered from any thread.
std::optional<std::string> HeadlessBackend::cursor_name_over_own_windows() {
  std::lock_guard lock(mutex_);
  return cursor_name_;
}

base::Result<std::shared_ptr<TrayIcon>> HeadlessBackend::create_tray(const TrayIconSpec& spec) {
  require_main_thread("create_tray");
  auto tray = std::make_shared<HeadlessTray>(spec);
  std::lock_guard lock(mutex_);
  trays_[spec.id] = tray;
  return std::shared_ptr<TrayIcon>(tray);
}

base::Result<void> HeadlessBackend::open_uri(const std::string& uri) {
  std::lock_guard lock(mutex_);
  opened_.push_back(uri);
  return {};
}

// Always reports this process as the first instance and keeps the callback that
// launch_second_instance calls.
base::Result<bool> HeadlessBackend::claim_single_instance(const std::string&, SecondLaunchCallback on_second_launch) {
  std::lock_guard lock(mutex_);
  second_launch_ = std::move(on_second_launch);
  return true;
}

base::Result<void> HeadlessBackend::register_shortcut(const std::string& accelerator) {
  std::lock_guard lock(mutex_);
  // Grabbing an accelerator twice fails until it is unregistered.
  if (!shortcuts_.insert(accelerator).second) return base::make_error("shortcut grabbed already");
  return {};
}

base::Result<void> HeadlessBackend::unregister_shortcut(const std::string& accelerator) {
  std::lock_guard lock(mutex_);
  shortcuts_.erase(accelerator);
  return {};
}

void HeadlessBackend::set_monitors(std::vector<Monitor> monitors, std::size_t primary_index) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  primary_index_ = primary_index;
}

void HeadlessBackend::set_cursor(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

void HeadlessBackend::set_foreground_process(std::optional<std::int64_t> pid) {
  std::lock_guard lock(mutex_);
  foreground_pid_ = pid;
}

void HeadlessBackend::set_cursor_name_over_own_windows(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  cursor_name_ = std::move(name);
}

void HeadlessBackend::fail_window_creation(const std::string& label) {
  std::lock_guard lock(mutex_);
  failing_labels_.insert(label);
}

void HeadlessBackend::wait_until_started() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return started_; });
}

// Runs work on the loop and waits for it; the references captured stay valid because this call
// waits. When the loop has ended, work is not run and the call returns at once. It must not be
// called from the loop's own thread, whose job would wait behind itself.
void HeadlessBackend::on_main(const std::function<void()>& work) {
  std::promise<void> done;
  auto future = done.get_future();
  if (!post([&] {
        work();
        done.set_value();
      }))
    return;
  future.wait();
}

// Returns once every job posted before this call has run.
void HeadlessBackend::drain() {
  on_main([] {});
}

std::shared_ptr<HeadlessWindow> HeadlessBackend::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<HeadlessTray> HeadlessBackend::tray(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto found = trays_.find(id);
  return found == trays_.end() ? nullptr : found->second;
}

namespace {
// The page life travels with the responder; the promise is set with whatever answer the host
// gives.
Responder promise_responder(std::shared_ptr<std::promise<Answer>> promise, std::shared_ptr<const PageLife> page) {
  return Responder([promise](Answer answer) { promise->set_value(std::move(answer)); }, std::move(page));
}

// A body sent whole. Its length is declared only when the request carries Content-Length: the web
// view sends a page's fetch bodies without one.
class MemoryBody : public RequestBody {
 public:
  MemoryBody(std::shared_ptr<BodyReadGate> gate, std::string name, std::vector<std::uint8_t> bytes, bool declared)
      : gate_(std::move(gate)), name_(std::move(name)), bytes_(std::move(bytes)), declared_(declared) {}
  // Counted on destruction, read or not, so wait_for_bodies counts bodies the host has let go of.
  ~MemoryBody() override { gate_->count_done(); }
  MemoryBody(const MemoryBody&) = delete;
  MemoryBody& operator=(const MemoryBody&) = delete;

  // Tests send bodies with or without a Content-Length header to match both kinds of request.
  std::optional<std::size_t> declared_length() const override {
    return declared_ ? std::optional<std::size_t>(bytes_.size()) : std::nullopt;
  }

  base::Result<std::vector<std::uint8_t>> read(std::size_t limit, const std::string& too_large, ByteBudget::Share& share,
                                               const std::string& busy) override {
    // A held gate blocks here before any size check. Then a body over limit fails as too large,
    // and one larger than the share must grow it: a 10-byte body with a 4-byte share asks for 6
    // more, and a refusal fails as busy.
    gate_->pass(name_, bytes_.size());
    if (bytes_.size() > limit) return base::make_error(too_large);
    if (bytes_.size() > share.bytes() && !share.grow(bytes_.size() - share.bytes())) return base::make_error(busy);
    return std::move(bytes_);
  }

 private:
  std::shared_ptr<BodyReadGate> gate_;
  std::string name_;
  std::vector<std::uint8_t> bytes_;
  bool declared_;
};
}  // namespace

// Reads for which the predicate answers true wait in pass until release or another notification
// finds it false.
void BodyReadGate::hold(Which which) {
  std::lock_guard lock(mutex_);
  held_ = std::move(which);
}

void BodyReadGate::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = nullptr;
  }
  changed_.notify_all();
}

// With no predicate set, every read passes at once.
void BodyReadGate::pass(const std::string& command, std::size_t bytes) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !held_ || !held_(command, bytes); });
}

void BodyReadGate::count_done() {
  {
    std::lock_guard lock(mutex_);
    ++done_;
  }
  changed_.notify_all();
}

// count is a running total since the gate was made, not a number of new completions.
void BodyReadGate::wait_until_done(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done_ >= count; });
}

// Releases the gate so no body read stays blocked when the back end goes away.
HeadlessBackend::~HeadlessBackend() { body_reads_->release(); }

void HeadlessBackend::hold_body_reads(BodyReadGate::Which which) { body_reads_->hold(std::move(which)); }
void HeadlessBackend::release_body_reads() { body_reads_->release(); }
void HeadlessBackend::wait_for_bodies(std::size_t count) { body_reads_->wait_until_done(count); }

// The JSON text is sent without a Content-Length header, so the body's length is undeclared.
std::future<Answer> HeadlessBackend::invoke(const std::string& label, const std::string& name, Json args) {
  std::string text = to_json_text(args);
  return invoke_raw(label, name, std::vector<std::uint8_t>(text.begin(), text.end()),
                    {{"Content-Type", "application/json"}});
}

std::future<Answer> HeadlessBackend::invoke_raw(const std::string& label, const std::string& name,
                                                std::vector<std::uint8_t> body,
                                                std::vector<std::pair<std::string, std::string>> headers) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  // The body and page are made on the loop thread; pages_ is only touched there, by these jobs and
  // by reload_page through on_main, which is why page_of takes no lock.
  bool posted = post([this, label, name, promise, body = std::move(body), headers = std::move(headers)]() mutable {
    bool declared = find_header(headers, "content-length").has_value();
    auto request_body = std::make_unique<MemoryBody>(body_reads_, name, std::move(body), declared);
    host_->on_ipc(label, name, std::move(headers), std::move(request_body), promise_responder(promise, page_of(label)));
  });
  // Once the loop has ended the future is answered with an error at once.
  if (!posted) promise->set_value(Answer::of_error("the event loop has ended"));
  return future;
}

std::future<UriSchemeResponse> HeadlessBackend::fetch_scheme(const std::string& label, const std::string& scheme,
                                                             const std::string& uri) {
  auto promise = std::make_shared<std::promise<UriSchemeResponse>>();
  auto future = promise->get_future();
  UriSchemeRequest request;
  request.window_label = label;
  request.method = "GET";
  request.uri = uri;
  auto path_start = uri.find("://");
  std::string rest = path_start == std::string::npos ? uri : uri.substr(path_start + 3);
  auto slash = rest.find('/');
  request.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (auto query = request.path.find('?'); query != std::string::npos) request.path.resize(query);
  bool posted = post([this, label, scheme, request, promise]() mutable {
    request.page = page_of(label);
    host_->on_scheme(scheme, std::move(request), UriSchemeResponder([promise](UriSchemeResponse response) {
                       promise->set_value(std::move(response));
                     }));
  });
  // A loop that has ended answers 503 with no headers or body.
  if (!posted) promise->set_value(UriSchemeResponse{503, {}, {}});
  return future;
}

// Made on first use and shared by every later request of the label until reload_page ends it.
std::shared_ptr<PageLife> HeadlessBackend::page_of(const std::string& label) {
  auto& page = pages_[label];
  if (!page) page = std::make_shared<PageLife>();
  return page;
}

// Ends the label's page life and forgets it, so requests holding the old one see it ended and the
// next request gets a fresh one.
void HeadlessBackend::reload_page(const std::string& label) {
  on_main([this, label] {
    auto found = pages_.find(label);
    if (found == pages_.end()) return;
    found->second->end();
    pages_.erase(found);
  });
}

// These inputs are posted to the host and dropped silently once the loop has ended.
void HeadlessBackend::click_menu_item(const std::string& tray_id, const std::string& item_id) {
  post([this, tray_id, item_id] { host_->on_menu_event(tray_id, item_id); });
}

void HeadlessBackend::double_click_tray(const std::string& tray_id) {
  post([this, tray_id] { host_->on_tray_event(tray_id, TrayEventKind::double_click); });
}

void HeadlessBackend::press_shortcut(const std::string& accelerator) {
  post([this, accelerator] { host_->on_shortcut(accelerator, true); });
}

void HeadlessBackend::drag_over(const std::string& label, OutsideDrag drag, DropPoint at) {
  post([this, label, drag = std::move(drag), at] { host_->on_drag_over(label, drag, at); });
}

void HeadlessBackend::drag_leave(const std::string& label, std::uint64_t drag_id) {
  post([this, label, drag_id] { host_->on_drag_leave(label, drag_id); });
}

// The future is set with the host's verdict once on_drop answers.
std::future<bool> HeadlessBackend::drop(const std::string& label, OutsideDrag drag, DropPoint at) {
  auto verdict = std::make_shared<std::promise<bool>>();
  auto taken = verdict->get_future();
  post([this, label, drag = std::move(drag), at, verdict] {
    host_->on_drop(label, drag, at, [verdict](bool yes) { verdict->set_value(yes); });
  });
  return taken;
}

// The callback is copied under the lock and called on the loop; without a claim_single_instance
// call nothing is posted.
void HeadlessBackend::launch_second_instance(std::vector<std::string> args, std::string cwd) {
  SecondLaunchCallback callback;
  {
    std::lock_guard lock(mutex_);
    callback = second_launch_;
  }
  if (callback) post([callback, args = std::move(args), cwd = std::move(cwd)]() mutable { callback(args, cwd); });
}

void HeadlessBackend::send_window_event(const std::string& label, WindowEvent event) {
  post([this, label, event = std::move(event)]() mutable { host_->on_window_event(label, std::move(event)); });
}

// Labels from bottom to top, the always-on-top layer last.
std::vector<std::string> HeadlessBackend::stacking() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& stacked : stacking_) labels.push_back(stacked.label);
  return labels;
}

// Only a listed window is raised, within its own layer; it goes through restack, so a label in
// refused_raises stays where it is.
void HeadlessBackend::raise_by_window_manager(const std::string& label) {
  std::optional<bool> on_top;
  {
    std::lock_guard lock(mutex_);
    for (const auto& stacked : stacking_)
      if (stacked.label == label) on_top = stacked.on_top;
  }
  if (on_top) restack(label, on_top);
}

void HeadlessBackend::refuse_raises(const std::string& label) {
  std::lock_guard lock(mutex_);
  refused_raises_.insert(label);
}

// No layer removes the window; true puts it at the very top; false puts it just below the first
// always-on-top window. Example: [a(normal), b(on top)] with c restacked as normal becomes [a, c,
// b]. A listed label whose raises are refused keeps its place, but the notice is still posted.
void HeadlessBackend::restack(const std::string& label, std::optional<bool> on_top) {
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(stacking_.begin(), stacking_.end(), [&](const Stacked& s) { return s.label == label; });
    bool kept = on_top && found != stacking_.end() && refused_raises_.count(label) != 0;
    if (!kept) {
      if (found != stacking_.end()) stacking_.erase(found);
      if (on_top) {
        auto top_of_layer = *on_top ? stacking_.end()
                                    : std::find_if(stacking_.begin(), stacking_.end(),
                                                   [](const Stacked& s) { return s.on_top; });
        stacking_.insert(top_of_layer, Stacked{label, *on_top});
      }
    }
  }
  // A window manager announces its order after every request, also one it did not carry out.
  post([this] {
    // The order is read when the job runs, so several quick restacks each report the latest order;
    // every listed window gets the whole list.
    auto order = stacking();
    for (const auto& listed : order) {
      WindowEvent event = event_of(WindowEventKind::restacked);
      event.stacking = order;
      host_->on_window_event(listed, std::move(event));
    }
  });
}

std::vector<std::string> HeadlessBackend::opened_uris() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::set<std::string> HeadlessBackend::grabbed_shortcuts() const {
  std::lock_guard lock(mutex_);
  return shortcuts_;
}

bool HeadlessBackend::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

}  // namespace shell::headless
