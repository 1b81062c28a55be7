#pragma once
// The native half of file drops onto a page (the design is in shell/file_drops.h): it watches the
// web view's drag-destination signals ahead of WebKit's own handlers, keeps the local files and
// folders that a drop's "text/uri-list" names, and reports them to the host when the drop lands,
// before WebKit hands the drop event to the page. It takes nothing away from WebKit: text, links
// and HTML reach the page as before, and the navigation policy keeps the page where it is.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/file_drops.h"
#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

// The local files and folders a drop's "text/uri-list" names, each with the media type its name
// suggests. Only the list's first FileDrops::kMaxEntries entries are converted and typed; the
// "file:" entries after them are only counted, so a list of any length costs the main thread one
// pass over its text and at most that many conversions.
struct DroppedUris {
  std::vector<DroppedPath> paths;
  std::size_t left_out = 0;
};
DroppedUris local_paths_of_uri_list(std::string_view list);

// Main thread only; the capture lives as long as the view.
void capture_file_drops(WebKitWebView* view, const std::shared_ptr<Shell>& shell, const std::string& label);

}  // namespace shell::gtk
