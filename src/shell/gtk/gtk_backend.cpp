/*
 * Builds the GTK back end. initialize starts GTK on X11 and creates the one Shell, including a web
 * context whose persistent data manager every window shares, the registered schemes and the
 * shortcut grabs. run then turns the GLib main loop until quit ends it. Windows, tray icons and
 * the single-instance claim are all made from that Shell, and the tray files and instance lock go
 * in a per-session runtime folder named by the identifier. Shortcut calls are handed to the main
 * thread, where GlobalShortcuts lives. With automation on, a WebDriver session gets the program's
 * existing windows before any new one.
 */
#include "shell/gtk/gtk_backend.h"

#include "shell/backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>

#include "shell/gtk/global_shortcuts.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/heap.h"
#include "shell/gtk/monitors.h"
#include "shell/gtk/scheme_handlers.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/software_gl.h"
#include "shell/local_data_folder.h"

namespace shell {

namespace {

using gtk::GtkShellWindow;
using gtk::Shell;

// The folder under the user's runtime folder that holds the instance lock, its socket and the
// tray icon files; none of them may outlive the session.
std::string runtime_folder(const std::string& identifier) {
  // With a runtime folder of /run/user/1000 and the identifier "app", this gives
  // /run/user/1000/app.
  return std::string(g_get_user_runtime_dir()) + "/" + identifier;
}

class GtkBackend : public Backend {
 public:
  explicit GtkBackend(GtkOptions options) : options_(std::move(options)) {}

  base::Result<void> initialize(const Context& context, BackendHost& host,
                          const std::vector<std::string>& schemes) override {
    // Every window and tray icon holds the Shell made here, so a second call is refused rather
    // than making another Shell and web context.
    if (shell_) return base::make_error("the back end is initialized already");
    gtk::return_large_blocks_when_freed();
    // Absolute placement needs X11; Wayland forbids it.
    gdk_set_allowed_backends("x11");
    // Decided before GTK starts and kept on the Shell, where each window reads it to add its
    // software-GL styles.
    const bool gl_in_software = gtk::paint_on_cpu_when_gl_is_software();
    // Fails instead of exiting when no display opens, and shell_ is still unset then, so a later
    // initialize may try again.
    if (!gtk_init_check(nullptr, nullptr)) return base::make_error("cannot open the X11 display (is DISPLAY set?)");

    shell_ = std::make_shared<Shell>();
    shell_->host = &host;
    shell_->automation = options_.automation;
    shell_->gl_in_software = gl_in_software;
    shell_->open_pattern = OpenPattern(context.open_pattern);
    shell_->default_window_icon = context.default_window_icon;
    // An empty identifier in the context falls back to this fixed name, which also names the
    // runtime folder and the default data folder.
    identifier_ = context.identifier.empty() ? "ombrelute" : context.identifier;
    std::string data_folder = options_.data_folder;
    if (data_folder.empty()) {
      // Without a home in the environment, GLib still finds the user's data folder (from the
      // user database), and the pages must keep their storage somewhere.
      auto resolved = local_data_folder(identifier_);
      // If the data folder cannot be resolved, GLib's user data folder is used with the identifier
      // appended, such as ~/.local/share/<identifier>.
      data_folder = resolved.ok() ? resolved.value().string() : std::string(g_get_user_data_dir()) + "/" + identifier_;
    }

    // One context with one persistent data manager for every window, so the pages share local
    // storage and see each other's storage events.
    std::string storage = data_folder + "/webview";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", storage.c_str(), "base-cache-directory", (storage + "/cache").c_str(), nullptr);
    shell_->context = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the manager, so the reference from _new is dropped
    // here.
    g_object_unref(data);
    gtk::register_schemes(shell_, schemes);

    if (options_.automation) {
      webkit_web_context_set_automation_allowed(shell_->context, TRUE);
      // The handler gets this backend as its data and reads its Shell and automation bookkeeping
      // from there.
      g_signal_connect(shell_->context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    // The Shell is held weakly, so a grabbed key that arrives after the Shell is gone reports
    // nothing.
    shortcuts_ = std::make_unique<gtk::GlobalShortcuts>(shell_);
    return {};
  }

  void run(std::function<void()> first_turn) override {
    if (!shell_) return;
    loop_ = g_main_loop_new(nullptr, FALSE);
    // Queued before the loop starts, so it runs on the loop's first turn, on the main thread.
    shell_->main_thread.post(std::move(first_turn));
    // g_main_loop_quit has no effect on a loop that is not running yet, so a quit that came before
    // run is kept as this flag and the loop is never started.
    if (!quit_requested_) g_main_loop_run(loop_);
    // After the loop ends the queue is closed, so later post calls return false and callers can
    // report that the loop has ended.
    shell_->main_thread.close_and_drain();
    g_main_loop_unref(loop_);
    loop_ = nullptr;
  }

  void quit() override {
    quit_requested_ = true;
    if (loop_) g_main_loop_quit(loop_);
  }

  // Returns false before initialize has made the Shell, as well as once the queue is closed.
  bool post(std::function<void()> work) override { return shell_ && shell_->main_thread.post(std::move(work)); }

  bool is_main_thread() const override { return shell_ && shell_->main_thread.is_current(); }

  base::Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override {
    auto window = GtkShellWindow::create(shell_, config);
    if (!window) return std::move(window).take_error();
    return std::shared_ptr<Window>(std::move(window).value());
  }

  std::vector<Monitor> monitors() override { return gtk::all_monitors(); }
  std::optional<Monitor> primary_monitor() override { return gtk::primary_monitor(); }
  base::Result<PhysicalPosition> cursor_position() override { return gtk::cursor_position(); }
  base::Result<std::optional<std::int64_t>> foreground_process_id() override { return gtk::active_window_process_id(); }
  std::optional<std::string> cursor_name_over_own_windows() override {
    if (!shell_) return std::nullopt;
    return shell_->own_windows_cursor.name_over_own_windows();
  }

  base::Result<std::shared_ptr<TrayIcon>> create_tray(const TrayIconSpec& spec) override {
    return gtk::create_tray_icon(shell_, spec, runtime_folder(identifier_));
  }

  base::Result<void> open_uri(const std::string& uri) override { return gtk::launch_default_for_uri(uri); }

  // An empty identifier falls back to the backend's own, so the lock sits beside the tray files.
  base::Result<bool> claim_single_instance(const std::string& identifier, SecondLaunchCallback on_second_launch) override {
    return gtk::claim_instance(shell_, runtime_folder(identifier.empty() ? identifier_ : identifier),
                               std::move(on_second_launch));
  }

  base::Result<void> register_shortcut(const std::string& accelerator) override {
    // GlobalShortcuts may only be used on the main thread; call runs the lambda there and returns
    // its result to the calling thread.
    return shell_->main_thread.call<void>([this, accelerator] { return shortcuts_->add(accelerator); });
  }

  base::Result<void> unregister_shortcut(const std::string& accelerator) override {
    return shell_->main_thread.call<void>([this, accelerator] { return shortcuts_->remove(accelerator); });
  }

 private:
  // WebKitWebDriver starts a session: it names the program and asks for web views to drive.
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kAutomationBrowserName);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The same backend pointer is passed on, so a web-view request can reach the windows and the
    // automated_ set.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
  }

  // The session gets the program's own windows first ("main" before the others), each once; after
  // that a new window of our own origin.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    std::vector<std::shared_ptr<GtkShellWindow>> candidates;
    // "main" also appears in windows, so it is listed twice; the insert in the loop below turns
    // its second entry into a no-op.
    if (auto main = self->shell_->window("main")) candidates.push_back(main);
    for (const auto& [label, window] : self->shell_->windows) candidates.push_back(window);
    for (const auto& window : candidates) {
      // insert().second is false for a label already handed out. The label is recorded before the
      // view is checked, so a window without a view is also never offered later.
      if (self->automated_.insert(window->label()).second && window->web_view()) {
        (void)window->show();
        return window->web_view();
      }
    }
    WindowConfig config;
    // Labels run automation-1, automation-2 and so on; the counter goes up even when creation
    // fails.
    config.label = "automation-" + std::to_string(++self->automation_windows_);
    auto window = GtkShellWindow::create(self->shell_, config);
    // WebKit receives null when the window cannot be made.
    if (!window) return nullptr;
    self->automated_.insert(config.label);
    return window.value()->web_view();
  }

  GtkOptions options_;
  std::shared_ptr<Shell> shell_;
  std::string identifier_;
  GMainLoop* loop_ = nullptr;
  bool quit_requested_ = false;
  std::unique_ptr<gtk::GlobalShortcuts> shortcuts_;
  // Labels of windows already given to a session, so that no window is offered twice.
  std::set<std::string> automated_;
  int automation_windows_ = 0;
};

}  // namespace

BackendPtr make_gtk_backend(GtkOptions options) {
  // Nothing is started here; GTK and the Shell only come up in initialize.
  return BackendPtr(new GtkBackend(std::move(options)));
}

}  // namespace shell
