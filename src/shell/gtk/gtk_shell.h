#pragma once
// What the GTK back end's parts share: the main thread, the one web context, the host and the
// windows by label and by web view. Everything but `main_thread`, `own_windows_cursor` and the constants is touched on
// the main thread only.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/x11_queries.h"
#include "shell/open_pattern.h"

namespace shell::gtk {

class GtkShellWindow;

struct Shell {
  MainThread main_thread;
  // Safe from any thread.
  OwnWindowsCursor own_windows_cursor;
  BackendHost* host = nullptr;
  WebKitWebContext* context = nullptr;
  bool automation = false;
  // OpenGL is drawn in software here (see software_gl.h).
  bool gl_in_software = false;
  OpenPattern open_pattern;
  Image default_window_icon;

  // Started with the first window: tells the windows of each change of the window manager's stacking.
  StackingWatch stacking_watch;

  // Each window is kept here from its creation until its GTK window is destroyed.
  std::map<std::string, std::shared_ptr<GtkShellWindow>> windows;
  std::map<WebKitWebView*, std::string> view_labels;
  // The last number given to a web process of the windows' views (GtkShellWindow::web_process_).
  std::uint64_t web_processes = 0;

  // The label of the window that holds `view`, when it is one of ours.
  std::optional<std::string> label_of(WebKitWebView* view) const;
  std::shared_ptr<GtkShellWindow> window(const std::string& label) const;
  // The command key of the page in `view`, when the view is one of ours.
  std::optional<std::string> command_key_of(WebKitWebView* view) const;
  // The page now in `view`, when the view is one of ours.
  std::shared_ptr<const PageLife> page_of(WebKitWebView* view) const;
  // The page of a command request from `view` whose bridge sent the document id `document`.
  std::shared_ptr<const PageLife> command_page_of(WebKitWebView* view, std::string_view document) const;

  // Opens `uri` with the system's default handler when the open pattern admits all of it.
  base::Result<void> open_externally(const std::string& uri);
};

// Opens `uri` with the system's default handler.
base::Result<void> launch_default_for_uri(const std::string& uri);

}  // namespace shell::gtk
