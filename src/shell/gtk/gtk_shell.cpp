/*
 * Answers questions about the shell's windows. A web view maps to a label through view_labels, the
 * label maps to a window through windows, and the window answers for its command key and pages. A
 * view that is not ours, or whose window has gone from the map, gives nothing. Opening an outside
 * address first passes the open pattern, then goes to GIO's default handler.
 */
#include "shell/gtk/gtk_shell.h"

#include <gio/gio.h>

#include "shell/gtk/gtk_window.h"
#include "shell/gtk/navigation_policy.h"

namespace shell::gtk {

std::optional<std::string> Shell::label_of(WebKitWebView* view) const {
  if (!view) return std::nullopt;
  auto found = view_labels.find(view);
  if (found == view_labels.end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<GtkShellWindow> Shell::window(const std::string& label) const {
  auto found = windows.find(label);
  return found == windows.end() ? nullptr : found->second;
}

std::optional<std::string> Shell::command_key_of(WebKitWebView* view) const {
  auto label = label_of(view);
  auto held = label ? window(*label) : nullptr;
  if (!held) return std::nullopt;
  return held->command_key();
}

std::shared_ptr<const PageLife> Shell::page_of(WebKitWebView* view) const {
  auto label = label_of(view);
  auto held = label ? window(*label) : nullptr;
  if (!held) return nullptr;
  return held->page();
}

std::shared_ptr<const PageLife> Shell::command_page_of(WebKitWebView* view, std::string_view document) const {
  auto label = label_of(view);
  auto held = label ? window(*label) : nullptr;
  if (!held) return nullptr;
  return held->page_of_document(document);
}

base::Result<void> Shell::open_externally(const std::string& uri) {
  // An address the pattern refuses never reaches the launcher.
  if (!open_pattern.admits(uri)) return base::make_error("Not allowed to open url " + uri);
  return launch_default_for_uri(uri);
}

base::Result<void> launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // If GIO returns failure without an error, a fixed message is used instead.
    std::string message = error ? error->message : "no application opens this address";
    if (error) g_error_free(error);
    return base::make_error(message);
  }
  return {};
}

}  // namespace shell::gtk
