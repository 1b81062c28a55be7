#pragma once
// The headless back end: windows, pages, monitors and the tray kept in memory, for fast tests of
// everything above the shell. Tests run App::run on a thread of their own (the "main" thread)
// and drive the program through the test controls below, which are safe from any thread.
//
// It keeps the real back end's rule: the Backend calls marked "main thread only" end the test
// process with a message naming the call when they come from another thread once the loop runs,
// so code that would touch GTK off the main thread fails its tests.

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "shell/backend.h"

namespace shell::headless {

class HeadlessBackend;

class HeadlessWindow : public Window {
 public:
  HeadlessWindow(HeadlessBackend& backend, WindowConfig config);

  const std::string& label() const override { return config_.label; }
  base::Result<void> show() override;
  base::Result<void> show_without_focus() override;
  base::Result<void> hide() override;
  base::Result<void> set_focus() override;
  base::Result<void> minimize() override;
  base::Result<void> unminimize() override;
  base::Result<void> maximize() override;
  base::Result<void> unmaximize() override;
  base::Result<void> close() override;
  base::Result<void> destroy() override;
  base::Result<void> start_dragging() override;
  base::Result<void> repaint() override;
  base::Result<void> load_owed_page() override;
  base::Result<bool> is_visible() override;
  base::Result<bool> is_minimized() override;
  base::Result<bool> is_maximized() override;
  base::Result<bool> is_focused() override;
  base::Result<bool> is_decorated() override;
  base::Result<bool> is_resizable() override;
  base::Result<bool> is_always_on_top() override;
  base::Result<void> set_always_on_top(bool on) override;
  base::Result<void> set_decorations(bool on) override;
  base::Result<void> set_shadow(bool on) override;
  base::Result<void> set_skip_taskbar(bool on) override;
  base::Result<void> set_ignore_cursor_events(bool ignore) override;
  base::Result<void> set_ignore_cursor_events_except(WindowRect keep) override;
  base::Result<void> set_background_color(std::optional<Rgba> color) override;
  base::Result<void> set_icon(const Image& icon) override;
  base::Result<void> set_position(PhysicalPosition position) override;
  base::Result<void> set_size(PhysicalSize size) override;
  base::Result<PhysicalPosition> outer_position() override;
  base::Result<PhysicalPosition> inner_position() override;
  base::Result<PhysicalSize> outer_size() override;
  base::Result<PhysicalSize> inner_size() override;
  base::Result<double> scale_factor() override;
  base::Result<std::optional<Monitor>> current_monitor() override;
  WindowMirror mirror() const override;
  base::Result<std::uint64_t> native_handle() override;
  base::Result<void> eval(const std::string& script) override;
  // Records the script like `eval`, and answers what `answer_evals_with` set (false at first).
  void eval_answering(const std::string& script, std::function<void(base::Result<bool>)> answer) override;
  base::Result<void> deliver_event(const std::string& event, const Json& payload) override;

  // What a test looks at.
  struct Snapshot {
    bool visible = false, minimized = false, maximized = false, focused = false, decorated = true,
         resizable = true, always_on_top = false, shadow = true, skip_taskbar = false,
         ignore_cursor_events = false, destroyed = false;
    // Where the window still takes the mouse while it ignores it elsewhere.
    std::optional<WindowRect> cursor_kept_on;
    std::optional<Rgba> background;
    std::uint32_t icon_width = 0;
    PhysicalPosition position;
    PhysicalSize size;
    // Whether a click at `point` (physical pixels from the window's top-left corner, inside the
    // window) reaches the window rather than what lies below it.
    bool takes_mouse_at(PhysicalPosition point) const {
      return !ignore_cursor_events || (cursor_kept_on && window_rect_contains(*cursor_kept_on, point));
    }
  };
  Snapshot snapshot() const;
  std::vector<std::string> scripts() const;                        // evaluated scripts, in order
  std::vector<std::pair<std::string, Json>> events() const;         // delivered application events
  std::vector<std::string> calls() const;                           // operations called, in order
  // Makes every later call fail with "window call failed" (or succeed again).
  void set_failing(bool failing);
  // What the page answers to every later `eval_answering`.
  void answer_evals_with(bool answer);
  // While held, `eval_answering` records its script and waits: a busy page that has not answered.
  void hold_answers(bool hold);
  // Answers the held evaluations, oldest first, as `answer_evals_with` says; answers how many.
  std::size_t answer_held();

 private:
  base::Result<void> record(const char* call);
  // Shows the window (restoring it when `restore`); a window newly shown goes on top of its layer.
  base::Result<void> show_as(const char* call, bool restore);
  HeadlessBackend& backend_;
  WindowConfig config_;
  mutable std::mutex mutex_;
  Snapshot state_;
  std::vector<std::string> scripts_;
  std::vector<std::pair<std::string, Json>> events_;
  std::vector<std::string> calls_;
  bool failing_ = false;
  bool eval_answer_ = false;
  bool holding_answers_ = false;
  std::deque<std::function<void(base::Result<bool>)>> held_answers_;
  std::uint64_t handle_;
};

class HeadlessTray : public TrayIcon {
 public:
  explicit HeadlessTray(TrayIconSpec spec) : spec_(std::move(spec)) {}
  const std::string& id() const override { return spec_.id; }
  base::Result<void> set_item_text(const std::string& item_id, const std::string& text) override;
  base::Result<void> set_tooltip(const std::string& tooltip) override;
  TrayIconSpec spec() const;

 private:
  mutable std::mutex mutex_;
  TrayIconSpec spec_;
};

// Holds back the reading of chosen command bodies, as a slow transport would. Shared with the
// bodies in flight, which may outlive the back end.
class BodyReadGate {
 public:
  using Which = std::function<bool(const std::string& command, std::size_t bytes)>;
  void hold(Which which);
  void release();
  // Waits while a body like this one is held.
  void pass(const std::string& command, std::size_t bytes);
  // Counts a body done with: read and its request handed on, or refused unread.
  void count_done();
  void wait_until_done(std::size_t count);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Which held_;
  std::size_t done_ = 0;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  // Backend
  base::Result<void> initialize(const Context& context, BackendHost& host, const std::vector<std::string>& schemes) override;
  void run(std::function<void()> first_turn) override;
  void quit() override;
  bool post(std::function<void()> work) override;
  bool is_main_thread() const override;
  base::Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  base::Result<PhysicalPosition> cursor_position() override;
  base::Result<std::optional<std::int64_t>> foreground_process_id() override;
  std::optional<std::string> cursor_name_over_own_windows() override;
  base::Result<std::shared_ptr<TrayIcon>> create_tray(const TrayIconSpec& spec) override;
  base::Result<void> open_uri(const std::string& uri) override;
  base::Result<bool> claim_single_instance(const std::string& identifier, SecondLaunchCallback on_second_launch) override;
  base::Result<void> register_shortcut(const std::string& accelerator) override;
  base::Result<void> unregister_shortcut(const std::string& accelerator) override;

  // ---- Test controls (any thread) ----
  void set_monitors(std::vector<Monitor> monitors, std::size_t primary_index = 0);
  void set_cursor(PhysicalPosition position);
  // The owner of the active window (none: no active window).
  void set_foreground_process(std::optional<std::int64_t> pid);
  // The cursor shown over the program's windows (none: the pointer is elsewhere).
  void set_cursor_name_over_own_windows(std::optional<std::string> name);
  // Makes window creation fail for `label`.
  void fail_window_creation(const std::string& label);

  // Blocks until the loop has run its first turn (windows created, set-up done).
  void wait_until_started();
  // Runs `work` on the main thread and waits for it.
  void on_main(const std::function<void()>& work);
  // Waits until everything posted so far has run.
  void drain();

  std::shared_ptr<HeadlessWindow> window(const std::string& label) const;
  std::shared_ptr<HeadlessTray> tray(const std::string& id) const;

  // Holds the request bodies that `which` picks (by command and length) on their reading thread
  // until release_body_reads(), as a slow transport would; other bodies are read meanwhile.
  void hold_body_reads(BodyReadGate::Which which);
  void release_body_reads();
  // Waits until `count` request bodies in all are done with: read and their requests handed on to
  // the main thread (where they wait for the requests sent before them), or refused unread.
  void wait_for_bodies(std::size_t count);

  // A page call of a command, as the web view would send it (without a length, unless `headers`
  // carry Content-Length), from the page now in window `label`; the future holds the answer.
  std::future<Answer> invoke(const std::string& label, const std::string& name, Json args = Json::object());
  std::future<Answer> invoke_raw(const std::string& label, const std::string& name,
                                 std::vector<std::uint8_t> body,
                                 std::vector<std::pair<std::string, std::string>> headers);
  std::future<UriSchemeResponse> fetch_scheme(const std::string& label, const std::string& scheme,
                                              const std::string& uri);

  // The page in window `label` goes, and a new one comes, as a reload does; the commands sent
  // after it are the new page's. Waits until done.
  void reload_page(const std::string& label);

  // User and system actions, delivered on the main thread.
  void click_menu_item(const std::string& tray_id, const std::string& item_id);
  void double_click_tray(const std::string& tray_id);
  void press_shortcut(const std::string& accelerator);
  // A drag from another program over window `label`'s page at `at`, its leaving, and its drop
  // there, which resolves to whether the page took it.
  void drag_over(const std::string& label, OutsideDrag drag, DropPoint at = {});
  void drag_leave(const std::string& label, std::uint64_t drag_id);
  std::future<bool> drop(const std::string& label, OutsideDrag drag, DropPoint at = {});
  void launch_second_instance(std::vector<std::string> args, std::string cwd);
  void send_window_event(const std::string& label, WindowEvent event);

  std::vector<std::string> opened_uris() const;
  std::set<std::string> grabbed_shortcuts() const;
  bool ended() const;

  // The window manager's stacking as this back end plays it: the shown windows (minimized ones
  // too) bottom to top, those pinned on top above the others. Showing, focusing or pinning a
  // window, or unpinning it, puts it at the top of its layer. Each request is answered, as a window
  // manager does, by telling every listed window `restacked` with the order as it stands when the
  // event is delivered.
  std::vector<std::string> stacking() const;
  // A raise that the program did not ask for: a late activation by the window manager, a click
  // into the window, or a page that shows and focuses its own window.
  void raise_by_window_manager(const std::string& label);
  // From now on the window manager keeps `label` where it stands whatever it is asked, as one that
  // keeps a window in a layer of its own does; hiding the window still takes it out.
  void refuse_raises(const std::string& label);

 private:
  friend class HeadlessWindow;
  struct Stacked {
    std::string label;
    bool on_top = false;
  };
  // Puts `label` at the top of its layer (`on_top`: the pinned windows' one), or with no layer takes
  // it out of the stacking; then tells the windows.
  void restack(const std::string& label, std::optional<bool> on_top);
  // Ends the process with a message when the loop runs and the caller is not its thread.
  void require_main_thread(const char* call) const;
  std::vector<Monitor> monitor_list() const;
  std::optional<Monitor> primary() const;
  BackendHost* host_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  bool started_ = false;
  bool ended_ = false;
  std::thread::id main_thread_;
  std::vector<Monitor> monitors_;
  std::size_t primary_index_ = 0;
  PhysicalPosition cursor_;
  std::optional<std::int64_t> foreground_pid_;
  std::optional<std::string> cursor_name_;
  std::map<std::string, std::shared_ptr<HeadlessWindow>> windows_;
  std::map<std::string, std::shared_ptr<HeadlessTray>> trays_;
  std::set<std::string> failing_labels_;
  std::vector<std::string> opened_;
  std::set<std::string> shortcuts_;
  SecondLaunchCallback second_launch_;
  std::uint64_t next_handle_ = 0x1000;
  std::vector<Stacked> stacking_;
  std::set<std::string> refused_raises_;
  std::shared_ptr<BodyReadGate> body_reads_ = std::make_shared<BodyReadGate>();
  // The page now in each window, made at its first request (main thread).
  std::map<std::string, std::shared_ptr<PageLife>> pages_;
  std::shared_ptr<PageLife> page_of(const std::string& label);
};

}  // namespace shell::headless
