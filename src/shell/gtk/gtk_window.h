#pragma once
// A GTK window holding one web view of the shared web context.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/page_cover.h"
#include "shell/gtk/page_return.h"
#include "shell/page_documents.h"
#include "shell/window.h"

namespace shell::gtk {

class GtkShellWindow : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  // Main thread only. The window loads its page at once and is shown when `config.visible`.
  static base::Result<std::shared_ptr<GtkShellWindow>> create(std::shared_ptr<Shell> shell, const WindowConfig& config);
  ~GtkShellWindow() override;

  const std::string& label() const override { return label_; }
  // The key the bridge of this window's pages sends with every command request.
  const std::string& command_key() const { return command_key_; }
  // Main thread only; null once the window is gone.
  WebKitWebView* web_view() const { return view_; }
  // The page now in the window (main thread): a new one with each document the view commits.
  const std::shared_ptr<PageLife>& page() const { return page_; }
  // The page a command carrying the document id `id` came from (main thread): the page that was in
  // the window when that document first spoke, which has ended once the view committed another.
  std::shared_ptr<const PageLife> page_of_document(std::string_view id) { return documents_.page_of(id, page_); }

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
  void eval_answering(const std::string& script, std::function<void(base::Result<bool>)> answer) override;

 private:
  GtkShellWindow(std::shared_ptr<Shell> shell, const WindowConfig& config, std::string command_key);
  void build(const WindowConfig& config);
  // Runs `work` with the live window on the main thread; an error once the window is gone.
  template <typename T>
  base::Result<T> on_window(std::function<base::Result<T>(GtkShellWindow&)> work);
  base::Result<void> act(std::function<void(GtkShellWindow&)> work);

  bool geometry_request_pending() const;
  // Main thread: holds a window the user may not resize to `width` x `height` logical pixels.
  void fix_size(int width, int height);
  // Main thread: asks for the place the window was last asked to take, or had when it was
  // hidden, before an unmapped window is mapped again.
  void request_place_before_map();
  // Main thread: asks the window manager to restore a minimized window without activating it.
  void restore_from_minimized();
  // Main thread: copies the window's visibility and minimized state into the mirror.
  void refresh_mirror();
  // Main thread: whether the window can draw: shown, mapped by the window manager (not on another
  // desktop) and not minimized. GTK's own mapped flag is cleared by a hide, but stays set while the
  // window is minimized or on another desktop, so the X window's map events (`x_mapped_`) and the
  // minimized state count too.
  bool can_draw() const;
  // Main thread: tells the page's return when the window has come to be able to draw.
  void drawing_changed();
  void trace_first_script();
  void apply_background();
  // Main thread: gives the X window the input shape asked for (none, all, or the kept rectangle).
  void apply_input_shape();
  void report(WindowEvent event);
  void forget_widgets();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus_change(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_map_change(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
  // Main thread: tells each of the windows in `stacking` (the window manager's client windows,
  // bottom to top) the order of the program's windows in it.
  static void report_stacking(Shell& shell, const std::vector<std::uint64_t>& stacking);
  static void on_realize(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  // Main thread: the page now in the window has gone; the next one gets a life of its own.
  void end_page();
  // Main thread: the page has ended for `why` and must come back; logs the plan and carries it out.
  void bring_page_back(const char* why);
  // Main thread: does what the page's return asks for.
  void carry_out(const PageReturn::Plan& plan);
  // Main thread: loads the page again now.
  void load_page_again();
  // Main thread: the page's load has not drawn in time. Its web process is ended, unless a page
  // asked answers first: the page itself, in a window kept hidden for it (it gets its time again),
  // or another window's drawn page the shell knows shares the process (this window's page alone
  // loads again). Any other page in the process is not asked, and ends with it.
  void end_stalled_load(const PageReturn::Plan& plan);
  // Main thread: ends the web process of the page's load, which `stalled` names for the log.
  void end_web_process(const std::string& stalled);
  // Main thread: the other windows whose drawn pages the shell knows share this window's web
  // process (the same `web_process_`); a page WebKitGTK put in it after an end is not among them.
  std::vector<std::shared_ptr<GtkShellWindow>> sharing_web_process() const;
  // Main thread: the window has come to be able to draw (`by_show`), or the page's return timer
  // is due.
  void page_return_due(bool by_show);
  void stop_page_return_timer();
  static gboolean on_page_return_timer(gpointer weak_self);

  std::shared_ptr<Shell> shell_;
  std::string label_;
  std::string command_key_;
  // Main-thread state.
  std::shared_ptr<PageLife> page_ = std::make_shared<PageLife>();
  PageDocuments documents_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  // Keeps an ended page's last frame off the screen until the next page draws.
  PageCover cover_;
  bool transparent_ = false;
  bool always_on_top_ = false;
  bool minimized_ = false;
  // The X window is mapped (the window manager unmaps a window on another desktop), and whether the
  // window could draw when last looked at.
  bool x_mapped_ = false;
  bool could_draw_ = false;
  bool resizable_ = true;
  std::optional<Rgba> background_;
  // The mouse input asked for: taken everywhere, ignored everywhere, or ignored except on a
  // rectangle (physical pixels). Kept so that it holds from the window's realization on and
  // follows a change of scale.
  bool ignore_cursor_ = false;
  std::optional<WindowRect> cursor_kept_on_;
  PhysicalPosition last_position_;
  PhysicalSize last_size_;
  // X11 carries out a move or resize later: the window manager answers the request, and an
  // unmapped window keeps its old X geometry until it is mapped. Until the window reports what was
  // asked for, geometry queries answer the request, so a caller that moves and then reads (the
  // dock's nudge, the re-dock check) does not act on the old place and undo the move.
  std::optional<PhysicalPosition> requested_position_;
  std::optional<PhysicalSize> requested_size_;
  std::chrono::steady_clock::time_point requested_at_;
  // Where the window was when it was last hidden, for the next show.
  std::optional<PhysicalPosition> position_when_hidden_;
  bool geometry_known_ = false;
  bool focus_on_map_ = true;
  std::uint64_t xid_ = 0;
  // The mirror is written on the main thread and read from any thread.
  mutable std::mutex mirror_mutex_;
  WindowMirror mirror_;
  // The address the window's first page was loaded from: the page loaded again when the view
  // holds no document to reload.
  std::string start_address_;
  // When the page comes back after it ended; the timer (main-thread source, 0 when none) ends a
  // wait it asked for: a pause before a load, or the time a load has to draw its page.
  PageReturn page_return_;
  guint page_return_timer_ = 0;
  // Counts the loads the window asks for and the ends of its page, so that an answer about a load
  // that is no longer the current one is dropped.
  std::uint64_t page_turns_ = 0;
  // The web process the view runs in, as far as the shell knows: a view made related to another
  // takes that one's number, and each view takes a new one at each end of its process. After an
  // end WebKitGTK may put two views' pages in one process again, which the shell cannot see: two
  // numbers need not be two processes.
  std::uint64_t web_process_ = 0;
  bool traced_first_script_ = false;
  bool traced_shown_ = false;
  bool traced_content_ = false;
};

}  // namespace shell::gtk
