#include "shell/gtk/gtk_window.h"

#include <cmath>

#include "shell/gtk/context_menu.h"
#include "shell/gtk/outside_drag_capture.h"
#include "shell/gtk/monitors.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/software_gl.h"
#include "shell/gtk/startup_trace.h"
#include "shell/gtk/x11_queries.h"
#include "shell/random_bytes.h"

// Xlib last: it defines macros (None, Status, Bool) that other headers must not see.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace shell::gtk {

namespace {

constexpr const char* kGoneError = "the window has been destroyed";

// The address a window starts at: a path under our origin, or an address of our origin itself.
base::Result<std::string> start_address(const std::string& url) {
  if (url.find("://") != std::string::npos) {
    if (!is_page_origin_address(url)) return base::make_error("window url `" + url + "` is not a page of our origin");
    return url;
  }
  if (!url.empty() && url.front() == '/') return std::string(kPageOrigin) + url;
  return std::string(kPageOrigin) + "/" + url;
}

Display* xdisplay_of(GtkWidget* widget) { return gdk_x11_display_get_xdisplay(gtk_widget_get_display(widget)); }

// Every window shows a page of our own origin, so all of them can share one web process: a view
// made related to another shares its web process, where a view of its own would start a second
// one (about 70 MiB more). The related view must keep its data in the same store (both ephemeral or
// neither); each view keeps its own settings and content manager, given at construction.
GtkShellWindow* window_to_share_process_with(const Shell& shell, bool ephemeral) {
  for (const auto& [label, window] : shell.windows) {
    WebKitWebView* view = window->web_view();
    if (view && webkit_web_view_is_ephemeral(view) == (ephemeral ? TRUE : FALSE)) return window.get();
  }
  return nullptr;
}

// How long the pages asked about a stalled load have to answer before its web process is ended:
// a page only has to run a one-line script, which a live one does within a second even on a busy
// machine, and the wait is short against the time the load had to draw (`PageReturn::kDrawWithin`).
constexpr guint kPageAnswerWithinMs = 10000;

// Runs `work` once on the main thread after `ms`.
void run_after(guint ms, std::function<void()> work) {
  using Work = std::function<void()>;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

GdkPixbuf* pixbuf_of(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

GtkShellWindow::GtkShellWindow(std::shared_ptr<Shell> shell, const WindowConfig& config, std::string command_key)
    : shell_(std::move(shell)), label_(config.label), command_key_(std::move(command_key)) {}

GtkShellWindow::~GtkShellWindow() = default;

base::Result<std::shared_ptr<GtkShellWindow>> GtkShellWindow::create(std::shared_ptr<Shell> shell,
                                                               const WindowConfig& config) {
  if (config.label.empty()) return base::make_error("a window label must not be empty");
  if (shell->windows.count(config.label) != 0) {
    return base::make_error("a webview with label `" + config.label + "` already exists");
  }
  auto address = start_address(config.url);
  if (!address) return std::move(address).take_error();
  auto key = random_hex(16);
  if (!key) return std::move(key).take_error();
  std::shared_ptr<GtkShellWindow> window(new GtkShellWindow(shell, config, std::move(key).value()));
  // The shell owns the watch, so its listener never outlives the shell.
  Shell* watched = shell.get();
  shell->stacking_watch.start(
      [watched](const std::vector<std::uint64_t>& stacking) { report_stacking(*watched, stacking); });
  shell->windows[config.label] = window;
  window->start_address_ = std::move(address).value();
  window->build(config);
  webkit_web_view_load_uri(window->view_, window->start_address_.c_str());
  // A window created hidden is shown by its page: until then it is owed that page.
  window->page_return_.kept_hidden_for_page(!config.visible);
  window->carry_out(window->page_return_.loading(std::chrono::steady_clock::now()));
  if (config.visible) {
    gtk_widget_show_all(window->window_);
    if (config.focus) gtk_window_present(GTK_WINDOW(window->window_));
    if (window->always_on_top_) gtk_window_set_keep_above(GTK_WINDOW(window->window_), TRUE);
  }
  return window;
}

void GtkShellWindow::build(const WindowConfig& config) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(std::lround(config.width)),
                              static_cast<int>(std::lround(config.height)));
  resizable_ = config.resizable;
  // GTK sizes a window it may not resize by its web view's natural size, which never shrinks, so
  // the program could not make such a window narrower. Every GTK window stays resizable; one the
  // user may not resize gets a minimum and maximum of its current size instead.
  gtk_window_set_resizable(window, TRUE);
  if (!config.resizable) {
    fix_size(static_cast<int>(std::lround(config.width)), static_cast<int>(std::lround(config.height)));
  }
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_accept_focus(window, config.focusable);
  gtk_window_set_focus_on_map(window, config.focus);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  always_on_top_ = config.always_on_top;
  focus_on_map_ = config.focus;
  if (config.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (config.x && config.y) {
    gtk_window_move(window, static_cast<int>(std::lround(*config.x)), static_cast<int>(std::lround(*config.y)));
  }
  transparent_ = config.transparent;
  if (transparent_) {
    // The visual must be chosen before the window is realized.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
      gtk_widget_set_visual(window_, visual);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
  }
  if (GdkPixbuf* icon = pixbuf_of(shell_->default_window_icon)) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }

  // One content manager per window: the bridge script carries the window's label, so each page
  // knows its window before its first script runs. Storage belongs to the shared web context.
  content_ = webkit_user_content_manager_new();
  std::string bridge = shell_->host->bridge_script(label_, command_key_);
  const std::string page_addresses = std::string(kPageOrigin) + "/*";
  const char* allowed[] = {page_addresses.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  if (shell_->gl_in_software) {
    WebKitUserStyleSheet* styles = webkit_user_style_sheet_new(kSoftwareGlStyles, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                               WEBKIT_USER_STYLE_LEVEL_USER, allowed, nullptr);
    webkit_user_content_manager_add_style_sheet(content_, styles);
    webkit_user_style_sheet_unref(styles);
  }
  if (startup_tracing()) trace_first_script();

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config.devtools);
  // window.open must reach the navigation policy, which hands the address to the system's handler
  // and never makes a web view.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // This window is not yet among the shell's windows with a view, so it cannot pick itself.
  GtkShellWindow* sharing = window_to_share_process_with(*shell_, config.incognito);
  WebKitWebView* related = sharing ? sharing->view_ : nullptr;
  web_process_ = sharing ? sharing->web_process_ : ++shell_->web_processes;
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_->context, "related-view", related,
                                       "user-content-manager", content_, "settings", settings, "is-ephemeral",
                                       config.incognito, "is-controlled-by-automation", shell_->automation, nullptr));
  g_object_unref(settings);
  shell_->view_labels[view_] = label_;
  // A document that has drawn its first frames also ends its load's watch.
  cover_.attach(view_, content_, allowed, label_, [this] { page_return_.drawn(); });
  apply_background();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_change), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_map_change), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_factor), this);
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
  if (startup_tracing()) {
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       auto* self = static_cast<GtkShellWindow*>(data);
                       if (!self->traced_shown_) trace_startup("window-shown", self->label_);
                       self->traced_shown_ = true;
                       return FALSE;
                     }),
                     this);
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  capture_outside_drags(view_, shell_, label_);
  keep_editing_menu_only(view_);

  // A hidden window still gets its native window, so its handle can be asked for at once.
  gtk_widget_realize(window_);
  if (GdkWindow* gdk_window = gtk_widget_get_window(window_)) {
    xid_ = gdk_x11_window_get_xid(gdk_window);
    shell_->own_windows_cursor.add_window(xid_);
    int functions = GDK_FUNC_MOVE;
    if (config.resizable) functions |= GDK_FUNC_RESIZE;
    if (config.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (config.closable) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gdk_window, static_cast<GdkWMFunction>(functions));
  }
}

void GtkShellWindow::fix_size(int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void GtkShellWindow::trace_first_script() {
  // A script of our own just before the page's first one reports when the page starts running.
  webkit_user_content_manager_register_script_message_handler(content_, "ombreluteStartup");
  g_signal_connect(content_, "script-message-received::ombreluteStartup",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
                     auto* self = static_cast<GtkShellWindow*>(data);
                     if (!self->traced_first_script_) trace_startup("first-script", self->label_);
                     self->traced_first_script_ = true;
                   }),
                   this);
  const std::string page_addresses = std::string(kPageOrigin) + "/*";
  const char* allowed[] = {page_addresses.c_str(), nullptr};
  WebKitUserScript* probe = webkit_user_script_new(
      "window.webkit.messageHandlers.ombreluteStartup.postMessage(0);", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content_, probe);
  webkit_user_script_unref(probe);

  // And when its content first reaches the screen: the frame after the first one in which the
  // window is visible and the page shows any text (frames do not come while the window is hidden).
  webkit_user_content_manager_register_script_message_handler(content_, "ombreluteContent");
  g_signal_connect(content_, "script-message-received::ombreluteContent",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
                     auto* self = static_cast<GtkShellWindow*>(data);
                     if (!self->traced_content_) trace_startup("content-shown", self->label_);
                     self->traced_content_ = true;
                   }),
                   this);
  WebKitUserScript* content_probe = webkit_user_script_new(
      "(function look() { requestAnimationFrame(function () {"
      " if (document.visibilityState === 'visible' && document.body && document.body.innerText.trim())"
      " requestAnimationFrame(function () { window.webkit.messageHandlers.ombreluteContent.postMessage(0); });"
      " else look(); }); })();",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allowed, nullptr);
  webkit_user_content_manager_add_script(content_, content_probe);
  webkit_user_script_unref(content_probe);
}

void GtkShellWindow::apply_background() {
  GdkRGBA color{1, 1, 1, 1};
  if (background_) {
    color = GdkRGBA{background_->r / 255.0, background_->g / 255.0, background_->b / 255.0, background_->a / 255.0};
  } else if (transparent_) {
    color = GdkRGBA{0, 0, 0, 0};
  }
  webkit_web_view_set_background_color(view_, &color);
  cover_.set_color(color);
}

void GtkShellWindow::report(WindowEvent event) {
  if (shell_->host) shell_->host->on_window_event(label_, std::move(event));
}

template <typename T>
base::Result<T> GtkShellWindow::on_window(std::function<base::Result<T>(GtkShellWindow&)> work) {
  auto self = shared_from_this();
  return shell_->main_thread.call<T>([self, work = std::move(work)]() -> base::Result<T> {
    if (!self->window_) return base::make_error(kGoneError);
    return work(*self);
  });
}

base::Result<void> GtkShellWindow::act(std::function<void(GtkShellWindow&)> work) {
  return on_window<void>([work = std::move(work)](GtkShellWindow& self) -> base::Result<void> {
    work(self);
    return {};
  });
}

// ---- Window events -------------------------------------------------------------------------

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto self = static_cast<GtkShellWindow*>(data)->shared_from_this();
  // The handler decides while it runs; a later call of prevent_close has nothing left to keep.
  auto prevented = std::make_shared<std::atomic<bool>>(false);
  WindowEvent event;
  event.kind = WindowEventKind::close_requested;
  event.prevent_close = [prevented] { prevented->store(true); };
  self->report(std::move(event));
  return prevented->load() ? TRUE : FALSE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto self = static_cast<GtkShellWindow*>(data)->shared_from_this();
  self->stop_page_return_timer();
  self->page_->end();
  self->shell_->view_labels.erase(self->view_);
  self->shell_->own_windows_cursor.remove_window(self->xid_);
  self->forget_widgets();
  {
    std::lock_guard lock(self->mirror_mutex_);
    self->mirror_.visible = false;
  }
  WindowEvent event;
  event.kind = WindowEventKind::destroyed;
  self->report(std::move(event));
  self->shell_->windows.erase(self->label_);
}

void GtkShellWindow::forget_widgets() {
  // The handlers hold a plain pointer to this object: none may run once the widgets are gone.
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
  if (content_) g_signal_handlers_disconnect_by_data(content_, this);
  if (content_) g_object_unref(content_);
  content_ = nullptr;
  view_ = nullptr;
  window_ = nullptr;
}

gboolean GtkShellWindow::on_focus_change(GtkWidget*, GdkEventFocus* focus, gpointer data) {
  WindowEvent event;
  event.kind = WindowEventKind::focused;
  event.focused = focus->in != 0;
  static_cast<GtkShellWindow*>(data)->report(std::move(event));
  return FALSE;
}

gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  bool was_minimized = self->minimized_;
  self->minimized_ = (state->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  self->refresh_mirror();
  self->drawing_changed();
  if (self->minimized_ != was_minimized && self->geometry_known_) {
    // X11 minimizes a window without moving or resizing it; the shell reports the change as a
    // resize, as the platforms that shrink a minimized window do, so that handlers of moves and
    // resizes see the minimized state.
    WindowEvent event;
    event.kind = WindowEventKind::resized;
    event.size = self->last_size_;
    self->report(std::move(event));
  }
  return FALSE;
}

gboolean GtkShellWindow::on_map_change(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->x_mapped_ = event->type == GDK_MAP;
  // Once shown, by its page or by anyone, a window hidden again has been put away.
  if (self->x_mapped_) self->page_return_.kept_hidden_for_page(false);
  self->refresh_mirror();
  self->drawing_changed();
  return FALSE;
}

bool GtkShellWindow::can_draw() const {
  return window_ && gtk_widget_get_mapped(window_) && x_mapped_ && !minimized_;
}

void GtkShellWindow::drawing_changed() {
  const bool now = can_draw();
  if (now == could_draw_) return;
  could_draw_ = now;
  if (now) page_return_due(true);
}

void GtkShellWindow::refresh_mirror() {
  if (!window_) return;
  bool visible = gtk_widget_get_visible(window_) != 0;
  std::lock_guard lock(mirror_mutex_);
  mirror_.visible = visible;
  mirror_.minimized = minimized_;
}

WindowMirror GtkShellWindow::mirror() const {
  std::lock_guard lock(mirror_mutex_);
  return mirror_;
}

void GtkShellWindow::report_stacking(Shell& shell, const std::vector<std::uint64_t>& stacking) {
  std::vector<std::shared_ptr<GtkShellWindow>> listed;
  for (std::uint64_t id : stacking) {
    for (const auto& [label, window] : shell.windows) {
      if (window->window_ && window->xid_ == id) listed.push_back(window);
    }
  }
  std::vector<std::string> labels;
  for (const auto& window : listed) labels.push_back(window->label_);
  for (const auto& window : listed) {
    WindowEvent event;
    event.kind = WindowEventKind::restacked;
    event.stacking = labels;
    window->report(std::move(event));
  }
}

void GtkShellWindow::on_scale_factor(GObject*, GParamSpec*, gpointer data) {
  // A kept rectangle is in physical pixels; its shape in GDK's units changes with the scale.
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->cursor_kept_on_) self->apply_input_shape();
  WindowEvent event;
  event.kind = WindowEventKind::scale_factor_changed;
  static_cast<GtkShellWindow*>(data)->report(std::move(event));
}

// ---- Navigation ----------------------------------------------------------------------------

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* self = static_cast<GtkShellWindow*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = uri ? uri : "";
  switch (judge_navigation(address, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    case NavigationVerdict::allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationVerdict::open_externally:
      webkit_policy_decision_ignore(decision);
      // The open pattern decides; an address it refuses is dropped, as the page asked for nothing
      // it could be told about.
      (void)self->shell_->open_externally(address);
      break;
  }
  return TRUE;
}

GtkWidget* GtkShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // window.open asks here (link targets ask decide-policy): the address goes to the system's
  // handler, and the page never gets a web view of its own.
  auto* self = static_cast<GtkShellWindow*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && judge_navigation(uri, true) == NavigationVerdict::open_externally) {
    (void)self->shell_->open_externally(uri);
  }
  return nullptr;
}

void GtkShellWindow::on_view_close(WebKitWebView*, gpointer data) {
  // An automation session closing its browsing context. A page's own window.close() never gets
  // here: the bridge turns it into a close request (page_bridge.js).
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->window_) gtk_widget_destroy(self->window_);
}

void GtkShellWindow::end_page() {
  page_->end();
  page_ = std::make_shared<PageLife>();
  cover_.cover();
}

// A committed load replaces the document (a reload too). The old document's requests reach us
// before the commit and the new one's after it: both come from the page's web process, in order.
void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (event == WEBKIT_LOAD_STARTED) self->page_return_.started();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  self->end_page();
  self->page_return_.committed();
}

gboolean GtkShellWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // Only a load the window made leaves it without a page when it fails. A load cancelled by the
  // next one goes on in that one.
  if (!self->page_return_.loading() || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return FALSE;
  }
  g_warning("the page of window \"%s\" failed to load again: %s", self->label_.c_str(), error ? error->message : "");
  self->bring_page_back("load failed");
  // No error page: the cover keeps the window empty until its page draws.
  return TRUE;
}

void GtkShellWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                               gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->end_page();
  // Each window whose page was in the process brings its own back. The view takes a new number:
  // WebKitGTK may run its next page alone or in one process with another view's, and the shell
  // cannot tell, so it knows of no view sharing it until a view is made related to this one. Only
  // the program itself ends a web process by the API: a load that stalled, once no page asked
  // about it has answered.
  self->web_process_ = ++self->shell_->web_processes;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API  ? "ended for a stalled load"
                                                                      : "crash";
  self->bring_page_back(why);
}

void GtkShellWindow::bring_page_back(const char* why) {
  ++page_turns_;
  PageReturn::Plan plan = page_return_.ended(std::chrono::steady_clock::now(), can_draw());
  const char* label = label_.c_str();
  switch (plan.step) {
    case PageReturn::Step::wait:
      g_warning("the page of window \"%s\" ended again right after a reload (%s, %u in a row); it is loaded again in %lld s",
                label, why, plan.quick_ends, static_cast<long long>(plan.pause.count() / 1000));
      break;
    case PageReturn::Step::wait_for_show:
      // A page starts by showing its window (the panel's readiness, the board's first show), so
      // an end shows no window the user put away, and a window that cannot draw would commit a
      // page that never draws.
      g_warning("the page of window \"%s\" ended (%s); it is loaded again when the window can draw", label, why);
      break;
    default:
      g_warning("the page of window \"%s\" ended (%s); it is loaded again", label, why);
      break;
  }
  carry_out(plan);
}

void GtkShellWindow::carry_out(const PageReturn::Plan& plan) {
  if (!view_) return;
  switch (plan.step) {
    case PageReturn::Step::load_now:
      load_page_again();
      break;
    case PageReturn::Step::wait: {
      stop_page_return_timer();
      // The source holds the window weakly, so it never reaches a window that has gone.
      auto* weak = new std::weak_ptr<GtkShellWindow>(weak_from_this());
      page_return_timer_ = g_timeout_add_full(
          G_PRIORITY_DEFAULT, static_cast<guint>(plan.pause.count()), on_page_return_timer, weak,
          [](gpointer data) { delete static_cast<std::weak_ptr<GtkShellWindow>*>(data); });
      break;
    }
    case PageReturn::Step::end_web_process:
      end_stalled_load(plan);
      break;
    case PageReturn::Step::wait_for_show:
      // Nothing is due before the window can draw: a wait asked for earlier has nothing left to end.
      stop_page_return_timer();
      break;
    case PageReturn::Step::nothing:
      break;
  }
}

void GtkShellWindow::end_stalled_load(const PageReturn::Plan& plan) {
  const char* stage = plan.stage == PageReturn::Stage::asked     ? "did not reach its web process"
                      : plan.stage == PageReturn::Stage::started ? "did not commit"
                      : plan.ask_page                            ? "did not show its window"
                                                                 : "did not draw";
  const std::string stalled = "the page of window \"" + label_ + "\" " + stage + " in " +
                              std::to_string(plan.had.count() / 1000) + " s";
  auto sharing = sharing_web_process();
  if (sharing.empty() && !plan.ask_page) return end_web_process(stalled);
  // Ending the process would end the pages of other windows in it too, and the page itself may
  // be one still starting in its hidden window. That page, and each other window's page that has
  // drawn and that the shell knows shares the process, is asked to run a script (a page not drawn
  // yet, or one WebKitGTK put in the process after an end, is not asked, and ends with it): an
  // answer of the page shows that it runs; one of another page, that the process runs and only
  // this window's load is stuck. No answer in time: the process is ended.
  enum class Answer { none, own, sharing };
  auto decided = std::make_shared<bool>(false);
  auto decide = [weak = weak_from_this(), decided, stalled, turn = page_turns_](Answer answer) {
    auto self = weak.lock();
    if (*decided || !self || !self->view_ || self->page_turns_ != turn) return;
    *decided = true;
    switch (answer) {
      case Answer::none:
        return self->end_web_process(stalled);
      case Answer::own:
        g_warning("%s; its page still runs, so it has its time again", stalled.c_str());
        return self->carry_out(self->page_return_.still_runs(std::chrono::steady_clock::now()));
      case Answer::sharing:
        g_warning("%s; a live page sharing its web process answers, so it alone is loaded again", stalled.c_str());
        webkit_web_view_stop_loading(self->view_);
        return self->bring_page_back("load stalled");
    }
  };
  auto ask = [](GtkShellWindow& window, std::function<void()> answered) {
    window.eval_answering("true", [answered = std::move(answered)](base::Result<bool> answer) {
      if (answer.ok() && answer.value()) answered();
    });
  };
  if (plan.ask_page) ask(*this, [decide] { decide(Answer::own); });
  for (const auto& window : sharing) ask(*window, [decide] { decide(Answer::sharing); });
  run_after(kPageAnswerWithinMs, [decide] { decide(Answer::none); });
}

std::vector<std::shared_ptr<GtkShellWindow>> GtkShellWindow::sharing_web_process() const {
  std::vector<std::shared_ptr<GtkShellWindow>> sharing;
  for (const auto& [label, window] : shell_->windows) {
    if (window.get() != this && window->view_ && window->web_process_ == web_process_ && window->page_return_.lives()) {
      sharing.push_back(window);
    }
  }
  return sharing;
}

void GtkShellWindow::end_web_process(const std::string& stalled) {
  g_warning("%s; its web process is ended", stalled.c_str());
  // The end reaches every window of the web process before this call returns, this one included.
  webkit_web_view_terminate_web_process(view_);
  // Should the engine report no end (a web process that never finished starting), the page still
  // comes back.
  if (!page_return_.owed()) bring_page_back("load stalled");
}

gboolean GtkShellWindow::on_page_return_timer(gpointer data) {
  auto self = static_cast<std::weak_ptr<GtkShellWindow>*>(data)->lock();
  if (!self) return G_SOURCE_REMOVE;
  // This source ends with this call.
  self->page_return_timer_ = 0;
  self->page_return_due(false);
  return G_SOURCE_REMOVE;
}

void GtkShellWindow::page_return_due(bool by_show) {
  if (!window_) return;
  const auto now = std::chrono::steady_clock::now();
  PageReturn::Plan plan = by_show ? page_return_.shown(now) : page_return_.due(now, can_draw());
  if (plan.step == PageReturn::Step::wait_for_show) {
    g_warning("the page of window \"%s\" is loaded again when the window can draw", label_.c_str());
  }
  carry_out(plan);
}

void GtkShellWindow::stop_page_return_timer() {
  if (page_return_timer_ != 0) g_source_remove(page_return_timer_);
  page_return_timer_ = 0;
}

void GtkShellWindow::load_page_again() {
  stop_page_return_timer();
  ++page_turns_;
  PageReturn::Plan plan = page_return_.loading(std::chrono::steady_clock::now());
  g_warning("the page of window \"%s\" is loaded again (try %u)", label_.c_str(), plan.attempt);
  // A view whose web process ended before its first document committed has nothing to reload.
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view_);
  if (history && webkit_back_forward_list_get_current_item(history)) {
    webkit_web_view_reload(view_);
  } else {
    webkit_web_view_load_uri(view_, start_address_.c_str());
  }
  // The load's watch until its page draws.
  carry_out(plan);
}

// ---- Window operations ---------------------------------------------------------------------

void GtkShellWindow::request_place_before_map() {
  // Shown again, a window goes where the window manager puts it unless it asks for a place:
  // ask for the one it was last asked to take, or else the one it had when it was hidden.
  if (gtk_widget_get_mapped(window_)) return;
  auto place = requested_position_ ? requested_position_ : position_when_hidden_;
  if (!place) return;
  requested_position_ = place;
  requested_at_ = std::chrono::steady_clock::now();
  int scale = gtk_widget_get_scale_factor(window_);
  gtk_window_move(GTK_WINDOW(window_), place->x / scale, place->y / scale);
}

base::Result<void> GtkShellWindow::show() {
  return act([](GtkShellWindow& self) {
    self.request_place_before_map();
    gtk_widget_show_all(self.window_);
    // Keep-above is lost when a window is hidden; set it again on every show.
    if (self.always_on_top_) gtk_window_set_keep_above(GTK_WINDOW(self.window_), TRUE);
    self.refresh_mirror();
  });
}

base::Result<void> GtkShellWindow::show_without_focus() {
  return act([](GtkShellWindow& self) {
    self.restore_from_minimized();
    if (!gtk_widget_get_visible(self.window_)) {
      // Mapped without focus: GTK marks the window's user time 0, which tells the window manager
      // not to activate it.
      GtkWindow* window = GTK_WINDOW(self.window_);
      gtk_window_set_focus_on_map(window, FALSE);
      self.request_place_before_map();
      gtk_widget_show_all(self.window_);
      gtk_window_set_focus_on_map(window, self.focus_on_map_);
    }
    if (self.always_on_top_) gtk_window_set_keep_above(GTK_WINDOW(self.window_), TRUE);
    self.refresh_mirror();
  });
}

void GtkShellWindow::restore_from_minimized() {
  if (!minimized_ || xid_ == 0) return;
  // GTK's deiconify maps the iconic window again, and the window manager activates a window that
  // asks to be mapped. The ICCCM request to change to the normal state restores it and leaves
  // the focus where it is; callers that want the focus ask for it.
  Display* display = xdisplay_of(window_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid_;
  event.xclient.message_type = XInternAtom(display, "WM_CHANGE_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = NormalState;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

base::Result<void> GtkShellWindow::hide() {
  auto place = outer_position();
  return act([place = place ? std::optional<PhysicalPosition>(place.value()) : std::nullopt](GtkShellWindow& self) {
    // Once hidden, the X window may be handed back to the root at another place; remember this one.
    if (gtk_widget_get_mapped(self.window_) && place) self.position_when_hidden_ = place;
    gtk_widget_hide(self.window_);
    self.refresh_mirror();
  });
}

base::Result<void> GtkShellWindow::set_focus() {
  return act([](GtkShellWindow& self) {
    // Presenting a hidden window would map it, and a window is shown only by being asked to show
    // (the panel only once its page is ready): a hidden window takes the focus when it is shown.
    if (!gtk_widget_get_visible(self.window_)) return;
    gtk_window_present(GTK_WINDOW(self.window_));
  });
}

base::Result<void> GtkShellWindow::minimize() {
  return act([](GtkShellWindow& self) { gtk_window_iconify(GTK_WINDOW(self.window_)); });
}

base::Result<void> GtkShellWindow::unminimize() {
  return act([](GtkShellWindow& self) { self.restore_from_minimized(); });
}

base::Result<void> GtkShellWindow::maximize() {
  return act([](GtkShellWindow& self) { gtk_window_maximize(GTK_WINDOW(self.window_)); });
}

base::Result<void> GtkShellWindow::unmaximize() {
  return act([](GtkShellWindow& self) { gtk_window_unmaximize(GTK_WINDOW(self.window_)); });
}

base::Result<void> GtkShellWindow::close() {
  return act([](GtkShellWindow& self) { gtk_window_close(GTK_WINDOW(self.window_)); });
}

base::Result<void> GtkShellWindow::destroy() {
  return act([](GtkShellWindow& self) { gtk_widget_destroy(self.window_); });
}

base::Result<void> GtkShellWindow::start_dragging() {
  return act([](GtkShellWindow& self) {
    GdkDisplay* display = gtk_widget_get_display(self.window_);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    // The page's press need not be one the X server holds (a synthetic event, or a button let go
    // since): a move started without the first button held would never see its release, and the
    // window manager would keep the window in a move that later maximize and restore requests
    // fall into. Without that button held nothing is started.
    int x = 0;
    int y = 0;
    GdkModifierType held = static_cast<GdkModifierType>(0);
    gdk_window_get_device_position(gdk_screen_get_root_window(gtk_widget_get_screen(self.window_)), pointer, &x, &y,
                                   &held);
    if ((held & GDK_BUTTON1_MASK) == 0) return;
    gtk_window_begin_move_drag(GTK_WINDOW(self.window_), 1, x, y, gtk_get_current_event_time());
  });
}

base::Result<void> GtkShellWindow::repaint() {
  return act([](GtkShellWindow& self) { gtk_widget_queue_draw(self.window_); });
}

base::Result<void> GtkShellWindow::load_owed_page() {
  return act([](GtkShellWindow& self) {
    if (self.page_return_.owed()) self.load_page_again();
  });
}

base::Result<bool> GtkShellWindow::is_visible() {
  return on_window<bool>([](GtkShellWindow& self) -> base::Result<bool> { return gtk_widget_get_visible(self.window_) != 0; });
}

base::Result<bool> GtkShellWindow::is_minimized() {
  return on_window<bool>([](GtkShellWindow& self) -> base::Result<bool> { return self.minimized_; });
}

base::Result<bool> GtkShellWindow::is_maximized() {
  return on_window<bool>(
      [](GtkShellWindow& self) -> base::Result<bool> { return gtk_window_is_maximized(GTK_WINDOW(self.window_)) != 0; });
}

base::Result<bool> GtkShellWindow::is_focused() {
  return on_window<bool>(
      [](GtkShellWindow& self) -> base::Result<bool> { return gtk_window_has_toplevel_focus(GTK_WINDOW(self.window_)) != 0; });
}

base::Result<bool> GtkShellWindow::is_decorated() {
  return on_window<bool>(
      [](GtkShellWindow& self) -> base::Result<bool> { return gtk_window_get_decorated(GTK_WINDOW(self.window_)) != 0; });
}

base::Result<bool> GtkShellWindow::is_resizable() {
  return on_window<bool>([](GtkShellWindow& self) -> base::Result<bool> { return self.resizable_; });
}

base::Result<bool> GtkShellWindow::is_always_on_top() {
  return on_window<bool>([](GtkShellWindow& self) -> base::Result<bool> { return self.always_on_top_; });
}

base::Result<void> GtkShellWindow::set_always_on_top(bool on) {
  return act([on](GtkShellWindow& self) {
    self.always_on_top_ = on;
    gtk_window_set_keep_above(GTK_WINDOW(self.window_), on);
    // Pinning a window on top puts it at the top of the pinned windows, above one pinned before.
    // Window managers may instead slip a window that joins the layer in below its focused window.
    if (on && gtk_widget_get_mapped(self.window_)) gdk_window_raise(gtk_widget_get_window(self.window_));
  });
}

base::Result<void> GtkShellWindow::set_decorations(bool on) {
  return act([on](GtkShellWindow& self) { gtk_window_set_decorated(GTK_WINDOW(self.window_), on); });
}

base::Result<void> GtkShellWindow::set_shadow(bool) {
  // X11 window managers draw no shadow of their own around an undecorated window.
  return act([](GtkShellWindow&) {});
}

base::Result<void> GtkShellWindow::set_skip_taskbar(bool on) {
  return act([on](GtkShellWindow& self) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(self.window_), on);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(self.window_), on);
  });
}

base::Result<void> GtkShellWindow::set_ignore_cursor_events(bool ignore) {
  return act([ignore](GtkShellWindow& self) {
    self.ignore_cursor_ = ignore;
    self.cursor_kept_on_.reset();
    self.apply_input_shape();
  });
}

base::Result<void> GtkShellWindow::set_ignore_cursor_events_except(WindowRect keep) {
  return act([keep](GtkShellWindow& self) {
    self.ignore_cursor_ = true;
    self.cursor_kept_on_ = keep;
    self.apply_input_shape();
  });
}

base::Result<void> GtkShellWindow::set_background_color(std::optional<Rgba> color) {
  return act([color](GtkShellWindow& self) {
    self.background_ = color;
    self.apply_background();
  });
}

base::Result<void> GtkShellWindow::set_icon(const Image& icon) {
  return on_window<void>([icon](GtkShellWindow& self) -> base::Result<void> {
    GdkPixbuf* pixbuf = pixbuf_of(icon);
    if (!pixbuf) return base::make_error("invalid icon: the pixel data does not match its size");
    gtk_window_set_icon(GTK_WINDOW(self.window_), pixbuf);
    g_object_unref(pixbuf);
    return {};
  });
}

// ---- Geometry in physical pixels -------------------------------------------------------------
//
// GDK works in logical pixels, whole multiples of its (whole-number) scale factor, and rounds
// physical values that are not; Xlib gives and takes the exact physical ones.

namespace {

::Window xid_of(GtkWidget* widget) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  return gdk_window ? gdk_x11_window_get_xid(gdk_window) : 0;
}

// The frame's extents around the client area, in physical pixels (zero without a frame).
GdkRectangle frame_margins(GtkWidget* widget) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  // An unmapped window has no frame yet, and its frame extents are meaningless.
  if (!gtk_widget_get_mapped(widget)) return GdkRectangle{};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  int scale = gdk_window_get_scale_factor(gdk_window);
  return GdkRectangle{(x - frame.x) * scale, (y - frame.y) * scale,
                      (frame.width - gdk_window_get_width(gdk_window)) * scale,
                      (frame.height - gdk_window_get_height(gdk_window)) * scale};
}

}  // namespace

// The X server routes every pointer event by the window's input shape: outside it the event goes
// to the window below, and crossing into it sends the window its enter and motion events at once.
void GtkShellWindow::apply_input_shape() {
  GdkWindow* gdk_window = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (!gdk_window) return;
  if (!ignore_cursor_) {
    gdk_window_input_shape_combine_region(gdk_window, nullptr, 0, 0);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  if (cursor_kept_on_) {
    GdkRectangle margins = frame_margins(window_);
    ShapeRect shape = input_shape_rect(*cursor_kept_on_, PhysicalPosition{margins.x, margins.y},
                                       gdk_window_get_scale_factor(gdk_window));
    cairo_rectangle_int_t rect{shape.x, shape.y, shape.width, shape.height};
    if (shape.width > 0 && shape.height > 0) cairo_region_union_rectangle(region, &rect);
  }
  gdk_window_input_shape_combine_region(gdk_window, region, 0, 0);
  cairo_region_destroy(region);
}

void GtkShellWindow::on_realize(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->ignore_cursor_) self->apply_input_shape();
}

base::Result<void> GtkShellWindow::set_position(PhysicalPosition position) {
  return act([position](GtkShellWindow& self) {
    self.requested_position_ = position;
    self.requested_at_ = std::chrono::steady_clock::now();
    int scale = gtk_widget_get_scale_factor(self.window_);
    gtk_window_move(GTK_WINDOW(self.window_), position.x / scale, position.y / scale);
    if ((position.x % scale != 0 || position.y % scale != 0) && gtk_widget_get_realized(self.window_)) {
      XMoveWindow(xdisplay_of(self.window_), xid_of(self.window_), position.x, position.y);
    }
  });
}

base::Result<void> GtkShellWindow::set_size(PhysicalSize size) {
  return act([size](GtkShellWindow& self) {
    self.requested_size_ = size;
    self.requested_at_ = std::chrono::steady_clock::now();
    int scale = gtk_widget_get_scale_factor(self.window_);
    int width = static_cast<int>(size.width) / scale;
    int height = static_cast<int>(size.height) / scale;
    if (!self.resizable_) self.fix_size(std::max(width, 1), std::max(height, 1));
    gtk_window_resize(GTK_WINDOW(self.window_), std::max(width, 1), std::max(height, 1));
    if ((size.width % scale != 0 || size.height % scale != 0) && gtk_widget_get_realized(self.window_)) {
      XResizeWindow(xdisplay_of(self.window_), xid_of(self.window_), size.width, size.height);
    }
  });
}

namespace {

// The geometry X11 has carried out so far, in physical pixels.
base::Result<PhysicalPosition> x11_inner_position(GtkWidget* window) {
  ::Window xid = xid_of(window);
  if (!xid) return base::make_error("the window has no native window yet");
  Display* display = xdisplay_of(window);
  int x = 0;
  int y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return PhysicalPosition{x, y};
}

base::Result<PhysicalSize> x11_inner_size(GtkWidget* window) {
  ::Window xid = xid_of(window);
  if (!xid) return base::make_error("the window has no native window yet");
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(xdisplay_of(window), xid, &attributes)) {
    return base::make_error("the window's size is not available");
  }
  return PhysicalSize{static_cast<std::uint32_t>(attributes.width), static_cast<std::uint32_t>(attributes.height)};
}

// How long a mapped window's request is taken as pending; a window manager that places the
// window elsewhere has answered well within it.
constexpr std::chrono::milliseconds kRequestSettleTime{1000};

}  // namespace

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  auto inner = x11_inner_position(self->window_);
  auto size = x11_inner_size(self->window_);
  if (!inner || !size) return FALSE;
  GdkRectangle margins = frame_margins(self->window_);
  base::Result<PhysicalPosition> position = PhysicalPosition{inner.value().x - margins.x, inner.value().y - margins.y};
  // A request X11 has carried out is no longer pending.
  if (self->requested_position_ && *self->requested_position_ == position.value()) self->requested_position_.reset();
  if (self->requested_size_ && *self->requested_size_ == size.value()) self->requested_size_.reset();
  bool first = !self->geometry_known_;
  self->geometry_known_ = true;
  {
    std::lock_guard lock(self->mirror_mutex_);
    self->mirror_.position = position.value();
    self->mirror_.size = PhysicalSize{size.value().width + static_cast<std::uint32_t>(std::max(margins.width, 0)),
                                      size.value().height + static_cast<std::uint32_t>(std::max(margins.height, 0))};
  }
  if (first || !(position.value() == self->last_position_)) {
    self->last_position_ = position.value();
    WindowEvent event;
    event.kind = WindowEventKind::moved;
    event.position = position.value();
    self->report(std::move(event));
  }
  if (first || !(size.value() == self->last_size_)) {
    self->last_size_ = size.value();
    WindowEvent event;
    event.kind = WindowEventKind::resized;
    event.size = size.value();
    self->report(std::move(event));
  }
  return FALSE;
}

bool GtkShellWindow::geometry_request_pending() const {
  return !gtk_widget_get_mapped(window_) || std::chrono::steady_clock::now() - requested_at_ < kRequestSettleTime;
}

base::Result<PhysicalPosition> GtkShellWindow::inner_position() {
  return on_window<PhysicalPosition>([](GtkShellWindow& self) -> base::Result<PhysicalPosition> {
    auto actual = x11_inner_position(self.window_);
    if (!actual || !self.requested_position_ || !self.geometry_request_pending()) return actual;
    GdkRectangle margins = frame_margins(self.window_);
    return PhysicalPosition{self.requested_position_->x + margins.x, self.requested_position_->y + margins.y};
  });
}

base::Result<PhysicalPosition> GtkShellWindow::outer_position() {
  return on_window<PhysicalPosition>([](GtkShellWindow& self) -> base::Result<PhysicalPosition> {
    auto actual = x11_inner_position(self.window_);
    if (!actual) return actual;
    if (self.requested_position_ && self.geometry_request_pending()) return *self.requested_position_;
    GdkRectangle margins = frame_margins(self.window_);
    return PhysicalPosition{actual.value().x - margins.x, actual.value().y - margins.y};
  });
}

base::Result<PhysicalSize> GtkShellWindow::inner_size() {
  return on_window<PhysicalSize>([](GtkShellWindow& self) -> base::Result<PhysicalSize> {
    auto actual = x11_inner_size(self.window_);
    if (!actual || !self.requested_size_ || !self.geometry_request_pending()) return actual;
    return *self.requested_size_;
  });
}

base::Result<PhysicalSize> GtkShellWindow::outer_size() {
  auto inner = inner_size();
  if (!inner) return inner;
  return on_window<PhysicalSize>([inner = inner.value()](GtkShellWindow& self) -> base::Result<PhysicalSize> {
    GdkRectangle margins = frame_margins(self.window_);
    return PhysicalSize{inner.width + static_cast<std::uint32_t>(std::max(margins.width, 0)),
                        inner.height + static_cast<std::uint32_t>(std::max(margins.height, 0))};
  });
}

base::Result<double> GtkShellWindow::scale_factor() {
  return on_window<double>(
      [](GtkShellWindow& self) -> base::Result<double> { return static_cast<double>(gtk_widget_get_scale_factor(self.window_)); });
}

base::Result<std::optional<Monitor>> GtkShellWindow::current_monitor() {
  return on_window<std::optional<Monitor>>([](GtkShellWindow& self) -> base::Result<std::optional<Monitor>> {
    GdkWindow* gdk_window = gtk_widget_get_window(self.window_);
    if (!gdk_window) return std::optional<Monitor>{};
    GdkDisplay* display = gtk_widget_get_display(self.window_);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window);
    if (!monitor) return std::optional<Monitor>{};
    return std::optional<Monitor>{monitor_of(monitor)};
  });
}

base::Result<std::uint64_t> GtkShellWindow::native_handle() {
  return on_window<std::uint64_t>([](GtkShellWindow& self) -> base::Result<std::uint64_t> {
    ::Window xid = xid_of(self.window_);
    if (!xid) return base::make_error("the window has no native window yet");
    return static_cast<std::uint64_t>(xid);
  });
}

base::Result<void> GtkShellWindow::eval(const std::string& script) {
  auto self = shared_from_this();
  auto run = [self, script] {
    if (!self->view_) return;
    webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  };
  // Evaluation answers nothing, so a call from another thread need not wait for the main thread.
  if (shell_->main_thread.is_current()) {
    if (!view_) return base::make_error(kGoneError);
    run();
    return {};
  }
  if (!shell_->main_thread.post(std::move(run))) return base::make_error("the event loop has ended");
  return {};
}

void GtkShellWindow::eval_answering(const std::string& script, std::function<void(base::Result<bool>)> answer) {
  if (!view_) return answer(base::make_error(kGoneError));
  using Answer = std::function<void(base::Result<bool>)>;
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (!value) {
          (*answer)(base::make_error(error ? error->message : "the page gave no answer"));
          g_clear_error(&error);
          return;
        }
        bool yes = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        g_object_unref(value);
        (*answer)(yes);
      },
      new Answer(std::move(answer)));
}

}  // namespace shell::gtk
